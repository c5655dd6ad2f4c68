/*
 * Checks the WIDE chain's fixed parameter values through the ChainDesign fixture, which supplies a
 * tree, a write log and the chain. The expected values are built as Rows by the append helpers, in
 * the order the chain writes them. expectWrites then compares them with what the log recorded. The
 * default tests cover all 21 slots. The macro tests cover two writes to the first "wd_tr_util0_"
 * utility, plus the wet target, branch gain and side-shelf fields that the chain keeps on itself.
 */
#include "chains/ChainDesign.h"
#include "chains/WideChain.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace WUMP_UNIT_ID
{

// The WIDE chain's layout, fixed sound design and macro mapping, checked against the values the sound design
// prescribes, in parameter units, through a tree built from the chain's own layout.
namespace
{
using WideChainDesign = ChainDesign<WideChain>;

// Band rows shared by several EQ tables below, named by their frequency and type. Their first
// field is 0, while peak200 carries 1.
constexpr Band off100{0, peak, 100.0f, 0.0f, 0.707107f};
constexpr Band off10k{0, peak, 10000.0f, 0.0f, 0.707107f};
constexpr Band off5k{0, peak, 5000.0f, 0.0f, 0.707107f};
constexpr Band offHc18k{0, hc12, 18000.0f, 0.0f, 0.707107f};
constexpr Band peak200{1, peak, 200.0f, 0.0f, 0.707107f};

// Appends the eleven utility values in the order the chain writes them. Only gain, width and
// phaseL differ between the slots, so those are the only ones a caller can override.
void appendUtility(Rows& rows, const juce::String& prefix, float gainDb = 0.0f, float width = 100.0f,
                   float phaseL = 0.0f)
{
    append(rows, prefix,
           {{"gain", gainDb},
            {"balance", 0.0f},
            {"mono", 0.0f},
            {"bassMono", 0.0f},
            {"bassMonoFreq", 120.0f},
            {"width", width},
            {"channelMode", 0.0f},
            {"phaseL", phaseL},
            {"phaseR", 0.0f},
            {"mute", 0.0f},
            {"dc", 0.0f}});
}

// Appends a shifter slot's four values, with coarse fixed at 0 and dryWet at 100.
void appendShifter(Rows& rows, const juce::String& prefix, float spread, float window)
{
    append(rows, prefix, {{"coarse", 0.0f}, {"spread", spread}, {"window", window}, {"dryWet", 100.0f}});
}

// Appends a flanger slot's thirteen values. Mode, centre frequency, notch count and mix are the
// same for both flangers, and the callers supply the rest.
void appendFlanger(Rows& rows, const juce::String& prefix, float amount, float modFreq, float time, float invert)
{
    append(rows, prefix,
           {{"mode", 1.0f},
            {"amount", amount},
            {"modFreq", modFreq},
            {"modPhaseDeg", 0.0f},
            {"centerFreq", 899.99976f},
            {"spread", 45.0f},
            {"notches", 4.0f},
            {"flangerTime", time},
            {"doublerTime", 80.0f},
            {"feedback", 0.0f},
            {"warmth", 0.0f},
            {"dryWet", 100.0f},
            {"invertWet", invert}});
}

// Builds the full default write list slot by slot, in the same order as the ids in
// LayoutHoldsTheTwentyOneSlotsInOrder. Any reordering here would fail expectWrites even if every
// value were right.
Rows expectedDefaults()
{
    Rows rows;
    appendEq(rows, "wd_dry_eq_",
             {{{0, lc12, 121.1374f, 0.0f, 0.784609f},
               peak200,
               {1, peak, 999.9998f, 0.0f, 0.707107f},
               {1, highShelf, 7260.485f, 2.381f, 1.341641f},
               off100,
               off10k,
               off5k,
               offHc18k}});
    appendShifter(rows, "wd_sh0_", 10.799992f, 2.305464f);
    appendShifter(rows, "wd_sh1_", 10.000002f, 2.448242f);
    appendShifter(rows, "wd_sh2_", 9.111118f, 2.699659f);
    appendShifter(rows, "wd_sh3_", 12.0f, 2.0f);
    appendEq(rows, "wd_sh_eq_",
             {{{1, lc48, 123.7477f, 0.0f, 0.606488f},
               {1, peak, 146.7599f, -8.5537f, 1.28747f},
               {1, peak, 3592.7388f, -7.0661f, 1.28747f},
               {1, highShelf, 16674.713f, -0.3719f, 0.707107f},
               off100,
               off10k,
               off5k,
               {1, hc12, 5503.025f, 0.0f, 0.268342f}}});
    appendUtility(rows, "wd_sh_util_");
    append(rows, "wd_ens_cho_",
           {{"mode", 1.0f},
            {"rate", 0.833096f},
            {"amount", 66.6667f},
            {"hpEnable", 1.0f},
            {"hpFreq", 187.8048f},
            {"output", 6.0206003f},
            {"warmth", 0.0f},
            {"dryWet", 100.0f},
            {"width", 100.0f},
            {"feedback", 0.0f},
            {"fbInvert", 0.0f},
            {"delayAuto", 0.0f},
            {"delayMs", 0.0f},
            {"tapCount", 0.0f}});
    appendEq(rows, "wd_ens_eq_",
             {{{1, lc48, 121.1374f, 0.0f, 0.378266f},
               {1, peak, 156.4529f, -4.3388f, 2.389033f},
               {1, peak, 3996.8652f, -9.0496f, 0.707107f},
               {1, highShelf, 18478.258f, -0.3297f, 0.707107f},
               off100,
               off10k,
               off5k,
               {1, hc12, 16322.987f, 0.0f, 0.104385f}}});
    appendUtility(rows, "wd_ens_util_");
    appendUtility(rows, "wd_del_util0_");
    append(rows, "wd_del_dly_",
           {{"stereoLink", 0.0f},
            {"timeL", 15.0f},
            {"timeR", 20.0f},
            {"feedback", 0.0f},
            {"pingPong", 0.0f},
            {"filterOn", 0.0f},
            {"filterFreq", 1000.0f},
            {"filterWidth", 9.0f},
            {"smoothing", 0.0f},
            {"dryWet", 100.0f}});
    appendEq(rows, "wd_del_eq_",
             {{{1, lc48, 149.9223f, 0.0f, 0.660844f},
               peak200,
               {1, peak, 3996.8652f, -2.1074f, 0.707107f},
               {1, highShelf, 5992.8945f, 4.0909f, 0.707107f},
               off100,
               off10k,
               off5k,
               offHc18k}});
    // The only utility whose phaseL is written as 1; every other slot keeps 0.
    appendUtility(rows, "wd_del_util1_", 0.0f, 100.0f, 1.0f);
    appendUtility(rows, "wd_del_util2_");
    appendFlanger(rows, "wd_pf0_", 5.5556f, 1.143721f, 4.506769f, 0.0f);
    appendFlanger(rows, "wd_pf1_", 7.9365f, 2.068283f, 4.751991f, 1.0f);
    appendEq(rows, "wd_pf_eq_",
             {{{1, lc48, 137.6674f, 0.0f, 0.182365f},
               peak200,
               {1, peak, 3094.6685f, -10.0413f, 0.707107f},
               {1, highShelf, 18478.258f, -0.3297f, 0.707107f},
               off100,
               off10k,
               off5k,
               {1, hc12, 19358.42f, 0.0f, 0.1f}}});
    appendUtility(rows, "wd_pf_util_");
    // The gain is written as 20·log10(0.891251), which is about -1 dB.
    appendUtility(rows, "wd_tr_util0_", 20.0f * std::log10(0.891251f));
    // The last utility keeps 0 dB gain and writes a width of 120.
    appendUtility(rows, "wd_tr_util1_", 0.0f, 120.0f);
    return rows;
}

// One macro position together with every result expected from it. Two fields are checked as tree
// writes and the others as fields read off the chain.
struct MappingRow
{
    float macro;
    float c;          // wet target
    float gainDb;     // "wd_tr_util0_" gain
    float width;      // "wd_tr_util0_" width
    float branchGain; // linear
    float shelfHz, shelfDb, shelfLowDb, shelfHighDb;
};
} // namespace

// Lists one id per slot, in slot order. Utility slots are identified by phaseL and EQ slots by
// band1_on, because those are the ids the layout places first. The final check pins the tree's
// very last parameter to the last utility's dc.
TEST_F(WideChainDesign, LayoutHoldsTheTwentyOneSlotsInOrder)
{
    const char* firstIds[] = {"wd_dry_eq_band1_on", "wd_sh0_coarse",       "wd_sh1_coarse",
                              "wd_sh2_coarse",      "wd_sh3_coarse",       "wd_sh_eq_band1_on",
                              "wd_sh_util_phaseL",  "wd_ens_cho_mode",     "wd_ens_eq_band1_on",
                              "wd_ens_util_phaseL", "wd_del_util0_phaseL", "wd_del_dly_stereoLink",
                              "wd_del_eq_band1_on", "wd_del_util1_phaseL", "wd_del_util2_phaseL",
                              "wd_pf0_mode",        "wd_pf1_mode",         "wd_pf_eq_band1_on",
                              "wd_pf_util_phaseL",  "wd_tr_util0_phaseL",  "wd_tr_util1_phaseL"};
    const auto& params = host.getParameters();
    expectIdsInOrder(params, firstIds);
    EXPECT_EQ(dynamic_cast<juce::RangedAudioParameter*>(params[params.size() - 1])->paramID, "wd_tr_util1_dc");
}

TEST_F(WideChainDesign, DefaultsWriteEveryTableValueInOrder)
{
    // Writes the sound design into the tree, then requires the log to hold exactly the
    // expectedDefaults rows, in order.
    chain.applyDefaultSettings(tree());
    expectWrites(tree(), *log, expectedDefaults());
}

TEST_F(WideChainDesign, MacroTable)
{
    const float c22 = std::pow((22.0f / 127.0f) / 0.75f, 0.8f);
    // With c = 0.3096, h = (2 × 0.2596)² = 0.2696. This is the weight the 22 row applies to both
    // shelf gains.
    const float h22 = std::pow(2.0f * (c22 - 0.05f), 2.0f);
    // Traced for the 22 row: gain = 1 - 0.619 = 0.381 and width = 106.19. Branch gain = 10^((5.882
    // - 25)/20) = 0.1107. shelfDb = (-20·log10(1.0619 × 1.2) - 1) × 0.2696 = -0.837, and
    // shelfLowDb = -0.674. At 95.25 (macro/127 = 0.75) c reaches 1. Going on to 127 raises only
    // the width, from 120 to 150, and the branch gain, from 0.501 to 0.708.
    const MappingRow table[] = {
        {0.0f, 0.0f, 1.0f, 100.0f, 0.0562341f, 1000.0f, 0.0f, 0.0f, 7.0f},
        {22.0f, c22, 1.0f - 2.0f * c22, 100.0f + 20.0f * c22, std::pow(10.0f, (19.0f * c22 - 25.0f) / 20.0f), 1000.0f,
         (-20.0f * std::log10((1.0f + 0.2f * c22) * 1.2f) - 1.0f) * h22, -2.5f * h22, 7.0f},
        {95.25f, 1.0f, -1.0f, 120.0f, 0.501187f, 60.0f, 0.0f, 0.0f, 0.0f},
        {127.0f, 1.0f, -1.0f, 150.0f, 0.707946f, 60.0f, 0.0f, 0.0f, 0.0f},
        // The point where c = 0.3: a = 0.75 x 0.3^1.25.
        {127.0f * 0.75f * std::pow(0.3f, 1.25f), 0.3f, 0.4f, 106.0f, std::pow(10.0f, (19.0f * 0.3f - 25.0f) / 20.0f),
         1000.0f, -0.7724f, -0.625f, 7.0f},
    };
    EXPECT_NEAR(c22, 0.3096f, 5.0e-5f);

    for (const auto& row : table)
    {
        SCOPED_TRACE(row.macro);
        // The log is cleared per row, so each row sees only its own two writes.
        log->clear();
        chain.applyMacro(tree(), row.macro);
        EXPECT_NEAR(chain.getWetTarget(), row.c, 1.0e-5f);
        expectWrites(tree(), *log, {{"wd_tr_util0_gain", row.gainDb}, {"wd_tr_util0_width", row.width}});
        EXPECT_NEAR(chain.branchGain, row.branchGain, 1.0e-5f);
        EXPECT_NEAR(chain.shelfHz, row.shelfHz, 1.0e-3f);
        EXPECT_NEAR(chain.shelfDb, row.shelfDb, 1.0e-4f);
        EXPECT_NEAR(chain.shelfLowDb, row.shelfLowDb, 1.0e-4f);
        EXPECT_NEAR(chain.shelfHighDb, row.shelfHighDb, 1.0e-4f);
    }
}

// At c = 0.8 the shelf frequency is 1000 × √0.06, about 245 Hz. At c = 1 the table row gives 1000
// × 0.06 = 60 Hz.
TEST_F(WideChainDesign, ShelfGlidesDownToSixtyHertzAboveSixTenths)
{
    // c = 0.8: g = 0.5, so 1000 x 0.06^0.5; k = 0.25; l = 1 and h = 1.
    const float macro = 127.0f * 0.75f * std::pow(0.8f, 1.25f);
    chain.applyMacro(tree(), macro);
    EXPECT_NEAR(chain.shelfHz, 1000.0f * std::sqrt(0.06f), 0.01f);
    EXPECT_NEAR(chain.shelfHighDb, 7.0f * 0.25f, 1.0e-4f);
    EXPECT_NEAR(chain.shelfLowDb, -2.5f, 1.0e-4f);
}

TEST_F(WideChainDesign, EveryChunkWritesAgainAndTheDefaultsAreReplaced)
{
    chain.applyMacro(tree(), 64.0f);
    // Restoring the defaults rewrites both utility values, so the repeated macro 64 below must
    // write them again rather than being skipped as unchanged.
    chain.applyDefaultSettings(tree());
    log->clear();
    chain.applyMacro(tree(), 64.0f);
    // Here c = (0.5039/0.75)^0.8 = 0.7275, so the expected writes are a gain of -0.455 dB and a
    // width of 114.55.
    const float c = std::pow((64.0f / 127.0f) / 0.75f, 0.8f);
    expectWrites(tree(), *log, {{"wd_tr_util0_gain", 1.0f - 2.0f * c}, {"wd_tr_util0_width", 100.0f + 20.0f * c}});
}

TEST_F(WideChainDesign, NotANumberMacroChangesNothing)
{
    chain.applyMacro(tree(), 127.0f);
    log->clear();
    // A NaN macro must leave both the tree and the wet target exactly as they were at 127.
    chain.applyMacro(tree(), std::nanf(""));
    EXPECT_TRUE(log->writes().empty());
    EXPECT_EQ(chain.getWetTarget(), 1.0f);
}
} // namespace WUMP_UNIT_ID
