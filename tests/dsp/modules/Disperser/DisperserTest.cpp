/*
 * Exercises the Disperser as a chain of all-pass stages. Each test sets the object's override
 * fields, or binds it to a parameter tree, and calls prepare. It then drives impulses or noise
 * through process, either in one call or in fixed pieces, and checks the output by bitwise
 * comparison or by single-frequency DFT measurements of the impulse response. Fields are normally
 * set before prepare. The range-Q test shows a field changed after prepare still takes effect once
 * its glide has finished.
 */
#include "dsp/modules/Disperser/Disperser.h"

#include "dsp/ModuleContract.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"
#include "support/ProcessInPieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace WUMP_UNIT_ID
{

using cmz::dsp::Disperser;
using cmz::test::bitIdentical;
using cmz::test::magnitudeDbAt;

namespace
{
// The layout test expects every parameter ID to begin with this prefix, for example
// "dispz_notches".
const juce::String prefix = "dispz_";

juce::dsp::ProcessSpec specAt(double rate)
{
    // Sample rate, largest block of 512 and two channels. impulseOf still hands process a single
    // block as long as the requested response, up to 131072 samples.
    return {rate, 512, 2};
}

// The fields the split disperser writes into its low-band (or high-band) disperser at DISP 127 with the
// dispersion frequency f, with the envelope left off so the result is time-invariant.
void likeDispBand(Disperser& d, bool highBand, float f)
{
    d.notchesOverride = 40.0f;
    // The high band never puts its centre below 750 Hz: f = 3000 stays 3000, while f = 400 would
    // become 750.
    d.centerOverride = highBand ? std::max(750.0f, f) : f;
    d.spreadOverride = 29.92f;
    d.dryWetOverride = 100.0f;
    d.outputOverride = 0.0f;
    d.spacingScale = 1.3f;
    d.qScale = 1.0f;
    // The low band's stages start at 70 Hz and the high band's at 500 Hz; the high band also adds
    // 44 extra stages below.
    d.rangeLowHz = highBand ? 500.0f : 70.0f;
    d.rangeQ = 1.0f;
    d.topQ = highBand ? 40.0f : 0.0f;
    d.pivotHz = 500.0f;
    d.qCurve = highBand ? 2.5f : 2.0f;
    d.extraStages = highBand ? 44.0f : 0.0f;
}

// Impulse response of channel 0 of a prepared disperser.
std::vector<float> impulseOf(Disperser& d, int length, int channels = 2)
{
    // Every channel gets the same unit impulse so the stages see identical input. Only channel 0
    // is returned.
    juce::AudioBuffer<float> buffer(channels, length);
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        buffer.setSample(ch, 0, 1.0f);
    d.process(buffer);
    return {buffer.getReadPointer(0), buffer.getReadPointer(0) + length};
}

// Group delay in samples at one frequency: Re(DFT(n h[n]) / DFT(h[n])).
double groupDelayAt(const std::vector<float>& h, double hz, double rate)
{
    // Angular frequency in radians per sample, for example 1000 Hz at 48 kHz gives about 0.1309.
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    std::complex<double> plain{0.0, 0.0}, ramped{0.0, 0.0};
    for (size_t n = 0; n < h.size(); ++n)
    {
        const auto e = std::polar(1.0, -w * static_cast<double>(n));
        plain += static_cast<double>(h[n]) * e;
        ramped += static_cast<double>(n) * static_cast<double>(h[n]) * e;
    }
    // Uses the identity that group delay, the negative derivative of phase, equals Re(DFT(n h) /
    // DFT(h)). It holds only if h has decayed within its length, which is why the response lengths
    // are generous.
    return (ramped / plain).real();
}

// Complex response at one frequency.
std::complex<double> responseAt(const std::vector<float>& h, double hz, double rate)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    std::complex<double> sum{0.0, 0.0};
    for (size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double>(h[n]) * std::polar(1.0, -w * static_cast<double>(n));
    return sum;
}

} // namespace

// Two contract cases: a default-constructed disperser, and one shaped like the high band at 3 kHz
// whose envelope depth makes it level-dependent.
INSTANTIATE_TEST_SUITE_P(Disperser, ModuleContract,
                         ::testing::Values(boundModuleCase<Disperser>("Disperser"),
                                           // Driven like the high band of the split disperser, envelope included.
                                           boundModuleCase<Disperser>("DisperserHighBand",
                                                                      []
                                                                      {
                                                                          auto d = std::make_unique<Disperser>();
                                                                          likeDispBand(*d, true, 3000.0f);
                                                                          d->envDepth = 3.5f;
                                                                          return d;
                                                                      })),
                         moduleContractName);

TEST(Disperser, LayoutHoldsFiveParametersInOrder)
{
    ParameterTreeHost host{layoutOf<Disperser>(prefix)};
    const auto& params = host.getParameters();
    ASSERT_EQ(params.size(), 5);
    const char* ids[] = {"dispz_notches", "dispz_center", "dispz_spread", "dispz_dryWet", "dispz_output"};
    const char* names[] = {"Notches", "Disp. Freq.", "Spread", "Dry/Wet", "Output"};
    const float defaults[] = {4.0f, 1000.0f, 30.0f, 100.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(dynamic_cast<juce::RangedAudioParameter*>(params[i])->getParameterID(), ids[i]);
        EXPECT_EQ(params[i]->getName(100), names[i]);
        EXPECT_NEAR(host.tree().getRawParameterValue(ids[i])->load(), defaults[i], 0.01f);
    }
    // Only the first parameter, the notch count, is checked to be an integer parameter.
    EXPECT_NE(dynamic_cast<juce::AudioParameterInt*>(params[0]), nullptr);
}

struct AllPassCase
{
    const char* name;
    double rate;
    std::function<void(Disperser&)> setUp;
    // Converted to samples as 0.001 x ms x rate, so 1 ms at 48 kHz requires 48 samples of delay at
    // some probed frequency.
    double minimumDelayMs = 1.0; // the largest group delay must reach this somewhere
    // 65536 samples by default, long enough for the stages' ringing to fade before the DFT window
    // ends.
    int responseLength = 1 << 16;
};

class DisperserAllPass : public ::testing::TestWithParam<AllPassCase>
{
};

TEST_P(DisperserAllPass, FullWetAtZeroDecibelsIsFlatAndStillDisperses)
{
    const auto& c = GetParam();
    Disperser d;
    c.setUp(d);
    d.prepare(specAt(c.rate));
    const auto h = impulseOf(d, c.responseLength);

    double largestDelay = 0.0;
    // Geometric sweep from 30 Hz in steps of x1.37 up to 0.45 of the rate. At 48 kHz that gives 21
    // points, the last near 16.7 kHz.
    for (double hz = 30.0; hz < 0.45 * c.rate; hz *= 1.37)
    {
        // An all-pass keeps unity magnitude everywhere, so every probed point must stay within
        // 0.01 dB of 0 dB.
        EXPECT_NEAR(magnitudeDbAt(h, hz, c.rate), 0.0, 0.01) << hz << " Hz";
        largestDelay = std::max(largestDelay, groupDelayAt(h, hz, c.rate));
    }
    EXPECT_GT(largestDelay, 0.001 * c.minimumDelayMs * c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DisperserAllPass,
    ::testing::Values(AllPassCase{"Defaults", 48000.0, [](Disperser&) {}},
                      AllPassCase{"FortyTwoWide", 44100.0,
                                  [](Disperser& d)
                                  {
                                      d.notchesOverride = 42.0f;
                                      d.spreadOverride = 100.0f;
                                  }},
                      AllPassCase{"LowBand", 48000.0, [](Disperser& d) { likeDispBand(d, false, 400.0f); }},
                      AllPassCase{"HighBand", 48000.0, [](Disperser& d) { likeDispBand(d, true, 6000.0f); }},
                      AllPassCase{"CentreAtTheTop", 22050.0,
                                  [](Disperser& d)
                                  {
                                      // The centre lies above this rate's 11025 Hz Nyquist, so
                                      // only 0.05 ms (about 1.1 samples) of delay is demanded.
                                      d.centerOverride = 18500.0f;
                                      d.notchesOverride = 12.0f;
                                  },
                                  0.05},
                      AllPassCase{"CentreAtTheBottom", 48000.0,
                                  [](Disperser& d)
                                  {
                                      // Stages near 70 Hz ring longest, so this case uses 131072
                                      // samples of response.
                                      d.centerOverride = 70.0f;
                                      d.notchesOverride = 30.0f;
                                      d.spreadOverride = 100.0f;
                                  },
                                  1.0, 1 << 17}),
    [](const auto& info) { return std::string(info.param.name); });

// A single second-order all-pass turns the phase by exactly half a cycle at its centre: the response there is -1.
TEST(Disperser, SingleNotchSitsAtTheCentre)
{
    for (float centre : {300.0f, 1000.0f, 4000.0f})
    {
        Disperser d;
        d.notchesOverride = 1.0f;
        d.centerOverride = centre;
        d.prepare(specAt(48000.0));
        // One channel is enough because only channel 0 is measured.
        const auto h = impulseOf(d, 16384, 1);
        const auto r = responseAt(h, centre, 48000.0);
        EXPECT_NEAR(r.real(), -1.0, 1.0e-4) << centre;
        EXPECT_NEAR(r.imag(), 0.0, 1.0e-4) << centre;
    }
}

TEST(Disperser, LoneFractionalStageOfTheRangedLayoutSitsBetweenLowAndTop)
{
    constexpr double rate = 48000.0;
    Disperser d;
    d.rangeLowHz = 100.0f;
    d.rangeQ = 2.0f;
    d.notchesOverride = 0.5f;
    d.centerOverride = 8000.0f;
    d.prepare(specAt(rate));
    const auto h = impulseOf(d, 16384, 1);
    const double top = 0.49 * rate;
    // top x sqrt(100 / top) is the geometric mean of 100 Hz and 0.49 x 48000 = 23520 Hz, about
    // 1533.6 Hz. The half stage must give exactly -1 there.
    const auto r = responseAt(h, top * std::sqrt(100.0 / top), rate);
    EXPECT_NEAR(r.real(), -1.0, 1.0e-3);
    EXPECT_NEAR(r.imag(), 0.0, 1.0e-3);
}

TEST(Disperser, EnvelopeRaisesTheCentreByItsDepthInOctaves)
{
    // A signal whose envelope stays above 0.25 drives the centre up by the full depth: the output
    // then matches a disperser set to that raised centre without an envelope.
    Disperser moving, fixed;
    moving.centerOverride = 1000.0f;
    moving.envDepth = 3.5f;
    // 1000 x 2^3.5, about 11314 Hz: the centre the moving disperser should reach at full envelope
    // depth.
    fixed.centerOverride = 1000.0f * std::pow(2.0f, 3.5f);
    for (auto* d : {&moving, &fixed})
    {
        d->notchesOverride = 8.0f;
        d->prepare(specAt(48000.0));
    }

    juce::AudioBuffer<float> a(2, 24000);
    cmz::test::fillNoise(a, 1, 0.1f);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::add(a.getWritePointer(ch), 0.5f, a.getNumSamples());
    juce::AudioBuffer<float> b;
    b.makeCopyOf(a);
    cmz::test::processInPieces(moving, a, 512);
    cmz::test::processInPieces(fixed, b, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 20000; i < 24000; ++i)
            ASSERT_NEAR(a.getSample(ch, i), b.getSample(ch, i), 1.0e-4f) << i;
}

TEST(Disperser, WithoutEnvelopeTheCentreIgnoresTheLevel)
{
    // Linear and time-invariant: twice the input gives exactly twice the output, in any block size.
    Disperser a, b;
    for (auto* d : {&a, &b})
    {
        d->notchesOverride = 16.0f;
        d->prepare(specAt(48000.0));
    }
    juce::AudioBuffer<float> x(2, 3000), y;
    cmz::test::fillNoise(x, 2, 0.5f);
    y.makeCopyOf(x);
    y.applyGain(2.0f);
    // Block sizes of 7 and 512 also check that splitting a block changes nothing.
    cmz::test::processInPieces(a, x, 7);
    cmz::test::processInPieces(b, y, 512);
    // Scaling after processing must match scaling before it bit for bit, which needs exact
    // linearity and no level-dependent path.
    x.applyGain(2.0f);
    EXPECT_TRUE(bitIdentical(x, y));
}

TEST(Disperser, DryAtZeroPercentStillRunsTheStages)
{
    ParameterTreeHost host{layoutOf<Disperser>(prefix)};
    Disperser dry, wet;
    dry.bindParameters(host.tree(), prefix);
    dry.prepare(specAt(48000.0));
    wet.prepare(specAt(48000.0));
    // The bound disperser reads dry/wet 0 and output +6 dB from the tree. The unbound one stays at
    // its default dry/wet and gets +6 dB through its override.
    host.setPlainValue("dispz_dryWet", 0.0f);
    host.setPlainValue("dispz_output", 6.0f);
    wet.outputOverride = 6.0f;

    // Silence lets the parameter glides reach their targets before the exact comparison.
    juce::AudioBuffer<float> settle(2, 2048);
    settle.clear();
    dry.process(settle);
    wet.process(settle);

    // Fully dry: the input times the output gain.
    juce::AudioBuffer<float> x(2, 1024), original, w;
    cmz::test::fillNoise(x, 3, 0.5f);
    original.makeCopyOf(x);
    w.makeCopyOf(x);
    dry.process(x);
    wet.process(w);
    // +6 dB as a linear factor: 10^(6 x 0.05) = 10^0.3, about 1.9953.
    const float g = std::pow(10.0f, 6.0f * 0.05f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(x.getSample(ch, i), original.getSample(ch, i) * g);

    // Back to fully wet: once the 20 ms glide is over it matches the disperser that was wet all along,
    // because its stages kept running.
    host.setPlainValue("dispz_dryWet", 100.0f);
    juce::AudioBuffer<float> p(2, 2048), q;
    cmz::test::fillNoise(p, 4, 0.5f);
    q.makeCopyOf(p);
    dry.process(p);
    wet.process(q);
    // 960 samples is the 20 ms glide at 48 kHz, during which the mix still differs.
    EXPECT_NE(0, std::memcmp(p.getReadPointer(0), q.getReadPointer(0), sizeof(float) * 960));
    // After the glide both outputs match exactly, so the stages of the once-dry disperser held the
    // same state as the wet one.
    EXPECT_EQ(0, std::memcmp(p.getReadPointer(0) + 960, q.getReadPointer(0) + 960, sizeof(float) * (2048 - 960)));
}

TEST(Disperser, MonoBufferFollowsTheLeftLevel)
{
    Disperser mono, sameStereo, halfStereo;
    for (auto* d : {&mono, &sameStereo, &halfStereo})
    {
        d->envDepth = 2.0f;
        d->notchesOverride = 10.0f;
        d->prepare(specAt(48000.0));
    }
    juce::AudioBuffer<float> m(1, 4096), s(2, 4096), h(2, 4096);
    cmz::test::fillNoise(m, 5, 0.3f);
    s.copyFrom(0, 0, m, 0, 0, 4096);
    s.copyFrom(1, 0, m, 0, 0, 4096);
    h.copyFrom(0, 0, m, 0, 0, 4096);
    h.clear(1, 0, 4096);
    cmz::test::processInPieces(mono, m, 512);
    cmz::test::processInPieces(sameStereo, s, 512);
    cmz::test::processInPieces(halfStereo, h, 512);
    // A mono buffer must act like stereo with both channels equal to it.
    EXPECT_EQ(0, std::memcmp(m.getReadPointer(0), s.getReadPointer(0), sizeof(float) * 4096));
    // A silent right channel changes the left output, so a stereo envelope depends on the right
    // channel too.
    EXPECT_NE(0, std::memcmp(m.getReadPointer(0), h.getReadPointer(0), sizeof(float) * 4096));
}

TEST(Disperser, NonPositiveSampleRateFallsBackTo44k)
{
    // Zero and negative rates must give output bit-identical to a disperser prepared at 44100 Hz,
    // and finite.
    for (double rate : {0.0, -48000.0})
    {
        Disperser broken, reference;
        for (auto* d : {&broken, &reference})
        {
            likeDispBand(*d, true, 2000.0f);
            d->envDepth = 3.5f;
        }
        broken.prepare(specAt(rate));
        reference.prepare(specAt(44100.0));
        juce::AudioBuffer<float> a(2, 3000), b;
        cmz::test::fillNoise(a, 6, 0.5f);
        b.makeCopyOf(a);
        cmz::test::processInPieces(broken, a, 256);
        cmz::test::processInPieces(reference, b, 256);
        EXPECT_TRUE(bitIdentical(a, b)) << rate;
        EXPECT_TRUE(cmz::test::allFinite(a));
    }
}

TEST(Disperser, ChangeOfRangeQAloneIsNoticed)
{
    Disperser changed, unchanged, reference;
    for (auto* d : {&changed, &unchanged, &reference})
    {
        d->rangeLowHz = 100.0f;
        d->rangeQ = 1.0f;
        d->notchesOverride = 12.0f;
        d->centerOverride = 5000.0f;
        d->prepare(specAt(48000.0));
    }
    reference.rangeQ = 3.0f;
    // The reference gets rangeQ 3 before prepare. The changed disperser only gets it after
    // prepare.
    reference.prepare(specAt(48000.0));

    juce::AudioBuffer<float> a(2, 512), b;
    cmz::test::fillNoise(a, 7, 0.5f);
    b.makeCopyOf(a);
    changed.process(a);
    unchanged.process(b);

    changed.rangeQ = 3.0f;
    juce::AudioBuffer<float> silence(2, 48000);
    silence.clear();
    // 48000 samples is one second at 48 kHz.
    changed.process(silence); // past the 5 ms glide, and let the old ringing die away
    // Clearing the stage state leaves only the coefficients to differ, so the impulse responses
    // compare exactly.
    changed.reset();

    const auto hc = impulseOf(changed, 8192), hr = impulseOf(reference, 8192);
    EXPECT_EQ(0, std::memcmp(hc.data(), hr.data(), sizeof(float) * hc.size()));
}

TEST(Disperser, RangedStagesWithoutTopQUseRangeQButAtLeastPointTwo)
{
    Disperser low, floor;
    for (auto* d : {&low, &floor})
    {
        d->rangeLowHz = 80.0f;
        d->notchesOverride = 6.0f;
        d->centerOverride = 3000.0f;
    }
    low.rangeQ = 0.05f;
    floor.rangeQ = 0.2f;
    low.prepare(specAt(48000.0));
    floor.prepare(specAt(48000.0));
    const auto a = impulseOf(low, 4096), b = impulseOf(floor, 4096);
    // Identical responses show that rangeQ 0.05 is raised to the 0.2 floor.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), sizeof(float) * a.size()));
}

TEST(Disperser, UnboundMatchesBoundDefaults)
{
    ParameterTreeHost host{layoutOf<Disperser>(prefix)};
    Disperser bound, unbound;
    bound.bindParameters(host.tree(), prefix);
    bound.prepare(specAt(48000.0));
    unbound.prepare(specAt(48000.0));
    juce::AudioBuffer<float> a(2, 2000), b;
    cmz::test::fillNoise(a, 8, 0.5f);
    b.makeCopyOf(a);
    bound.process(a);
    unbound.process(b);
    // The unbound disperser's built-in values must equal the layout defaults bit for bit.
    EXPECT_TRUE(bitIdentical(a, b));
}

TEST(Disperser, ResetClearsTheStages)
{
    Disperser used, fresh;
    used.prepare(specAt(48000.0));
    fresh.prepare(specAt(48000.0));
    juce::AudioBuffer<float> x(2, 1000);
    cmz::test::fillNoise(x, 9, 0.5f);
    used.process(x);
    used.reset();
    // After reset the used disperser must produce the same impulse response as a fresh one.
    const auto a = impulseOf(used, 2048), b = impulseOf(fresh, 2048);
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), sizeof(float) * a.size()));
}

TEST(Disperser, ExtraChannelsAreUntouched)
{
    Disperser d;
    likeDispBand(d, false, 800.0f);
    d.prepare(specAt(48000.0));
    juce::AudioBuffer<float> x(4, 700), original;
    cmz::test::fillNoise(x, 10, 0.5f);
    original.makeCopyOf(x);
    d.process(x);
    // Prepared for two channels, the disperser must leave channels 2 and 3 byte-identical.
    for (int ch = 2; ch < 4; ++ch)
        EXPECT_EQ(0, std::memcmp(x.getReadPointer(ch), original.getReadPointer(ch), sizeof(float) * 700));
}
} // namespace WUMP_UNIT_ID
