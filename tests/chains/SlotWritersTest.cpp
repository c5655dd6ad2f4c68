/*
 * Tests the writer functions that convert a slot's settings record into parameter units and write
 * the results into a tree. The fixture builds one tree from nine addParameters calls under
 * distinct prefixes, including two saturators so the prefix-dependent drive limit can be compared.
 * Each test binds slots to prefixes, calls a writer and reads the plain values back through
 * getRawParameterValue. Two tests attach a ParameterWriteLog to the host to check how many writes
 * happen and in what order, and one checks that unbound slots, unknown prefixes and out-of-range
 * bands write nothing.
 */
#include "chains/ChorusEnsembleSlot.h"
#include "chains/DrumBussSlot.h"
#include "chains/EQEightSlot.h"
#include "chains/ExpectedWrites.h"
#include "chains/MultibandDynamicsSlot.h"
#include "chains/ParameterWriteLog.h"
#include "chains/PhaserFlangerSlot.h"
#include "chains/SaturatorSlot.h"
#include "chains/ShifterSlot.h"
#include "chains/UtilitySlot.h"
#include "dsp/modules/ChorusEnsemble/ChorusEnsemble.h"
#include "dsp/modules/DrumBuss/DrumBuss.h"
#include "dsp/modules/EQEight/EQEight.h"
#include "dsp/modules/MultibandDynamics/MultibandDynamics.h"
#include "dsp/modules/PhaserFlanger/PhaserFlanger.h"
#include "dsp/modules/Saturator/Saturator.h"
#include "dsp/modules/Shifter/Shifter.h"
#include "dsp/modules/Utility/Utility.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <cmath>

// The setting writers' conversions from record units into parameter units, on a tree holding one slot
// of each module kind.
namespace
{
// Two saturator slots: r1_sat1_ is the prefix whose drive is limited, sat_ the ordinary one.
juce::AudioProcessorValueTreeState::ParameterLayout writerLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    cmz::dsp::Saturator::addParameters(layout, "r1_sat1_");
    cmz::dsp::Saturator::addParameters(layout, "sat_");
    cmz::dsp::DrumBuss::addParameters(layout, "drum_");
    cmz::dsp::ChorusEnsemble::addParameters(layout, "chr_");
    cmz::dsp::Utility::addParameters(layout, "util_");
    cmz::dsp::EQEight::addParameters(layout, "eq_");
    cmz::dsp::MultibandDynamics::addParameters(layout, "mbd_");
    cmz::dsp::PhaserFlanger::addParameters(layout, "pf_");
    cmz::dsp::Shifter::addParameters(layout, "sh_");
    return layout;
}

class SlotWriters : public testing::Test
{
protected:
    // Returns the plain, unnormalised value held by the tree.
    float value(const char* id) { return host.tree().getRawParameterValue(id)->load(); }
    juce::AudioProcessorValueTreeState& tree() { return host.tree(); }

    // gtest builds a fresh fixture for each test, so every test starts from the layout's defaults.
    ParameterTreeHost host{writerLayout()};
};
} // namespace

TEST_F(SlotWriters, SaturatorDriveIsHeldToSixOnlyUnderTheSecondFirstRankPrefix)
{
    SaturatorSlot limited, plain;
    limited.bind(tree(), "r1_sat1_");
    plain.bind(tree(), "sat_");
    SaturatorSlotSettings record;
    record.drive = 10.04f;
    writeSaturatorSettings(limited, record);
    writeSaturatorSettings(plain, record);
    // The same record drive of 10.04 becomes 6 under r1_sat1_ but passes through unchanged under
    // sat_.
    EXPECT_NEAR(value("r1_sat1_drive"), 6.0f, 1e-4f);
    EXPECT_NEAR(value("sat_drive"), 10.04f, 1e-4f);

    record.drive = 50.0f;
    record.output = -50.0f;
    record.dryWet = 0.25f;
    writeSaturatorSettings(plain, record);
    // A drive of 50 is held to 36 and an output of -50 to -36; the dry/wet fraction 0.25 becomes
    // 25.
    EXPECT_NEAR(value("sat_drive"), 36.0f, 1e-4f);
    EXPECT_NEAR(value("sat_output"), -36.0f, 1e-4f);
    EXPECT_NEAR(value("sat_dryWet"), 25.0f, 1e-4f);
}

TEST_F(SlotWriters, SaturatorCurveIndexesMapOntoTheModuleList)
{
    SaturatorSlot slot;
    slot.bind(tree(), "sat_");
    struct Case
    {
        int record, module;
    };
    // 7 is "Bass Shaper"; record indexes 3..7 are the module's 2..6.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 7}, Case{3, 2}, Case{7, 6}, Case{-4, 0}, Case{12, 6}})
    {
        SaturatorSlotSettings record;
        record.curve = c.record;
        writeSaturatorSettings(slot, record);
        EXPECT_EQ(value("sat_curve"), (float)c.module) << c.record;
    }
}

TEST_F(SlotWriters, DrumBussConversions)
{
    DrumBussSlot slot;
    slot.bind(tree(), "drum_");
    struct Case
    {
        float damp, dampControl;
    };
    // Damping frequencies map onto a 0 to 100 control: 18000 Hz and above give 0, 250 Hz and below
    // give 100, and 1000 Hz lands near 67.585.
    for (const Case c : {Case{20000.0f, 0.0f}, Case{18000.0f, 0.0f}, Case{250.0f, 100.0f}, Case{100.0f, 100.0f},
                         Case{1000.0f, 67.585f}})
    {
        DrumBussSlotSettings record;
        record.damp = c.damp;
        writeDrumBussSettings(slot, record, 0.0f);
        EXPECT_NEAR(value("drum_damp"), c.dampControl, 0.05f) << c.damp;
    }

    DrumBussSlotSettings record;
    record.trim = 1.0f;
    record.output = 1.0f;
    record.drive = 1.5f;
    record.transients = -1.0f;
    // The trim of 1 becomes 0 dB, the drive of 1.5 is held at 100 and transients of -1 become
    // -100.
    writeDrumBussSettings(slot, record, 6.0f);
    EXPECT_NEAR(value("drum_trim"), 0.0f, 1e-4f);
    EXPECT_NEAR(value("drum_output"), 6.0f, 1e-4f);
    EXPECT_NEAR(value("drum_drive"), 100.0f, 1e-4f);
    EXPECT_NEAR(value("drum_transients"), -100.0f, 1e-4f);

    record.trim = 0.0f;
    record.output = 0.5f;
    writeDrumBussSettings(slot, record, 0.0f);
    EXPECT_NEAR(value("drum_trim"), -36.0f, 1e-4f);
    // A trim of 0 gives the -36 dB floor. The 0.06 tolerance around -6 covers 20·log10(0.5) ≈
    // -6.02 dB.
    EXPECT_NEAR(value("drum_output"), -6.0f, 0.06f);
}

TEST_F(SlotWriters, ChorusTapsAndDelayFloor)
{
    ChorusEnsembleSlot slot;
    slot.bind(tree(), "chr_");
    struct Case
    {
        int taps;
        float index;
    };
    // One tap becomes choice 0; two and five taps both become choice 1, and zero taps becomes
    // choice 0.
    for (const Case c : {Case{1, 0.0f}, Case{2, 1.0f}, Case{5, 1.0f}, Case{0, 0.0f}})
    {
        ChorusEnsembleSlotSettings record;
        record.tapCount = c.taps;
        writeChorusEnsembleSettings(slot, record);
        EXPECT_EQ(value("chr_tapCount"), c.index) << c.taps;
    }
    // Zero, negative and NaN delays all end at 1 ms.
    for (const float delay : {0.0f, -3.0f, std::nanf("")})
    {
        ChorusEnsembleSlotSettings record;
        record.delayMs = delay;
        writeChorusEnsembleSettings(slot, record);
        EXPECT_NEAR(value("chr_delayMs"), 1.0f, 1e-4f) << delay;
    }
}

TEST_F(SlotWriters, UtilityGainWidthAndChannelMode)
{
    UtilitySlot slot;
    slot.bind(tree(), "util_");
    // Setting Swap first makes the writer's reset of the channel mode to 0 visible.
    tree().getParameter("util_channelMode")->setValueNotifyingHost(1.0f); // "Swap"

    UtilitySlotSettings record;
    record.gain = 0.0f;
    record.width = 1.2f;
    writeUtilitySettings(slot, record);
    // A linear gain of 0 becomes the -100 dB floor, and a width of 1.2 becomes 120.
    EXPECT_NEAR(value("util_gain"), -100.0f, 1e-4f);
    EXPECT_NEAR(value("util_width"), 120.0f, 1e-3f);
    EXPECT_EQ(value("util_channelMode"), 0.0f);

    record.gain = 2.0f;
    writeUtilitySettings(slot, record);
    // A linear gain of 2 is 20·log10(2) ≈ 6.02 dB.
    EXPECT_NEAR(value("util_gain"), 6.02f, 0.006f);
}

TEST_F(SlotWriters, EqualiserWritesOffBandsAndSwapsTheLowCuts)
{
    EQEightSlot slot;
    slot.bind(tree(), "eq_");
    EQEightSlotSettings record;
    record.gainScale = 0.5f;
    for (int n = 0; n < 8; ++n)
        record.bands[size_t(n)] = {false, n, 100.0f * float(n + 1), -4.0f, 2.0f};

    ParameterWriteLog log(host);
    writeEQEightSettings(slot, record);
    // Eight bands times five fields, plus three further writes.
    EXPECT_EQ(log.writes().size(), 8u * 5u + 3u);

    const float moduleType[8] = {1, 0, 2, 3, 4, 5, 6, 7}; // record 0 is "LC 48", 1 "LC 12"
    for (int n = 1; n <= 8; ++n)
    {
        const juce::String band = "eq_band" + juce::String(n) + "_";
        EXPECT_EQ(value((band + "on").toRawUTF8()), 0.0f);
        // Record types 0 and 1 trade places; from 2 on they pass straight through.
        EXPECT_EQ(value((band + "type").toRawUTF8()), moduleType[n - 1]) << n;
        EXPECT_NEAR(value((band + "freq").toRawUTF8()), 100.0f * float(n), 0.01f);
        EXPECT_NEAR(value((band + "gain").toRawUTF8()), -2.0f, 1e-4f);
        EXPECT_NEAR(value((band + "q").toRawUTF8()), 2.0f, 1e-3f);
    }

    // The band gain of -4 times the record's 0.5 times the argument's 0.5 gives -1.
    writeEQEightBandGains(slot, record, 0.5f);
    EXPECT_NEAR(value("eq_band8_gain"), -1.0f, 1e-4f);
}

TEST_F(SlotWriters, MultibandTimeFloorAndNoSideChain)
{
    MultibandDynamicsSlot slot;
    slot.bind(tree(), "mbd_");
    // The side chain is switched on first so the writer's write of 0 can be seen.
    tree().getParameter("mbd_scEnable")->setValueNotifyingHost(1.0f);
    MultibandDynamicsSlotSettings record;
    record.time = 5.0f;
    record.high.attack = 33.0f;
    writeMultibandDynamicsSettings(slot, record);
    // The record time of 5 is raised to 10.
    EXPECT_NEAR(value("mbd_time"), 10.0f, 1e-4f);
    EXPECT_EQ(value("mbd_scEnable"), 0.0f);
    EXPECT_NEAR(value("mbd_high_attack"), 33.0f, 1e-3f);
}

TEST_F(SlotWriters, PhaserFlangerAndShifterWriteTheirListsInOrder)
{
    PhaserFlangerSlot phaser;
    phaser.bind(tree(), "pf_");
    ShifterSlot shifter;
    shifter.bind(tree(), "sh_");

    ParameterWriteLog log(host);
    PhaserFlangerSlotSettings pf;
    pf.mode = 7;
    pf.amount = 0.4f;
    pf.spread = 0.2f;
    pf.notches = 6;
    pf.feedback = 0.1f;
    pf.warmth = 0.3f;
    pf.dryWet = 0.9f;
    pf.invertWet = true;
    writePhaserFlangerSettings(phaser, pf);
    // Brace order is coarse, spread, window, dryWet.
    ShifterSlotSettings sh{-12.0f, 20.0f, 30.0f, 0.5f};
    writeShifterSettings(shifter, sh);

    // expectWrites checks the logged writes in this exact order. Mode 7 becomes 2, fractions
    // become percentages, and fields left unset are written with the record's own defaults.
    expectWrites(tree(), log,
                 {{"pf_mode", 2},
                  {"pf_amount", 40},
                  {"pf_modFreq", pf.modFreq},
                  {"pf_modPhaseDeg", pf.modPhaseDeg},
                  {"pf_centerFreq", pf.centerFreq},
                  {"pf_spread", 20},
                  {"pf_notches", 6},
                  {"pf_flangerTime", pf.flangerTime},
                  {"pf_doublerTime", pf.doublerTime},
                  {"pf_feedback", 10},
                  {"pf_warmth", 30},
                  {"pf_dryWet", 90},
                  {"pf_invertWet", 1},
                  {"sh_coarse", -12},
                  {"sh_spread", 20},
                  {"sh_window", 30},
                  {"sh_dryWet", 50}});
}

TEST_F(SlotWriters, UnboundSlotsAndUnknownNamesWriteNothing)
{
    ParameterWriteLog log(host);
    SaturatorSlot unbound;
    // An unbound slot, a prefix with no parameters, and band indexes 0 and 9 all produce no write,
    // so bands are numbered 1 to 8.
    writeSaturatorSettings(unbound, {});
    SaturatorSlot missing;
    missing.bind(tree(), "nowhere_");
    writeSaturatorSettings(missing, {});
    EQEightSlot eq;
    eq.bind(tree(), "eq_");
    eq.setBand(0, EQEightSlot::gain, 3.0f);
    eq.setBand(9, EQEightSlot::gain, 3.0f);
    EXPECT_TRUE(log.writes().empty());
}
