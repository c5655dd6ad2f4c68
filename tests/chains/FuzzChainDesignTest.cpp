/*
 * Checks the FUZZ chain's parameter layout, its fixed sound design and its macro mapping, each
 * test going through the fixture's tree and write log. The layout tests look at the last eight
 * parameters and the order of the twelve slots. applyDefaultSettings must write the table from
 * expectedDefaults in exactly that order, and values outside a range must land at its limits. The
 * macro tests follow the wet target and the erosion amount through several cases: a table of
 * points, small moves, re-arming by the defaults, out-of-range and NaN input, and a chain that was
 * never bound.
 */
#include "chains/ChainDesign.h"
#include "chains/FuzzChain.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace WUMP_UNIT_ID
{

// The FUZZ chain's layout, fixed sound design and macro mapping, checked against the values the sound design
// prescribes, in parameter units, through a tree built from the chain's own layout.
namespace
{
class FuzzChainDesign : public ChainDesign<FuzzChain>
{
protected:
    // Reads the parameter's current normalised value and converts it back to plain units, so tests
    // compare against the clamped and stepped result.
    float value(const juce::String& id)
    {
        return tree().getParameter(id)->convertFrom0to1(tree().getParameter(id)->getValue());
    }
};

// Bands 5 to 7 of every FUZZ EQ.
constexpr Band off100{0, peak, 100.0f, 0.0f, 0.707107f};
constexpr Band off10k{0, peak, 10000.0f, 0.0f, 0.707107f};
constexpr Band off5k{0, peak, 5000.0f, 0.0f, 0.707107f};
// Every FUZZ EQ uses this as band 4. It is switched on, unlike bands 5 to 7.
constexpr Band shelf18k{1, highShelf, 18478.258f, -0.3297f, 0.707107f};

// Writes the utility slot's eleven values in the chain's write order. Only the phase flags differ
// between slots: 1 for c0 and 0 for c2.
void appendUtility(Rows& rows, const juce::String& prefix, float phase)
{
    append(rows, prefix,
           {{"gain", 0.0f},
            {"balance", 0.0f},
            {"mono", 0.0f},
            {"bassMono", 0.0f},
            {"bassMonoFreq", 120.0f},
            {"width", 100.0f},
            {"channelMode", 0.0f},
            {"phaseL", phase},
            {"phaseR", phase},
            {"mute", 0.0f},
            {"dc", 0.0f}});
}

// Rows follow the chain's write order, slot by slot: c0 vocoder, EQ, utility; c2 redux, erosion,
// saturator, utility, EQ; c3 tube, EQ 0, inner erosion, EQ 1. Values are as prescribed, not
// clamped, and expectWrites maps each through legalValue. For example, a redux rate of 40000 is
// compared as 27000.
Rows expectedDefaults()
{
    Rows rows;
    append(rows, "bz_c0_voc_",
           {{"bands", 3.0f},
            {"rangeLo", 20.000002f},
            {"rangeHi", 17999.996f},
            {"width", 200.0f},
            {"attack", 1.0f},
            {"release", 10.0f},
            {"output", 7.0f},
            {"dryWet", 100.0f}});
    appendEq(rows, "bz_c0_eq_",
             {{{1, lc12, 1347.477f, 0.0f, 0.510819f},
               {1, peak, 200.0f, 0.0f, 0.707107f},
               {1, peak, 4740.127f, 2.1074f, 0.707107f},
               shelf18k,
               off100,
               off10k,
               off5k,
               {1, hc12, 19775.56f, 0.0f, 0.1f}}});
    appendUtility(rows, "bz_c0_util_", 1.0f);
    append(rows, "bz_c2_redux_",
           {{"rate", 40000.0f},
            {"jitter", 0.0f},
            {"bits", 5.0f},
            {"shape", 100.0f},
            {"dcShift", 0.0f},
            {"preOn", 0.0f},
            {"postOn", 0.0f},
            {"postOct", 0.0f},
            {"dryWet", 100.0f}});
    append(rows, "bz_c2_eros_",
           {{"freq", 3950.9172f},
            {"amount", 36.436646f},
            {"filterWidth", 100.0f},
            {"noiseBlend", 100.0f},
            {"stereoWidth", 100.0f}});
    append(rows, "bz_c2_sat_",
           {{"drive", 36.0f},
            {"curve", 5.0f},
            {"output", -9.142857f},
            {"dryWet", 100.0f},
            {"postClip", 2.0f},
            {"colorOn", 1.0f},
            {"colorFreq", 67.42303f},
            {"colorWidth", 100.0f},
            {"bassThresh", -50.0f},
            {"amtLo", 0.0f},
            {"amtHi", 7.7f},
            {"wsDrive", 100.0f},
            {"wsLinear", 50.0f},
            {"wsCurve", 0.0f},
            {"wsDepth", 0.0f},
            {"wsDamp", 0.0f},
            {"wsPeriod", 0.0f}});
    appendUtility(rows, "bz_c2_util_", 0.0f);
    appendEq(rows, "bz_c2_eq_",
             {{{1, lc12, 2447.7524f, 0.0f, 0.784609f},
               {1, lc48, 695.8232f, 0.0f, 0.362375f},
               {1, peak, 3912.5579f, -7.8099f, 0.707107f},
               shelf18k,
               off100,
               off10k,
               off5k,
               {1, hc12, 20636.986f, 0.0f, 0.1f}}});
    append(rows, "bz_c3_tube_",
           {{"tubeModel", 1.0f},
            {"drive", 1.0f},
            {"bias", 100.0f},
            {"tone", 0.968254f},
            {"envelope", 0.0f},
            {"attack", 5.0f},
            {"release", 35.0f},
            {"output", 0.0f},
            {"dryWet", 100.0f}});
    // The two c3 EQs share bands 2, 3 and 8 and differ only in band 1. Band 8 is off in both.
    const Band c3Peak200{1, peak, 200.0f, 0.0f, 0.707107f};
    const Band c3Peak1k{1, peak, 999.9998f, 0.0f, 0.707107f};
    const Band c3Off18k{0, hc12, 18000.0f, 0.0f, 0.707107f};
    appendEq(rows, "bz_c3_eq0_",
             {{{1, lc48, 284.2038f, 0.0f, 0.720073f}, c3Peak200, c3Peak1k, shelf18k, off100, off10k, off5k, c3Off18k}});
    append(rows, "bz_c3_ineros_",
           {{"freq", 8181.1377f},
            {"amount", 0.0f},
            {"filterWidth", 75.834076f},
            {"noiseBlend", 100.0f},
            {"stereoWidth", 100.0f}});
    appendEq(rows, "bz_c3_eq1_",
             {{{1, lc12, 958.0334f, 0.0f, 0.720073f}, c3Peak200, c3Peak1k, shelf18k, off100, off10k, off5k, c3Off18k}});
    return rows;
}
} // namespace

TEST_F(FuzzChainDesign, LayoutEndsWithTheEightChainParameters)
{
    const auto& params = host.getParameters();
    ASSERT_GT(params.size(), 8);
    const struct
    {
        const char* id;
        const char* name;
        float defaultValue, start, end;
    } expected[] = {
        {"bz_c0_bypass_voc", "Buzz c0 Bypass Voc", 1.0f, 0.0f, 1.0f},
        {"bz_c2_bypass_redux", "Buzz c2 Bypass Redux", 0.0f, 0.0f, 1.0f},
        {"bz_c2_bypass_eros", "Buzz c2 Bypass Eros", 0.0f, 0.0f, 1.0f},
        {"bz_c2_bypass_sat", "Buzz c2 Bypass Sat", 0.0f, 0.0f, 1.0f},
        {"bz_c3_bypass_dt", "Buzz c3 Bypass DT", 0.0f, 0.0f, 1.0f},
        {"bz_c3_bypass_innerEros", "Buzz c3 Bypass InnerEros", 0.0f, 0.0f, 1.0f},
        {"bz_input_trim", "Buzz Input Trim", 0.0f, -36.0f, 12.0f},
        {"bz_c2_presat_sub", "Buzz c2 PreSat Sub", 0.0f, 0.0f, 24.0f},
    };
    // The chain's own switches and trims sit after every slot parameter, as the last eight in the
    // list.
    const int first = params.size() - 8;
    for (int i = 0; i < 8; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[first + i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->paramID, expected[i].id);
        EXPECT_EQ(p->getName(100), expected[i].name);
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getDefaultValue()), expected[i].defaultValue);
        EXPECT_FLOAT_EQ(p->getNormalisableRange().start, expected[i].start);
        EXPECT_FLOAT_EQ(p->getNormalisableRange().end, expected[i].end);
    }
    EXPECT_FLOAT_EQ(tree().getParameter("bz_input_trim")->getNormalisableRange().interval, 0.1f);

    // The twelve slots come first, in slot order.
    const char* firstIds[] = {"bz_c0_voc_bands",      "bz_c0_eq_band1_on",  "bz_c0_util_phaseL", "bz_c2_redux_rate",
                              "bz_c2_eros_freq",      "bz_c2_sat_drive",    "bz_c2_util_phaseL", "bz_c2_eq_band1_on",
                              "bz_c3_tube_tubeModel", "bz_c3_eq0_band1_on", "bz_c3_ineros_freq", "bz_c3_eq1_band1_on"};
    // Other slot parameters may stand between these, but each slot must begin after the one
    // before.
    expectIdsInOrder(params, firstIds);
}

TEST_F(FuzzChainDesign, DefaultsWriteEveryTableValueInOrder)
{
    chain.applyDefaultSettings(tree());
    expectWrites(tree(), *log, expectedDefaults());
}

TEST_F(FuzzChainDesign, DefaultsLandAtTheRangeLimits)
{
    chain.applyDefaultSettings(tree());
    EXPECT_FLOAT_EQ(value("bz_c2_redux_rate"), 27000.0f);
    EXPECT_FLOAT_EQ(value("bz_c0_voc_width"), 100.0f);
    EXPECT_FLOAT_EQ(value("bz_c2_eq_band8_freq"), 20000.0f);
    EXPECT_FLOAT_EQ(value("bz_c2_eros_filterWidth"), 2.5f);
    EXPECT_FLOAT_EQ(value("bz_c3_ineros_filterWidth"), 2.5f);
    EXPECT_EQ(value("bz_c0_util_phaseL"), 1.0f);
    EXPECT_EQ(value("bz_c0_util_phaseR"), 1.0f);
    // The chain's own switches are never written: the vocoder stays bypassed.
    EXPECT_EQ(value("bz_c0_bypass_voc"), 1.0f);
}

// The wet target is (buzz / 127)^2; for example, 64 gives 0.50394^2 = 0.25395. The amounts equal
// 36.436646 + 63.563354 × wet, so 64 gives 36.437 + 16.142 = 52.579.
TEST_F(FuzzChainDesign, MacroTableGivesWetTargetAndErosionAmount)
{
    const struct
    {
        float buzz, wet, amount;
    } table[] = {{0.0f, 0.0f, 36.436646f},
                 {32.0f, 0.063488f, 40.472164f},
                 {64.0f, 0.2539525f, 52.57872f},
                 {100.0f, 0.6200012f, 75.846f},
                 {127.0f, 1.0f, 100.0f}};
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.buzz);
        // Each row uses a fresh chain, so no earlier write can stop this row's write of the
        // erosion amount.
        FuzzChain fresh;
        fresh.bindParameters(tree());
        log->clear();
        fresh.applyMacro(tree(), row.buzz);
        EXPECT_NEAR(fresh.getWetTarget(), row.wet, 1.0e-6f);
        expectWrites(tree(), *log, {{"bz_c2_eros_amount", row.amount}});
    }
}

// Buzz rises by 0.25 per chunk from 64. The wet target follows each step, but the erosion amount
// is written only on odd chunks, at 64.5, 65, 65.5 and 66.
TEST_F(FuzzChainDesign, SmallMovesOnlyMoveTheWetTarget)
{
    chain.applyMacro(tree(), 64.0f);
    log->clear();
    float buzz = 64.0f;
    int sends = 0;
    for (int chunk = 0; chunk < 8; ++chunk)
    {
        buzz += 0.25f;
        const auto before = log->writes().size();
        chain.applyMacro(tree(), buzz);
        EXPECT_FLOAT_EQ(chain.getWetTarget(), (buzz / 127.0f) * (buzz / 127.0f));
        const bool sent = log->writes().size() > before;
        EXPECT_EQ(sent, chunk % 2 == 1) << "chunk " << chunk;
        sends += sent ? 1 : 0;
    }
    EXPECT_EQ(sends, 4);
}

// After the defaults put the amount back near 36.4, the same macro of 100 must write 75.846 again
// instead of being taken as unchanged.
TEST_F(FuzzChainDesign, DefaultsReArmTheMapping)
{
    chain.applyMacro(tree(), 100.0f);
    chain.applyDefaultSettings(tree());
    EXPECT_NEAR(value("bz_c2_eros_amount"), 36.4f, 0.051f);
    log->clear();
    chain.applyMacro(tree(), 100.0f);
    expectWrites(tree(), *log, {{"bz_c2_eros_amount", 75.846f}});
}

// -20 clamps to wet 0 and amount 36.436646, while 400 clamps to 1 and 100. NaN keeps the last wet
// target and writes nothing.
TEST_F(FuzzChainDesign, MacroOutsideItsRangeAndNotANumber)
{
    chain.applyMacro(tree(), -20.0f);
    EXPECT_EQ(chain.getWetTarget(), 0.0f);
    chain.applyMacro(tree(), 400.0f);
    EXPECT_EQ(chain.getWetTarget(), 1.0f);
    expectWrites(tree(), *log, {{"bz_c2_eros_amount", 36.436646f}, {"bz_c2_eros_amount", 100.0f}});
    log->clear();
    chain.applyMacro(tree(), std::nanf(""));
    EXPECT_EQ(chain.getWetTarget(), 1.0f);
    EXPECT_TRUE(log->writes().empty());
}

// A chain that was never bound writes nothing to the tree, for either its defaults or its macro.
TEST_F(FuzzChainDesign, WritesBeforeBindingChangeNothing)
{
    FuzzChain unbound;
    unbound.applyDefaultSettings(tree());
    unbound.applyMacro(tree(), 90.0f);
    EXPECT_TRUE(log->writes().empty());
}
} // namespace WUMP_UNIT_ID
