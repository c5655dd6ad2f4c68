/*
 * Checks the WUMP chain's default parameter writes and its macro mapping through the ChainDesign
 * fixture's tree and write log. Expected defaults are assembled per slot by helper appenders, in
 * write order. Expected macro writes come from a table of twelve mixes and gains, followed by both
 * EQs' band gains, all stated at three macro positions. Further tests cover the half-step
 * hysteresis, re-arming after defaults, clamping, NaN handling, where the crossovers come from,
 * and the ratioFromSlope helper.
 */
#include "chains/ChainDesign.h"
#include "chains/WumpChain.h"
#include "chains/WumpSoundDesign.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace WUMP_UNIT_ID
{

// The WUMP chain's fixed sound design and macro mapping, checked against the values the sound design
// prescribes, in parameter units, through a tree built from the chain's own layout.
namespace
{
using WumpChainDesign = ChainDesign<WumpChain>;

// The EQ slots write every band with its gain at 0.787402 of the table.
constexpr float eqGainScale = 0.787402f;

using BandRow = std::array<float, 8>; // belowThr belowRatio aboveThr aboveRatio attack release inputDb outputDb

// Appends a multiband slot: seven slot-wide values plus scEnable 0, then 3 × 8 band values. That
// is 32 rows, with ids such as "r1_mbd1_low_belowThr".
void appendMultiband(Rows& rows, const juce::String& prefix, std::array<float, 7> slot,
                     const std::array<BandRow, 3>& bands)
{
    append(rows, prefix,
           {{"crossLow", slot[0]},
            {"crossHigh", slot[1]},
            {"amount", slot[2]},
            {"time", slot[3]},
            {"output", slot[4]},
            {"detection", slot[5]},
            {"softKnee", slot[6]},
            {"scEnable", 0.0f}});
    // Bands are written low, mid, high, and each band writes all eight of its values before the
    // next band starts.
    const char* parts[] = {"low_", "mid_", "high_"};
    const char* names[] = {"belowThr", "belowRatio", "aboveThr", "aboveRatio",
                           "attack",   "release",    "inputDb",  "outputDb"};
    for (size_t b = 0; b < 3; ++b)
        for (size_t i = 0; i < 8; ++i)
            rows.push_back({prefix + parts[b] + names[i], bands[b][i]});
}

// Appends a saturator slot. Its default dryWet is 78.7402, and drive and output come from the
// caller.
void appendSaturator(Rows& rows, const juce::String& prefix, float drive, float output)
{
    append(rows, prefix,
           {{"drive", drive},
            {"curve", 1.0f},
            {"colorOn", 1.0f},
            {"colorFreq", 999.9999f},
            {"colorWidth", 0.3f},
            {"output", output},
            {"dryWet", 78.7402f}});
}

// Appends a drum buss slot of fourteen values, with a default dryWet of 39.3701 and an output of
// 6.
void appendDrumBuss(Rows& rows, const juce::String& prefix, float drive, float transients, float decay)
{
    append(rows, prefix,
           {{"trim", 0.0f},
            {"comp", 0.0f},
            {"drive", drive},
            {"distType", 1.0f},
            {"distortionMode", 1.0f},
            {"crunch", 0.0f},
            {"damp", 0.0f},
            {"transients", transients},
            {"boom", 0.0f},
            {"freq", 50.0f},
            {"decay", decay},
            {"boomAudition", 0.0f},
            {"dryWet", 39.3701f},
            {"output", 6.0f}});
}

// Every value the defaults write, in the order they write them.
Rows expectedDefaults()
{
    Rows rows;
    append(rows, "util_",
           {{"phaseL", 0},
            {"phaseR", 0},
            {"channelMode", 0},
            {"width", 100},
            {"midSideMode", 0},
            {"midSide", 0},
            {"mono", 0},
            {"bassMono", 0},
            {"bassMonoFreq", 120},
            {"gain", -4.724404f},
            {"balance", 0},
            {"mute", 0},
            {"dc", 0}});

    // Choice indexes: 0 "LC 12", 3 "Peak", 5 "High Shelf", 6 "HC 12".
    appendEq(rows, "r1_eq0_",
             {{{0, 0, 121.1374f, 0, 0.784609f},
               {0, 3, 296.5838f, -3.3471f, 1.091796f},
               {1, 3, 2609.4194f, -5.3306f, 1.091796f},
               {1, 5, 4170.971f, -5.0826f, 0.707107f},
               {0, 3, 100, 0, 0.707107f},
               {0, 3, 10000, 0, 0.707107f},
               {0, 3, 5000, 0, 0.707107f},
               {0, 6, 18000, 0, 0.707107f}}},
             eqGainScale);

    // The overdrive's six defaults, with a small default dryWet of 7.874016.
    append(rows, "r1_od0_",
           {{"drive", 9.523809f},
            {"tone", 50},
            {"dynamics", 0},
            {"bpFreq", 1063.0449f},
            {"bpBw", 9},
            {"dryWet", 7.874016f}});

    appendDrumBuss(rows, "r1_drum0_", 39.6825f, -100, 0);
    appendDrumBuss(rows, "r1_drum1_", 25.3968f, 0, 0);

    // Example: the first mid-band row produces "r1_mbd1_mid_belowThr" = -80 and then
    // "r1_mbd1_mid_belowRatio" = 1.754386. The latter is the value WumpRatioFromSlope gives for a
    // slope of -0.43.
    appendMultiband(rows, "r1_mbd1_", {200, 2000, 78.7f, 100, -6.857f, 1, 1},
                    {{{-80, 1.754386f, -21.75f, 1, 156, 364, 6, 0},
                      {-80, 1.754386f, -23.25f, 1, 102, 282, 6, 0},
                      {-80, 1.754386f, -22, 1, 79, 219, 6, 0}}});
    // Shared band settings for r1_mbd2 and r2_mbd0. The two slots differ only in their amount and
    // output slot values.
    const std::array<BandRow, 3> rankBands{{{-40.75f, 4.17f, -33.75f, 66.7f, 47.85f, 282.36f, 5.2f, 10.3f},
                                            {-41.75f, 4.17f, -30.25f, 66.7f, 22.36f, 282.36f, 5.2f, 5.7f},
                                            {-40.75f, 4.17f, -35.5f, 1000, 13.47f, 131.95f, 5.2f, 10.3f}}};
    appendMultiband(rows, "r1_mbd2_", {88.28f, 2500, 39.37f, 100, 0, 1, 1}, rankBands);

    appendSaturator(rows, "r1_sat0_", 9.319992f, -9.365715f);
    appendSaturator(rows, "r1_sat1_", 6.0f, -10.0f); // its record's 10.039993 is held to 6

    appendEq(rows, "r2_eq0_",
             {{{0, 0, 121.1374f, 0, 0.784609f},
               {1, 3, 302.9745f, -3.3471f, 1.091796f},
               {1, 3, 5742.7373f, -2.8512f, 1.137733f},
               {1, 5, 18478.258f, -0.3297f, 0.707107f},
               {0, 3, 100, 0, 0.707107f},
               {0, 3, 10000, 0, 0.707107f},
               {0, 3, 5000, 0, 0.707107f},
               {0, 6, 18000, 0, 0.707107f}}},
             eqGainScale);

    append(rows, "r2_chr0_",
           {{"mode", 0},
            {"rate", 1.661463f},
            {"amount", 62.6984f},
            {"feedback", 0},
            {"fbInvert", 0},
            {"delayMs", 1},
            {"tapCount", 0},
            {"hpEnable", 1},
            {"hpFreq", 112.44102f},
            {"width", 100},
            {"warmth", 100},
            {"output", 0},
            {"dryWet", 7.874f}});

    appendSaturator(rows, "r2_sat0_", 10.137146f, -8.285715f);
    appendDrumBuss(rows, "r2_drum0_", 24.6032f, -100, 100);
    appendMultiband(rows, "r2_mbd0_", {88.28f, 2500, 19.69f, 100, 4.95f, 1, 1}, rankBands);
    appendSaturator(rows, "r2_sat1_", 3.0f, -1.428574f);
    return rows;
}

// What the macro writes, in order, at the stated positions 40.5, 44 and 127 (every value is 0 at 0): the twelve
// values, then both EQs' band gains (0.787402 of each band's gain at full scale).
struct MacroRow
{
    const char* id;
    float at40_5, at44, at127;
};

// Each value is its at127 entry scaled by macro/127. For example 40.5/127 = 0.318898, so 100 gives
// 31.8898. EQ full-scale gains are the default table gains times eqGainScale: -5.3306 × 0.787402 =
// -4.19733 for r1 band 3. Bands whose table gain is 0 stay 0.
const MacroRow macroTable[] = {
    {"util_gain", -1.91339f, -2.07874f, -6.0f},
    {"r1_sat0_dryWet", 31.8898f, 34.6457f, 100.0f},
    {"r1_od0_dryWet", 3.18898f, 3.46457f, 10.0f},
    {"r1_drum0_dryWet", 15.9449f, 17.3228f, 50.0f},
    {"r1_mbd2_amount", 15.9449f, 17.3228f, 50.0f},
    {"r1_sat1_dryWet", 31.8898f, 34.6457f, 100.0f},
    {"r1_drum1_dryWet", 15.9449f, 17.3228f, 50.0f},
    {"r2_chr0_dryWet", 3.18898f, 3.46457f, 10.0f},
    {"r2_sat0_dryWet", 31.8898f, 34.6457f, 100.0f},
    {"r2_drum0_dryWet", 15.9449f, 17.3228f, 50.0f},
    {"r2_mbd0_amount", 7.97244f, 8.66142f, 25.0f},
    {"r2_sat1_dryWet", 31.8898f, 34.6457f, 100.0f},
    {"r1_eq0_band1_gain", 0.0f, 0.0f, 0.0f},
    {"r1_eq0_band2_gain", -0.840459f, -0.913091f, -2.63551f},
    {"r1_eq0_band3_gain", -1.33852f, -1.45419f, -4.19733f},
    {"r1_eq0_band4_gain", -1.27624f, -1.38654f, -4.00205f},
    {"r1_eq0_band5_gain", 0.0f, 0.0f, 0.0f},
    {"r1_eq0_band6_gain", 0.0f, 0.0f, 0.0f},
    {"r1_eq0_band7_gain", 0.0f, 0.0f, 0.0f},
    {"r1_eq0_band8_gain", 0.0f, 0.0f, 0.0f},
    {"r2_eq0_band1_gain", 0.0f, 0.0f, 0.0f},
    {"r2_eq0_band2_gain", -0.840459f, -0.913091f, -2.63551f},
    {"r2_eq0_band3_gain", -0.715938f, -0.777809f, -2.24504f},
    {"r2_eq0_band4_gain", -0.0827879f, -0.0899424f, -0.259606f},
    {"r2_eq0_band5_gain", 0.0f, 0.0f, 0.0f},
    {"r2_eq0_band6_gain", 0.0f, 0.0f, 0.0f},
    {"r2_eq0_band7_gain", 0.0f, 0.0f, 0.0f},
    {"r2_eq0_band8_gain", 0.0f, 0.0f, 0.0f},
};

// The writes at one of the stated positions.
Rows expectedMacroWrites(float macro)
{
    // Only positions 0, 40.5, 44 and 127 have stated values. Any other position fails the test,
    // and at 0 every row expects 0. The exact comparisons are against these same literals.
    Rows rows;
    for (const auto& row : macroTable)
    {
        float value = 0.0f;
        if (macro == 40.5f)
            value = row.at40_5;
        else if (macro == 44.0f)
            value = row.at44;
        else if (macro == 127.0f)
            value = row.at127;
        else
            EXPECT_EQ(macro, 0.0f) << "no stated values at this position";
        rows.push_back({row.id, value});
    }
    return rows;
}
} // namespace

TEST_F(WumpChainDesign, DefaultsWriteEveryTableValueInOrder)
{
    chain.applyDefaultSettings(tree());
    expectWrites(tree(), *log, expectedDefaults());
}

TEST_F(WumpChainDesign, MacroWritesItsTableAtSeveralPositions)
{
    for (float macro : {0.0f, 40.5f, 44.0f, 127.0f})
    {
        SCOPED_TRACE(macro);
        log->clear();
        chain.applyMacro(tree(), macro);
        // The writes must arrive in table order: the twelve values first, then r1's eight band
        // gains, then r2's.
        expectWrites(tree(), *log, expectedMacroWrites(macro));
    }
}

TEST_F(WumpChainDesign, MacroAtFullScaleMatchesTheNamedValues)
{
    chain.applyMacro(tree(), 127.0f);
    EXPECT_NEAR(*tree().getRawParameterValue("util_gain"), -6.0f, 1e-4f);
    EXPECT_NEAR(*tree().getRawParameterValue("r1_mbd2_amount"), 50.0f, 1e-4f);
    EXPECT_NEAR(*tree().getRawParameterValue("r2_mbd0_amount"), 25.0f, 1e-4f);
    // The wider tolerance here covers the reading taken back from the tree.
    EXPECT_NEAR(*tree().getRawParameterValue("r1_eq0_band3_gain"), -4.197f, 0.006f);
}

TEST_F(WumpChainDesign, MovesBelowHalfAStepWriteNothing)
{
    // After 40, moving to 40.4 or 39.6 (under 0.5 away) writes nothing. 40.5 is exactly 0.5 away
    // and rewrites the whole table.
    chain.applyMacro(tree(), 40.0f);
    log->clear();
    chain.applyMacro(tree(), 40.4f);
    chain.applyMacro(tree(), 39.6f);
    EXPECT_TRUE(log->writes().empty());

    chain.applyMacro(tree(), 40.5f);
    expectWrites(tree(), *log, expectedMacroWrites(40.5f));
}

TEST_F(WumpChainDesign, DefaultsReArmTheMapping)
{
    chain.applyMacro(tree(), 44.0f);
    // Restoring the defaults clears the remembered position, so the same 44 writes again instead
    // of being skipped.
    chain.applyDefaultSettings(tree());
    log->clear();
    chain.applyMacro(tree(), 44.0f);
    expectWrites(tree(), *log, expectedMacroWrites(44.0f));
    EXPECT_NEAR(*tree().getRawParameterValue("r1_sat0_dryWet"), 34.6457f, 0.06f);
}

TEST_F(WumpChainDesign, WetTargetOpensAboveATinyMacro)
{
    struct Case
    {
        float macro, target;
    };
    // The target is 0 at 0 and at 0.1, and 1 from 1 upward. Out-of-range values follow the same
    // split: 300 gives 1 and -5 gives 0.
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.1f, 0.0f}, Case{1.0f, 1.0f}, Case{127.0f, 1.0f}, Case{300.0f, 1.0f},
                         Case{-5.0f, 0.0f}})
    {
        chain.applyMacro(tree(), c.macro);
        EXPECT_EQ(chain.getWetTarget(), c.target) << c.macro;
    }
}

TEST_F(WumpChainDesign, MacroOutsideItsRangeWritesTheEnds)
{
    // 500 is treated as 127, giving full dryWet, and -20 as 0.
    chain.applyMacro(tree(), 500.0f);
    EXPECT_NEAR(*tree().getRawParameterValue("r1_sat0_dryWet"), 100.0f, 1e-4f);
    chain.applyMacro(tree(), -20.0f);
    EXPECT_NEAR(*tree().getRawParameterValue("r1_sat0_dryWet"), 0.0f, 1e-4f);
}

TEST_F(WumpChainDesign, NotANumberMacroIsIgnored)
{
    chain.applyMacro(tree(), 127.0f);
    log->clear();
    chain.applyMacro(tree(), std::nanf(""));
    EXPECT_TRUE(log->writes().empty());
    EXPECT_EQ(chain.getWetTarget(), 1.0f);
    // NaN does not overwrite the remembered 127, so asking for 127 again is an unchanged position
    // and writes nothing.
    chain.applyMacro(tree(), 127.0f); // still remembered: nothing moved
    EXPECT_TRUE(log->writes().empty());
}

TEST_F(WumpChainDesign, CrossoversComeFromTheTree)
{
    // A chain with no tree bound reports 250 and 2500 for every multiband slot.
    WumpChain unbound;
    for (const auto& [low, high] : unbound.getMultibandCrossovers())
    {
        EXPECT_EQ(low, 250.0f);
        EXPECT_EQ(high, 2500.0f);
    }

    chain.applyDefaultSettings(tree());
    const auto crossovers = chain.getMultibandCrossovers();
    // Index 0 carries r1_mbd1's 200/2000 defaults. The two later checks use values that r1_mbd2
    // and r2_mbd0 share, 88.28 low and 2500 high.
    EXPECT_NEAR(crossovers[0].first, 200.0f, 0.05f);
    EXPECT_NEAR(crossovers[0].second, 2000.0f, 0.05f);
    EXPECT_NEAR(crossovers[1].first, 88.28f, 0.05f);
    EXPECT_NEAR(crossovers[2].second, 2500.0f, 0.05f);
}

TEST(WumpRatioFromSlope, Cases)
{
    struct Case
    {
        float slope, ratio;
    };
    // The cases fit 1/(1 - |slope|) capped at 1000. A slope of 0.5 gives 2, and -0.43 gives 1/0.57
    // = 1.754386. Slopes of 0.999, -1 and 5 all give 1000.
    for (const Case c : {Case{0.999f, 1000.0f}, Case{-1.0f, 1000.0f}, Case{0.5f, 2.0f}, Case{0.0f, 1.0f},
                         Case{-0.43f, 1.754386f}, Case{5.0f, 1000.0f}})
        EXPECT_NEAR(ratioFromSlope(c.slope), c.ratio, 1e-5f) << c.slope;
    EXPECT_EQ(ratioFromSlope(std::nanf("")), 1.0f);
}
} // namespace WUMP_UNIT_ID
