// The whole processor's sound at a handful of settings, held to samples recorded from it. Speed work on any
// module lands here first if it changes what the user hears: the output must stay within rounding of the record.
#include "plugin/ProcessorFixture.h"
#include "support/ReferenceOutput.h"

#include <utility>
#include <vector>

namespace
{
// One setting of the whole processor together with the output samples recorded from it at that
// setting.
struct ReferenceCase
{
    const char* name;
    // Plain parameter values, converted to the 0 to 1 range by set before they reach each
    // parameter; an empty list leaves every parameter at its default.
    std::vector<std::pair<const char*, float>> settings;
    // Oversampling order handed to setOversamplingOrder; the cases here use 0 and 2.
    int order;
    // The samples ReferenceOutput::run is expected to pick, compared through differenceDb.
    std::vector<float> recorded;
};

// Adds nothing to the fixture, whose temporary application-data folders give every instance the
// same fresh preferences.
class ProcessorReference : public ProcessorFixture
{
};

TEST_F(ProcessorReference, OutputStaysWithinRoundingOfTheRecordedSound)
{
    using cmz::test::ReferenceOutput;
    // clang-format off
    const std::vector<ReferenceCase> cases{
        {"defaults", {}, 0,
         {
          -0.105926521f, 0.447441429f, 0.338835627f, -0.452288896f, -0.605628848f, -0.131476566f,
          -0.108761415f, -0.202868074f, 0.403181016f, 0.161276519f, -0.214693516f, 0.435590595f,
          0.289324999f, 0.149510786f, -0.477466136f, -0.468082845f, 0.204635933f, 0.596226752f,
          0.0604942478f, 0.228308648f, 0.165156752f, -0.399273396f, 0.339197248f, -0.0283585265f,
         }},
        {"every macro full", {{"wump", 127.0f}, {"buzz", 127.0f}, {"wd_wide", 127.0f}, {"disp", 127.0f}}, 0,
         {
          0.722115815f, -0.0608943291f, 0.589066029f, -0.852086186f, 0.829019308f, -0.516361594f,
          -0.67315048f, 0.932592273f, 0.635595977f, 0.91877228f, 0.346617967f, 0.871651888f,
          0.595553756f, -0.0949943513f, -0.917764008f, -0.76615566f, 0.671794593f, 0.639656663f,
          0.233634487f, -0.848058224f, -0.764307082f, -0.965441585f, -0.673068643f, 0.041711431f,
         }},
        {"shift off centre", {{"shift", 100.0f}, {"wump", 0.0f}}, 0,
         {
          -0.363631934f, -0.112542138f, 0.126897082f, 0.0913081095f, 0.0961069167f, -0.0464291684f,
          -0.187858984f, -0.101174399f, -0.148396447f, -0.0481584184f, 0.0480292253f, -0.286284029f,
          0.0541348159f, 0.260320395f, 0.104125492f, -0.0618078187f, -0.160119891f, -0.0262383856f,
          -0.0326201133f, 0.0304753408f, 0.145240873f, 0.0938727483f, -0.106617995f, 0.0127368979f,
         }},
        {"wump full, order 2", {{"wump", 127.0f}, {"buzz", 0.0f}, {"wd_wide", 0.0f}}, 2,
         {
          -0.314489722f, 0.496430337f, 0.652475059f, 0.0094569549f, -0.549640298f, -0.685899675f,
          -0.462264389f, -0.124466158f, 0.861448467f, 0.860660255f, -0.243948519f, 0.307813227f,
          0.773027658f, 0.394654602f, -0.719511986f, -0.734395027f, 0.445543319f, 0.86543864f,
          0.689380705f, 0.831389606f, -0.0125030009f, -0.813816249f, -0.305978626f, 0.752930284f,
         }},
        {"tight and transient", {{"tight", 60.0f}, {"ts_amount", 50.0f}, {"buzz", 90.0f}}, 0,
         {
          -0.336421549f, 0.530132234f, 0.558043063f, -0.459051192f, -0.488151938f, -0.0636392459f,
          0.0248351265f, -0.252468914f, 0.30203712f, 0.118719496f, -0.276244253f, 0.507677019f,
          0.665997028f, 0.233978361f, -0.433652639f, -0.170006633f, 0.204581007f, 0.794032037f,
          -0.0539347865f, 0.115058757f, 0.112272568f, -0.374773145f, 0.154564276f, -0.376007378f,
         }},
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // A new instance for each case, so no filter state, ring contents or preset carries over
        // from the case before.
        GainAudioProcessor p;
        for (const auto& [id, value] : c.settings)
            set(p, id, value);
        // Settings and order go in before preparing, so the first processed block already runs
        // with them.
        p.setOversamplingOrder(c.order);
        // The rate and block size are stored first, as the flow tests do, so the processor's own
        // sample rate and block size match what prepareToPlay is told.
        p.setRateAndBufferSizeDetails(48000.0, ReferenceOutput::blockSize);
        p.prepareToPlay(48000.0, ReferenceOutput::blockSize);
        juce::MidiBuffer midi;
        // Filled by run through the pointer with the output's RMS level, then used both as a guard
        // and as the reference level for the difference.
        float rms = 0.0f;
        const auto picked = ReferenceOutput::run(
            0.5f, [&](juce::AudioBuffer<float>& b) { p.processBlock(b, midi); }, &rms);
        // A near-silent output would make a level-relative difference meaningless, so the test
        // stops here instead of comparing.
        ASSERT_GT(rms, 1.0e-3f) << c.name;
        // At -100 dB the amplitude ratio is 1e-5, so at an RMS of 0.3 the allowed difference is
        // about 3e-6.
        EXPECT_LT(ReferenceOutput::differenceDb(picked, c.recorded, rms), -100.0) << c.name;
    }
}
} // namespace
