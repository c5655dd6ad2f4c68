/*
 * Checks that the EQ curve from totalResponseDb matches what FilterSection really does to audio,
 * at 44.1 kHz and 96 kHz. Each case writes its settings into a fresh tree built from
 * sectionLayout, and stageFromTree reads them back as the EqStageValues the curve is drawn from.
 * The same tree is bound to a new FilterSection for every probe frequency. That section's gain,
 * measured with framemeasure::gainDbAt, must lie within 0.5 dB of the drawn value, except within
 * half an octave of a case's notch.
 */
#include "controls/EqResponse.h"

#include "plugin/FilterSection.h"
#include "plugin/FrameMeasure.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

// The curve must draw what the audio does: the response functions are compared with the dry filter section
// of the processor, measured with sines through it.
namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout sectionLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Skew 0.3, below 1, spreads the low frequencies over more of the 0..1 range than the high
    // ones.
    const juce::NormalisableRange<float> hz(20.0f, 20000.0f, 0.1f, 0.3f);
    const juce::NormalisableRange<float> db(-18.0f, 18.0f, 0.1f);
    const juce::NormalisableRange<float> q(0.3f, 8.0f, 0.01f, 0.5f);
    // The choice index is what the cases write as dry_hp_slope and dry_lp_slope: 0 is 12 dB/oct, 1
    // is 24, 2 the shelf and 3 is 48 dB/oct.
    const juce::StringArray slopes{"12 dB/oct", "24 dB/oct", "Shelf", "48 dB/oct"};
    auto add = [&](const juce::String& suffix, juce::NormalisableRange<float> range, float value)
    {
        layout.add(
            std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"dry" + suffix, 1}, suffix, range, value));
    };
    add("_hp", hz, 20.0f);
    add("_lp", hz, 20000.0f);
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"dry_hp_slope", 1}, "s", slopes, 0));
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"dry_lp_slope", 1}, "s", slopes, 0));
    add("_eq1_freq", hz, 320.0f);
    add("_eq1_gain", db, 0.0f);
    add("_eq1_q", q, 0.9f);
    add("_eq2_freq", hz, 1250.0f);
    add("_eq2_gain", db, 0.0f);
    add("_eq2_q", q, 0.9f);
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"dry_eq_on", 1}, "on", true));
    // Both resonances default to 0.70710677, which is 1/√2.
    add("_hp_res", q, 0.70710677f);
    add("_lp_res", q, 0.70710677f);
    add("_hp_shelf", db, 0.0f);
    add("_lp_shelf", db, 0.0f);
    return layout;
}

struct Setting
{
    const char* id;
    float value;
};

// Settings are applied over the layout defaults, so anything unlisted stays as sectionLayout sets
// it: bells at 0 dB, high-pass at 20 Hz, low-pass at 20 kHz.
struct ResponseCase
{
    const char* name;
    std::vector<Setting> settings;
    double notchHz = 0.0; // a bell at -17.95 dB or lower: the processor cuts a notch there
};

std::vector<ResponseCase> responseCases()
{
    // The last case has notchHz 1000, so its probes at 800, 1000 and 1300 Hz fall inside the notch
    // window and are logged but not checked.
    return {
        {"hp 12 dB at 100 Hz", {{"dry_hp", 100.0f}, {"dry_hp_slope", 0}}},
        {"hp 12 dB at 1 kHz, res 4", {{"dry_hp", 1000.0f}, {"dry_hp_slope", 0}, {"dry_hp_res", 4.0f}}},
        {"hp 24 dB at 300 Hz", {{"dry_hp", 300.0f}, {"dry_hp_slope", 1}}},
        {"hp 24 dB at 300 Hz, res 2.5", {{"dry_hp", 300.0f}, {"dry_hp_slope", 1}, {"dry_hp_res", 2.5f}}},
        {"hp 48 dB at 150 Hz", {{"dry_hp", 150.0f}, {"dry_hp_slope", 3}}},
        {"hp 48 dB at 2 kHz, res 0.4", {{"dry_hp", 2000.0f}, {"dry_hp_slope", 3}, {"dry_hp_res", 0.4f}}},
        {"hp shelf +12 dB at 200 Hz", {{"dry_hp", 200.0f}, {"dry_hp_slope", 2}, {"dry_hp_shelf", 12.0f}}},
        {"hp shelf -18 dB at 1 kHz", {{"dry_hp", 1000.0f}, {"dry_hp_slope", 2}, {"dry_hp_shelf", -18.0f}}},
        {"lp 12 dB at 5 kHz", {{"dry_lp", 5000.0f}, {"dry_lp_slope", 0}}},
        {"lp 12 dB at 15 kHz, res 6", {{"dry_lp", 15000.0f}, {"dry_lp_slope", 0}, {"dry_lp_res", 6.0f}}},
        {"lp 24 dB at 2 kHz, res 1.5", {{"dry_lp", 2000.0f}, {"dry_lp_slope", 1}, {"dry_lp_res", 1.5f}}},
        {"lp 48 dB at 8 kHz", {{"dry_lp", 8000.0f}, {"dry_lp_slope", 3}}},
        {"lp 48 dB at 19 kHz, res 3", {{"dry_lp", 19000.0f}, {"dry_lp_slope", 3}, {"dry_lp_res", 3.0f}}},
        {"lp shelf -9 dB at 3 kHz", {{"dry_lp", 3000.0f}, {"dry_lp_slope", 2}, {"dry_lp_shelf", -9.0f}}},
        {"lp shelf +18 dB at 12 kHz", {{"dry_lp", 12000.0f}, {"dry_lp_slope", 2}, {"dry_lp_shelf", 18.0f}}},
        {"bell +6 dB at 1 kHz, Q 0.9", {{"dry_eq1_freq", 1000.0f}, {"dry_eq1_gain", 6.0f}}},
        {"bell -12 dB at 250 Hz, Q 4", {{"dry_eq1_freq", 250.0f}, {"dry_eq1_gain", -12.0f}, {"dry_eq1_q", 4.0f}}},
        {"bell +18 dB at 16 kHz, Q 0.3", {{"dry_eq2_freq", 16000.0f}, {"dry_eq2_gain", 18.0f}, {"dry_eq2_q", 0.3f}}},
        {"two bells and both filters",
         {{"dry_hp", 60.0f},
          {"dry_hp_slope", 1},
          {"dry_lp", 10000.0f},
          {"dry_lp_slope", 0},
          {"dry_lp_res", 1.2f},
          {"dry_eq1_freq", 400.0f},
          {"dry_eq1_gain", -4.5f},
          {"dry_eq2_freq", 3000.0f},
          {"dry_eq2_gain", 7.0f},
          {"dry_eq2_q", 2.0f}}},
        {"bell at -18 dB (a notch in the processor)",
         {{"dry_eq1_freq", 1000.0f}, {"dry_eq1_gain", -18.0f}, {"dry_eq1_q", 2.0f}},
         1000.0},
    };
}

// For a choice parameter this gives the slope index as a float, which stageFromTree rounds to an
// int.
float plain(juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* p = tree.getParameter(id);
    return p->convertFrom0to1(p->getValue());
}

// The curve reads the same tree the processor is bound to, so both sides see the values as the
// tree holds them rather than the raw case settings.
EqStageValues stageFromTree(juce::AudioProcessorValueTreeState& tree)
{
    EqStageValues v;
    v.highPass = {plain(tree, "dry_hp"), int(std::lround(plain(tree, "dry_hp_slope"))), plain(tree, "dry_hp_res"),
                  plain(tree, "dry_hp_shelf")};
    v.lowPass = {plain(tree, "dry_lp"), int(std::lround(plain(tree, "dry_lp_slope"))), plain(tree, "dry_lp_res"),
                 plain(tree, "dry_lp_shelf")};
    v.bells[0] = {plain(tree, "dry_eq1_freq"), plain(tree, "dry_eq1_gain"), plain(tree, "dry_eq1_q")};
    v.bells[1] = {plain(tree, "dry_eq2_freq"), plain(tree, "dry_eq2_gain"), plain(tree, "dry_eq2_q")};
    return v;
}

// The probes run from 25 Hz to 19500 Hz, which is still below half of 44.1 kHz (22050 Hz).
const double probeHz[] = {25, 40, 70, 110, 180, 300, 500, 800, 1000, 1300, 2000, 3200, 5000, 8000, 12000, 16000, 19500};

class EqResponseVersusAudio : public ::testing::TestWithParam<double>
{
};

TEST_P(EqResponseVersusAudio, CurveMatchesTheMeasuredSection)
{
    const double rate = GetParam();
    // worstLogged caps the printed mismatches at 40 for all cases together. The other three track
    // the largest non-notch difference for the closing line.
    int worstLogged = 0;
    double worst = 0.0;
    const char* worstCase = "";
    double worstHz = 0.0;
    for (const auto& c : responseCases())
    {
        // A new host per case keeps one case's settings from leaking into the next.
        ParameterTreeHost host(sectionLayout(), "Parameters");
        for (const auto& s : c.settings)
            ASSERT_TRUE(host.setPlainValue(s.id, s.value)) << s.id;
        const EqStageValues stage = stageFromTree(host.tree());

        for (double hz : probeHz)
        {
            // A fresh section for each probe, so filter state left by the previous sine cannot
            // colour this measurement. All three parts are prepared at the test's rate first.
            FilterSection section;
            bindFilterSectionParameters(section, host.tree(), "dry");
            section.filters.prepare(rate);
            section.bells.prepare(rate);
            section.fader.prepare(rate, 256, 2, 0, 10.0f);
            const double measured =
                framemeasure::gainDbAt(hz, rate, [&](juce::AudioBuffer<float>& b) { processDrySection(section, b); });
            const double drawn = totalResponseDb(stage, float(hz), rate);
            if (drawn < -60.0 && measured < -60.0)
                continue; // deep in a stop band both read "nothing"; float noise decides the digits
            const double diff = std::abs(measured - drawn);
            // The window is half an octave either side: for a 1000 Hz notch, 1300 Hz gives
            // log2(1.3) ≈ 0.38 and is excluded, while 2000 Hz gives 1 and is checked.
            const bool atNotch = c.notchHz > 0.0 && std::abs(std::log2(hz / c.notchHz)) < 0.5;
            // Mismatches over 0.5 dB are printed whether at a notch or not, marked "(notch)" when
            // they are.
            if (diff > 0.5 && worstLogged++ < 40)
                std::printf("[%g Hz] %s at %g Hz: drawn %.2f dB, measured %.2f dB%s\n", rate, c.name, hz, drawn,
                            measured, atNotch ? " (notch)" : "");
            if (!atNotch && diff > worst)
            {
                worst = diff;
                worstCase = c.name;
                worstHz = hz;
            }
            if (!atNotch)
                EXPECT_LT(diff, 0.5) << c.name << " at " << hz << " Hz, rate " << rate;
        }
    }
    std::printf("[%g Hz] largest difference away from notches: %.3f dB (%s at %g Hz)\n", rate, worst, worstCase,
                worstHz);
}

// The whole comparison runs once per sample rate, because both the drawn curve and the filters
// take the rate.
INSTANTIATE_TEST_SUITE_P(Rates, EqResponseVersusAudio, ::testing::Values(44100.0, 96000.0));
} // namespace
