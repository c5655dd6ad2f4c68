/*
 * Checks that a filter section follows its host parameters. The fixture builds one section's
 * parameters under the "dry" prefix, binds the section to them, and prepares its filters, bells
 * and fader at 48 kHz with 256-sample blocks. Each test sets plain values through the host, runs
 * processDrySection on noise or sines, and checks for either bit-exact pass-through or a measured
 * gain. The section keeps filter and fade state between calls, so the order of blocks inside a
 * test matters.
 */
#include "plugin/FilterSection.h"

#include "plugin/FrameMeasure.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

namespace
{
using framemeasure::gainDbAt;

// The fifteen host parameters of one section, with the ranges and defaults the plug-in publishes.
juce::AudioProcessorValueTreeState::ParameterLayout sectionLayout(const juce::String& p)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const juce::NormalisableRange<float> hz(20.0f, 20000.0f, 0.1f, 0.3f);
    const juce::NormalisableRange<float> db(-18.0f, 18.0f, 0.1f);
    const juce::NormalisableRange<float> q(0.3f, 8.0f, 0.01f, 0.5f);
    // The slope choices are indexed 0 to 3, and both slope parameters below default to index 2,
    // "Shelf", so by default each side is a shelf at 0 dB.
    const juce::StringArray slopes{"12 dB/oct", "24 dB/oct", "Shelf", "48 dB/oct"};
    auto add = [&](const juce::String& suffix, juce::NormalisableRange<float> range, float value) {
        layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{p + suffix, 1}, suffix, range, value));
    };
    add("_hp", hz, 80.0f);
    add("_lp", hz, 5000.0f);
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{p + "_hp_slope", 1}, "s", slopes, 2));
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{p + "_lp_slope", 1}, "s", slopes, 2));
    add("_eq1_freq", hz, 320.0f);
    add("_eq1_gain", db, 0.0f);
    add("_eq1_q", q, 0.9f);
    add("_eq2_freq", hz, 1250.0f);
    add("_eq2_gain", db, 0.0f);
    add("_eq2_q", q, 0.9f);
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{p + "_eq_on", 1}, "on", true));
    add("_hp_res", q, 0.70710677f);
    add("_lp_res", q, 0.70710677f);
    add("_hp_shelf", db, 0.0f);
    add("_lp_shelf", db, 0.0f);
    return layout;
}

class FilterSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The prefix given to sectionLayout must match the one passed to
        // bindFilterSectionParameters, or the section's pointers stay null.
        host = std::make_unique<ParameterTreeHost>(sectionLayout("dry"), "Parameters");
        bindFilterSectionParameters(section, host->tree(), "dry");
        prepare(48000.0, 256);
    }

    void prepare(double rate, int block)
    {
        section.filters.prepare(rate);
        section.bells.prepare(rate);
        // The 10 here goes with the 10 ms fade that the switching test counts in samples.
        section.fader.prepare(rate, block, 2, 0, 10.0f);
    }

    // Seed 11 gives the same noise on every call, but the block still advances the section's
    // filter and fade state, so each call counts as one more processed block.
    bool passesUntouched()
    {
        auto in = framemeasure::noise(2, 256, 11);
        auto out = in;
        processDrySection(section, out);
        // Both channels are compared exactly, so any filtering, gain or fade, however small, makes
        // this false.
        return framemeasure::identical(in, out, 0) && framemeasure::identical(in, out, 1);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<ParameterTreeHost> host;
    FilterSection section;
};

TEST_F(FilterSectionTest, BindsAllFifteenParameters)
{
    const auto& p = section.parameters;
    for (auto* ptr : {p.hp, p.lp, p.hpSlope, p.lpSlope, p.hpResonance, p.lpResonance, p.hpShelf, p.lpShelf, p.eq1Freq,
                      p.eq1Gain, p.eq1Q, p.eq2Freq, p.eq2Gain, p.eq2Q, p.eqOn})
        EXPECT_NE(ptr, nullptr);
    FilterSection other;
    // The tree only holds "dry_" parameters, so binding with "in" finds none of them.
    bindFilterSectionParameters(other, host->tree(), "in");
    EXPECT_EQ(other.parameters.hp, nullptr);
    EXPECT_EQ(other.parameters.eqOn, nullptr);
}

TEST_F(FilterSectionTest, DefaultsAreFlat)
{
    EXPECT_TRUE(passesUntouched());
}

TEST_F(FilterSectionTest, UnboundSectionIsOnAndFlat)
{
    FilterSection unbound;
    unbound.filters.prepare(48000.0);
    unbound.bells.prepare(48000.0);
    unbound.fader.prepare(48000.0, 256, 2, 0, 10.0f);
    // With no tree bound, read() still returns usable values: the section counts as enabled and
    // the high-pass shelf reads -6 dB, yet the block below is expected to pass bit-exact.
    const auto s = unbound.parameters.read();
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.hpShelfDb, -6.0f);
    auto in = framemeasure::noise(2, 256, 12);
    auto out = in;
    processDrySection(unbound, out);
    EXPECT_TRUE(framemeasure::identical(in, out, 0));
    // The fader is expected to be running after the first block even though the buffer came out
    // unchanged.
    EXPECT_TRUE(unbound.fader.isRunning());
}

TEST_F(FilterSectionTest, BellAndSlopesFollowTheParameters)
{
    auto run = [&](juce::AudioBuffer<float>& b) { processDrySection(section, b); };
    host->setPlainValue("dry_hp", 100.0f);
    // Index 3 selects "48 dB/oct" in the slope list.
    host->setPlainValue("dry_hp_slope", 3.0f);
    // Reading the cut-off back keeps the measurement on the value the parameter grid stored rather
    // than the typed 100.
    const double cutoff = section.parameters.read().hpHz; // 100 Hz as the parameter's grid stores it
    EXPECT_NEAR(cutoff, 100.0, 0.2);
    EXPECT_NEAR(gainDbAt(cutoff, 48000.0, run), -3.01, 0.05);
    // 25 Hz is two octaves below the cut-off, far into the stop band.
    EXPECT_LT(gainDbAt(25.0, 48000.0, run), -45.0);

    // Parking the high-pass at the bottom of its range keeps it out of the bell measurement.
    host->setPlainValue("dry_hp", 20.0f);
    host->setPlainValue("dry_eq2_gain", 6.0f);
    host->setPlainValue("dry_eq2_freq", 2000.0f);
    // A bell's gain at its own centre frequency equals its gain parameter, here 6 dB, measured at
    // the frequency read back from the parameters.
    EXPECT_NEAR(gainDbAt(section.parameters.read().bell2.frequencyHz, 48000.0, run), 6.0, 0.05);
}

TEST_F(FilterSectionTest, SwitchingOffFadesThenLeavesTheBufferAlone)
{
    // A -12 dB cut at 1 kHz makes the filtered noise clearly differ from its input, so the fade
    // can be seen.
    host->setPlainValue("dry_eq1_gain", -12.0f);
    host->setPlainValue("dry_eq1_freq", 1000.0f);
    auto first = framemeasure::noise(2, 256, 13);
    // One block with the EQ on fills the filter states before it is switched off.
    processDrySection(section, first);
    host->setPlainValue("dry_eq_on", 0.0f);
    // 10 ms at 48 kHz = 480 samples: two blocks of 256 still run the filters.
    auto fade1 = framemeasure::noise(2, 256, 14);
    auto fade1In = fade1;
    processDrySection(section, fade1);
    // During the fade the output still differs from the input.
    EXPECT_FALSE(framemeasure::identical(fade1, fade1In, 0));
    auto fade2 = framemeasure::noise(2, 256, 15);
    processDrySection(section, fade2);
    // After 512 samples the 480-sample fade is over, so the next block must be bit-exact.
    EXPECT_TRUE(passesUntouched());
    EXPECT_FALSE(section.fader.isRunning());

    // Back on: the filters start from cleared states and fade in.
    host->setPlainValue("dry_eq_on", 1.0f);
    auto back = framemeasure::noise(2, 256, 16);
    processDrySection(section, back);
    // Both justStarted and isFading hold right after the block in which the section was switched
    // back on.
    EXPECT_TRUE(section.fader.justStarted());
    EXPECT_TRUE(section.fader.isFading());
}
} // namespace
