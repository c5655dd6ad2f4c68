/*
 * Checks the EQEight equaliser: the shared contract suite, the parameter layout, and measured
 * responses of each band type against closed forms. These include the bell's gain at its centre,
 * the eighth-order Butterworth cuts, the second-order Q and the shelf ends. EqRig binds a module
 * to its own tree, switches bands on in one call and records channel 0's impulse response once
 * every glide has settled. Other tests cover pass-through cases, glide times, mono, mid/side,
 * extra channels and sample rate 0. The lane tests require a module limited to eight lanes, one
 * whose width changes every block, and one limited to four to give identical bits.
 */
#include "dsp/modules/EQEight/EQEight.h"
#include "dsp/lanes/WideLanes.h"

#include "dsp/modules/EQEight/EqStageCascade.h"
#include "dsp/ModuleContract.h"
#include "support/ParameterTreeHost.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace WUMP_UNIT_ID
{

using cmz::dsp::EQEight;
using cmz::test::bitIdentical;
using cmz::test::magnitudeDbAt;

namespace
{
// Every id is this prefix plus a name such as "band3_gain".
const juce::String prefix = "eq.";

// An equaliser bound to its own tree.
struct EqRig
{
    // prepare runs at the given rate, even 0, with at most 512 samples per block and two channels.
    explicit EqRig(double rate = 48000.0) : rate(rate)
    {
        eq.bindParameters(host.tree(), prefix);
        eq.prepare({rate, 512, 2});
    }

    // An unknown id fails the test. ASSERT_TRUE here only returns from set, so the test goes on
    // but is marked failed.
    void set(const juce::String& name, float value) { ASSERT_TRUE(host.setPlainValue(prefix + name, value)) << name; }

    // n counts from 1; this switches the band on and writes its type, frequency, gain in dB and Q.
    void band(int n, int type, float hz, float gainDb, float q)
    {
        const auto b = "band" + juce::String(n) + "_";
        set(b + "on", 1.0f);
        set(b + "type", static_cast<float>(type));
        set(b + "freq", hz);
        set(b + "gain", gainDb);
        set(b + "q", q);
    }

    // Silence first so every ramp has reached its target, then the impulse response of channel 0.
    std::vector<float> impulse(int length, int channels = 2)
    {
        // 2048 samples of silence is about 43 ms at 48 kHz, longer than the 20 ms output glide and
        // the 5 ms band glides.
        juce::AudioBuffer<float> buffer(channels, 2048);
        buffer.clear();
        eq.process(buffer);
        // setSize does not keep the old samples, so the buffer is cleared again before the impulse
        // goes in.
        buffer.setSize(channels, length);
        buffer.clear();
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample(ch, 0, 1.0f);
        eq.process(buffer);
        return {buffer.getReadPointer(0), buffer.getReadPointer(0) + length};
    }

    double rate;
    // Declared before eq, so the tree exists when the constructor binds to it.
    ParameterTreeHost host{layoutOf<EQEight>(prefix)};
    EQEight eq;
};

// The magnitude of an eighth-order Butterworth high-pass (or low-pass) after the bilinear transform
// with the corner prewarped, in dB.
double butterworth8Db(double hz, double cornerHz, double rate, bool highPass)
{
    // Tangents prewarp both frequencies, so the corner falls exactly where the bilinear transform
    // puts it.
    const double ratio = std::tan(juce::MathConstants<double>::pi * hz / rate) /
                         std::tan(juce::MathConstants<double>::pi * cornerHz / rate);
    const double x = highPass ? 1.0 / ratio : ratio;
    // For eighth order |H|² = 1 / (1 + x^16). At the corner x = 1 gives -3.01 dB; an octave below
    // a high-pass corner, x ≈ 2 gives about -48 dB.
    return -10.0 * std::log10(1.0 + std::pow(x, 16.0));
}

} // namespace

namespace
{
// Appends the same five settings EqRig::band writes, with ids such as "band2_gain".
void addBand(ChannelsApartCase& c, int n, int type, float hz, float gainDb, float q)
{
    const std::string b = "band" + std::to_string(n) + "_";
    for (const auto& [name, value] : {std::pair<const char*, float>{"on", 1.0f},
                                      {"type", static_cast<float>(type)},
                                      {"freq", hz},
                                      {"gain", gainDb},
                                      {"q", q}})
        c.settings.push_back({b + name, value});
}

// Bands at rest share one pass with both channels side by side: every type, through the glides after a change and at
// rest; then one to eleven stages at rest (odd and even counts, one pass or two).
std::vector<ChannelsApartCase> eqChannelsApart()
{
    std::vector<ChannelsApartCase> cases;
    ChannelsApartCase everyType{{}, {{"band3_gain", 4.0f}}, {}};
    addBand(everyType, 1, EQEight::lowCut48, 60.0f, 0.0f, 1.0f);
    addBand(everyType, 2, EQEight::lowShelf, 200.0f, 6.0f, 0.7f);
    addBand(everyType, 3, EQEight::peak, 700.0f, -8.0f, 2.0f);
    addBand(everyType, 4, EQEight::notch, 1200.0f, 0.0f, 3.0f);
    addBand(everyType, 5, EQEight::lowCut12, 30.0f, 0.0f, 0.7f);
    addBand(everyType, 6, EQEight::highShelf, 6000.0f, -4.0f, 0.7f);
    addBand(everyType, 7, EQEight::highCut12, 15000.0f, 0.0f, 0.8f);
    addBand(everyType, 8, EQEight::highCut48, 18000.0f, 0.0f, 1.0f);
    cases.push_back(everyType);

    // A lowCut48 counts as four stages and a bell as one. For 5, band 1 is steep (4) and band 2 a
    // bell (5). For 11, band 1 is steep, then bands 2 to 8 are bells. For 3, three bells, since
    // fewer than four stages remain.
    for (const int stages : {1, 2, 3, 5, 7, 8, 11})
    {
        ChannelsApartCase c;
        int used = 0;
        for (int b = 1; b <= 8 && used < stages; ++b)
        {
            const bool steep = stages - used >= 4 && b == 1;
            // Bells sit at 100·b Hz with gain 3 - b dB, e.g. band 2 at 200 Hz and +1 dB.
            addBand(c, b, steep ? EQEight::lowCut48 : EQEight::peak, 100.0f * b, steep ? 0.0f : 3.0f - b, 1.0f);
            used += steep ? 4 : 1;
        }
        cases.push_back(c);
    }
    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(EQEight, ModuleContract,
                         ::testing::Values(withChannelsApart(boundModuleCase<EQEight>("EQEight"), eqChannelsApart())),
                         moduleContractName);

TEST(EQEight, LayoutHoldsFortyThreeParametersInOrder)
{
    ParameterTreeHost host{layoutOf<EQEight>(prefix)};
    const auto& params = host.getParameters();
    // 43 is three global parameters plus eight bands of five.
    ASSERT_EQ(params.size(), 43);

    auto idOf = [&](int i) { return dynamic_cast<juce::RangedAudioParameter*>(params[i])->getParameterID(); };
    EXPECT_EQ(idOf(0), "eq.mode");
    EXPECT_EQ(idOf(1), "eq.outGain");
    EXPECT_EQ(idOf(2), "eq.adaptiveQ");
    EXPECT_EQ(idOf(3), "eq.band1_on");
    // Band 4 starts at index 3 + 3 × 5 = 18, so its gain is at 21; band 8's Q is at 3 + 7 × 5 + 4
    // = 42.
    EXPECT_EQ(idOf(21), "eq.band4_gain");
    EXPECT_EQ(idOf(42), "eq.band8_q");
    EXPECT_EQ(params[21]->getName(100), "Band 4 Gain");
    EXPECT_EQ(params[1]->getName(100), "Output Gain");

    auto& tree = host.tree();
    // Adaptive Q is on by default; every band starts switched off.
    EXPECT_EQ(tree.getRawParameterValue("eq.adaptiveQ")->load(), 1.0f);
    const int types[] = {0, 2, 3, 3, 3, 3, 5, 6};
    const float freqs[] = {80, 160, 300, 600, 1500, 3500, 8000, 16000};
    const float qs[] = {0.7071f, 0.7071f, 1, 1, 1, 1, 0.7071f, 0.7071f};
    for (int b = 0; b < 8; ++b)
    {
        const auto name = "eq.band" + juce::String(b + 1) + "_";
        EXPECT_EQ(tree.getRawParameterValue(name + "on")->load(), 0.0f);
        EXPECT_EQ(tree.getRawParameterValue(name + "type")->load(), static_cast<float>(types[b]));
        EXPECT_NEAR(tree.getRawParameterValue(name + "freq")->load(), freqs[b], 0.01f);
        EXPECT_EQ(tree.getRawParameterValue(name + "gain")->load(), 0.0f);
        EXPECT_NEAR(tree.getRawParameterValue(name + "q")->load(), qs[b], 0.001f);
    }
}

TEST(EQEight, AllBandsOffPassesTheInput)
{
    for (int mode : {0, 1})
    {
        EqRig rig;
        rig.set("mode", static_cast<float>(mode));
        juce::AudioBuffer<float> buffer(2, 1000), original;
        cmz::test::fillNoise(buffer, 1, 0.5f);
        original.makeCopyOf(buffer);
        rig.eq.process(buffer);
        // In stereo mode the input comes back bit for bit. In mode 1 (mid/side) it comes back
        // within 1e-6, allowing for rounding through the mid/side steps.
        if (mode == 0)
        {
            EXPECT_TRUE(bitIdentical(buffer, original));
        }
        else
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_NEAR(buffer.getSample(ch, i), original.getSample(ch, i), 1.0e-6f);
        }
    }
}

// Shelves and bells at exactly 0 dB pass the signal unchanged, in stereo and in mono; once their gain moves, they
// start from rest and give the filter's sound (against a rig that had the gain from the start, after the glide
// and the start from rest have settled).
TEST(EQEight, ZeroDecibelShelvesAndBellsPassTheInputAndStartFromRestWhenMoved)
{
    // Runs with two channels, then with one.
    for (const int channels : {2, 1})
    {
        EqRig rig, reference;
        for (EqRig* r : {&rig, &reference})
        {
            r->band(2, EQEight::lowShelf, 150.0f, 0.0f, 0.7071f);
            r->band(4, EQEight::peak, 900.0f, 0.0f, 1.0f);
            r->band(7, EQEight::highShelf, 6000.0f, 0.0f, 0.7071f);
        }
        // Only the reference has band 4 at +6 dB from the start.
        reference.band(4, EQEight::peak, 900.0f, 6.0f, 1.0f);

        juce::AudioBuffer<float> buffer(channels, 512), original;
        cmz::test::fillNoise(buffer, 3, 0.5f);
        original.makeCopyOf(buffer);
        // With every band at 0 dB the first block must come through exactly.
        rig.eq.process(buffer);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ(buffer.getSample(ch, i), original.getSample(ch, i)) << ch << " " << i;

        rig.band(4, EQEight::peak, 900.0f, 6.0f, 1.0f);
        juce::AudioBuffer<float> moved(channels, 4800), settled(channels, 4800);
        // Twenty blocks of 4800 samples are two seconds at 48 kHz. Each block gets fresh noise,
        // copied to both rigs, and only the last is compared.
        for (int block = 0; block < 20; ++block)
        {
            cmz::test::fillNoise(moved, 10 + block, 0.5f);
            settled.makeCopyOf(moved);
            rig.eq.process(moved);
            reference.eq.process(settled);
        }
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < moved.getNumSamples(); ++i)
                ASSERT_NEAR(moved.getSample(ch, i), settled.getSample(ch, i), 1.0e-5f) << ch << " " << i;
    }
}

struct PeakCase
{
    double rate;
    float hz;
    float gainDb;
    float q;
    bool adaptive;
};

class EQEightPeak : public ::testing::TestWithParam<PeakCase>
{
};

// The centre must sit within 0.002 dB of the set gain, with adaptive Q on or off. Sixteen times
// the centre frequency must be back within 0.1 dB of flat.
TEST_P(EQEightPeak, GivesExactlyItsGainAtItsFrequency)
{
    const auto c = GetParam();
    EqRig rig(c.rate);
    rig.set("adaptiveQ", c.adaptive ? 1.0f : 0.0f);
    rig.band(3, EQEight::peak, c.hz, c.gainDb, c.q);
    // 32768 samples gives a response long enough to measure a Q of 8.
    const auto h = rig.impulse(32768);
    EXPECT_NEAR(magnitudeDbAt(h, c.hz, c.rate), c.gainDb, 0.002);
    EXPECT_NEAR(magnitudeDbAt(h, c.hz * 16.0, c.rate), 0.0, 0.1) << "far above the bell";
}

INSTANTIATE_TEST_SUITE_P(Cases, EQEightPeak,
                         ::testing::Values(PeakCase{48000.0, 1000.0f, 6.0f, 1.0f, true},
                                           PeakCase{48000.0, 1000.0f, -15.0f, 1.0f, true},
                                           PeakCase{44100.0, 250.0f, 15.0f, 2.5f, false},
                                           PeakCase{96000.0, 3500.0f, -7.5f, 0.7f, true},
                                           PeakCase{48000.0, 1200.0f, 3.25f, 8.0f, false}));

struct SteepCase
{
    int type;
    float cornerHz;
    float q;
};

class EQEightSteep : public ::testing::TestWithParam<SteepCase>
{
};

TEST_P(EQEightSteep, FortyEightDecibelTypesAreEighthOrderButterworth)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0;
    // lowCut48 is compared as a high-pass, highCut48 as a low-pass.
    const bool highPass = c.type == EQEight::lowCut48;
    EqRig rig(rate);
    rig.band(5, c.type, c.cornerHz, 9.0f, c.q); // gain and Q are not used by these types
    const auto h = rig.impulse(16384);
    for (double ratio : {0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0})
    {
        const double hz = c.cornerHz * ratio;
        const double expected = butterworth8Db(hz, c.cornerHz, rate, highPass);
        // Points more than 90 dB down are skipped. A 200 Hz cut at a quarter of its corner, x ≈ 4,
        // would be about -96 dB.
        if (expected < -90.0)
            continue;
        EXPECT_NEAR(magnitudeDbAt(h, hz, rate), expected, 0.01) << hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EQEightSteep,
                         ::testing::Values(SteepCase{EQEight::lowCut48, 200.0f, 0.7071f},
                                           SteepCase{EQEight::lowCut48, 1000.0f, 6.0f},
                                           SteepCase{EQEight::highCut48, 2000.0f, 0.3f},
                                           SteepCase{EQEight::highCut48, 8000.0f, 12.0f}));

TEST(EQEight, TwelveDecibelTypesUseTheirQWithoutWidening)
{
    // A second-order high-pass (low-pass) has the gain Q at its corner.
    for (int type : {EQEight::lowCut12, EQEight::highCut12})
    {
        EqRig rig;
        rig.band(1, type, 500.0f, -15.0f, 2.0f);
        const auto h = rig.impulse(16384);
        // A gain of -15 dB would widen the band if adaptive Q applied, and it is on by default;
        // instead the corner shows exactly 20·log10(2) ≈ 6.02 dB for Q 2.
        EXPECT_NEAR(magnitudeDbAt(h, 500.0, 48000.0), 20.0 * std::log10(2.0), 0.002) << type;
    }
}

TEST(EQEight, AdaptiveQWidensBoostsAndCutsBySqrtTwoAtFifteenDecibels)
{
    // Adaptive Q at -15 dB behaves like Q x sqrt(2) without it (1.414 is as close as the parameter gets).
    EqRig adaptive, explicitQ, plain;
    adaptive.set("adaptiveQ", 1.0f);
    explicitQ.set("adaptiveQ", 0.0f);
    plain.set("adaptiveQ", 0.0f);
    adaptive.band(2, EQEight::peak, 1000.0f, -15.0f, 1.0f);
    explicitQ.band(2, EQEight::peak, 1000.0f, -15.0f, 1.414f);
    plain.band(2, EQEight::peak, 1000.0f, -15.0f, 1.0f);

    const auto ha = adaptive.impulse(16384), he = explicitQ.impulse(16384), hp = plain.impulse(16384);
    for (double hz : {600.0, 800.0, 1300.0, 1800.0})
    {
        EXPECT_NEAR(magnitudeDbAt(ha, hz, 48000.0), magnitudeDbAt(he, hz, 48000.0), 0.01) << hz;
        // At -15 dB, a wider cut stays higher away from the centre, so adaptive must be more than
        // 0.5 dB above plain at every probe.
        EXPECT_GT(magnitudeDbAt(ha, hz, 48000.0) - magnitudeDbAt(hp, hz, 48000.0), 0.5) << hz;
    }
}

TEST(EQEight, AdaptiveQLeavesZeroGainShelvesAndNotchesAlone)
{
    struct Case
    {
        int type;
        float gainDb;
    };
    // A 0 dB bell, a notch, a 12 dB cut and a 0 dB high shelf must give the same bits with
    // adaptive Q on or off.
    for (auto c : {Case{EQEight::peak, 0.0f}, Case{EQEight::notch, 15.0f}, Case{EQEight::lowCut12, 15.0f},
                   Case{EQEight::highShelf, 0.0f}})
    {
        EqRig on, off;
        on.set("adaptiveQ", 1.0f);
        off.set("adaptiveQ", 0.0f);
        on.band(4, c.type, 900.0f, c.gainDb, 3.0f);
        off.band(4, c.type, 900.0f, c.gainDb, 3.0f);
        juce::AudioBuffer<float> a(2, 3000), b;
        cmz::test::fillNoise(a, 2, 0.5f);
        b.makeCopyOf(a);
        on.eq.process(a);
        off.eq.process(b);
        EXPECT_TRUE(bitIdentical(a, b)) << c.type;
    }
}

TEST(EQEight, ShelvesReachTheirGainAtTheExtremes)
{
    EqRig low, high;
    low.band(2, EQEight::lowShelf, 300.0f, 9.0f, 0.7071f);
    high.band(7, EQEight::highShelf, 3000.0f, -6.0f, 0.7071f);
    const auto hl = low.impulse(16384), hh = high.impulse(16384);
    // The low shelf holds +9 dB at 0 Hz and is flat at 20 kHz. The high shelf holds -6 dB at 24
    // kHz (Nyquist at 48 kHz) and is flat at 0 Hz.
    EXPECT_NEAR(magnitudeDbAt(hl, 0.0, 48000.0), 9.0, 0.002);
    EXPECT_NEAR(magnitudeDbAt(hl, 20000.0, 48000.0), 0.0, 0.01);
    EXPECT_NEAR(magnitudeDbAt(hh, 24000.0, 48000.0), -6.0, 0.002);
    EXPECT_NEAR(magnitudeDbAt(hh, 0.0, 48000.0), 0.0, 0.002);
}

TEST(EQEight, NotchRemovesItsFrequency)
{
    EqRig rig;
    rig.band(6, EQEight::notch, 2000.0f, 0.0f, 2.0f);
    const auto h = rig.impulse(16384);
    EXPECT_LT(magnitudeDbAt(h, 2000.0, 48000.0), -80.0);
    EXPECT_NEAR(magnitudeDbAt(h, 100.0, 48000.0), 0.0, 0.01);
}

TEST(EQEight, BandFrequencyAboveTheTopIsHeldAtPointFortyNineOfTheRate)
{
    // At 32 kHz, 20 kHz is above Nyquist, and 0.49 × 32000 = 15680 Hz. The two rigs must match bit
    // for bit with finite output.
    constexpr double rate = 32000.0;
    EqRig high(rate), atTop(rate);
    high.band(1, EQEight::peak, 20000.0f, 6.0f, 1.0f);
    atTop.band(1, EQEight::peak, 0.49f * 32000.0f, 6.0f, 1.0f);
    juce::AudioBuffer<float> a(2, 2000), b;
    cmz::test::fillNoise(a, 3, 0.5f);
    b.makeCopyOf(a);
    high.eq.process(a);
    atTop.eq.process(b);
    EXPECT_TRUE(bitIdentical(a, b));
    EXPECT_TRUE(cmz::test::allFinite(a));
}

TEST(EQEight, OutputGainGlidesOverTwentyMilliseconds)
{
    EqRig rig;
    juce::AudioBuffer<float> buffer(2, 2000);
    rig.set("outGain", 12.0f);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 1.0f, buffer.getNumSamples());
    rig.eq.process(buffer);

    // 10^(12 × 0.05) = 10^0.6 ≈ 3.981.
    const float target = std::pow(10.0f, 12.0f * 0.05f);
    constexpr int steps = 960; // 20 ms at 48 kHz
    for (int ch = 0; ch < 2; ++ch)
    {
        // A constant input of 1 exposes the gain. Halfway through the 960 steps (sample 479) it
        // must be the midpoint of the linear gains, about 2.49, so the gain ramps linearly.
        EXPECT_NEAR(buffer.getSample(ch, steps / 2 - 1), 1.0f + (target - 1.0f) * 0.5f, 1.0e-4f);
        EXPECT_LT(buffer.getSample(ch, steps - 2), target);
        // Sample 958 is still below the target and sample 959 is exactly on it.
        EXPECT_FLOAT_EQ(buffer.getSample(ch, steps - 1), target);
        EXPECT_FLOAT_EQ(buffer.getSample(ch, 1999), target);
    }
}

TEST(EQEight, BandChangesGlideOverFiveMilliseconds)
{
    // After a gain change the first 240 samples (5 ms at 48 kHz) differ from a settled filter, the rest match.
    EqRig moved, settled;
    // Both rigs have band 3 on, so both run the same filter structure through the silence; only
    // the gain differs.
    moved.band(3, EQEight::peak, 1000.0f, 0.0f, 1.0f);
    settled.band(3, EQEight::peak, 1000.0f, 12.0f, 1.0f);
    juce::AudioBuffer<float> silence(2, 1024);
    silence.clear();
    moved.eq.process(silence);
    settled.eq.process(silence);

    moved.set("band3_gain", 12.0f);
    juce::AudioBuffer<float> impulseA(2, 240), impulseB(2, 240);
    impulseA.clear();
    impulseB.clear();
    // With silence in, the filter state stays at rest while the gain glides to 12 dB. After 240
    // samples both rigs have the same settings and zero state.
    moved.eq.process(impulseA); // silence through the ramp
    settled.eq.process(impulseB);
    EXPECT_TRUE(moved.eq.getLatencySamples() == 0);

    juce::AudioBuffer<float> a(2, 1024), b;
    cmz::test::fillNoise(a, 4, 0.5f);
    b.makeCopyOf(a);
    moved.eq.process(a);
    settled.eq.process(b);
    EXPECT_TRUE(bitIdentical(a, b));
}

TEST(EQEight, MonoBufferUsesTheLeftBankAlone)
{
    // The same settings give channel 0 of a stereo buffer exactly what a mono buffer gets.
    EqRig mono, stereo;
    for (auto* rig : {&mono, &stereo})
    {
        rig->set("outGain", -4.0f);
        rig->band(1, EQEight::lowCut48, 120.0f, 0.0f, 1.0f);
        rig->band(4, EQEight::peak, 2000.0f, 5.0f, 2.0f);
        rig->band(7, EQEight::highShelf, 9000.0f, -3.0f, 0.7f);
    }
    juce::AudioBuffer<float> m(1, 1500), s(2, 1500);
    cmz::test::fillNoise(m, 5, 0.5f);
    s.copyFrom(0, 0, m, 0, 0, 1500);
    s.copyFrom(1, 0, m, 0, 0, 1500);
    // Channel 1 gets a different signal (scaled by -0.5), so a match on channel 0 shows the left
    // path ignores the right.
    s.applyGain(1, 0, 1500, -0.5f);
    mono.eq.process(m);
    stereo.eq.process(s);
    EXPECT_EQ(0, std::memcmp(m.getReadPointer(0), s.getReadPointer(0), sizeof(float) * 1500));
}

TEST(EQEight, MidSideMatchesStereoForEqualBanks)
{
    // Both banks carry the same settings, so mid/side differs from stereo only by rounding.
    EqRig ms, st;
    ms.set("mode", 1.0f);
    for (auto* rig : {&ms, &st})
    {
        rig->band(2, EQEight::lowShelf, 200.0f, 6.0f, 0.7f);
        rig->band(5, EQEight::peak, 1500.0f, -9.0f, 1.5f);
    }
    juce::AudioBuffer<float> a(2, 4000), b;
    cmz::test::fillNoise(a, 6, 0.5f);
    b.makeCopyOf(a);
    ms.eq.process(a);
    st.eq.process(b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4000; ++i)
            ASSERT_NEAR(a.getSample(ch, i), b.getSample(ch, i), 1.0e-5f);
}

TEST(EQEight, ExtraChannelsAreUntouched)
{
    EqRig rig;
    rig.set("outGain", 6.0f);
    rig.band(3, EQEight::peak, 700.0f, 8.0f, 1.0f);
    juce::AudioBuffer<float> buffer(3, 700), original;
    cmz::test::fillNoise(buffer, 7, 0.5f);
    original.makeCopyOf(buffer);
    rig.eq.process(buffer);
    // Channel 2 must come back byte for byte despite the gain and the bell.
    EXPECT_EQ(0, std::memcmp(buffer.getReadPointer(2), original.getReadPointer(2), sizeof(float) * 700));
}

TEST(EQEight, SampleRateZeroBehavesAs44k)
{
    // A rig prepared at rate 0 must give the same bits as one at 44.1 kHz.
    EqRig zero(0.0), reference(44100.0);
    for (auto* rig : {&zero, &reference})
        rig->band(3, EQEight::peak, 5000.0f, 6.0f, 1.0f);
    juce::AudioBuffer<float> a(2, 1000), b;
    cmz::test::fillNoise(a, 8, 0.5f);
    b.makeCopyOf(a);
    zero.eq.process(a);
    reference.eq.process(b);
    EXPECT_TRUE(bitIdentical(a, b));
}

TEST(EQEight, UnboundModuleIsUnityPassThrough)
{
    // Never bound to a tree, this instance must return its input bit for bit.
    EQEight eq;
    eq.prepare({48000.0, 512, 2});
    juce::AudioBuffer<float> buffer(2, 600), original;
    cmz::test::fillNoise(buffer, 9, 0.5f);
    original.makeCopyOf(buffer);
    eq.process(buffer);
    EXPECT_TRUE(bitIdentical(buffer, original));
}

// Where the processor has eight lanes, the stages at rest run four to a register; kept to
// four lanes they run two to a register. Every width gives the same numbers for every run length (odd and even,
// one pass or two), in blocks of every kind of length, through a glide, in M/S, and with broken input.
class EQEightLanes : public ::testing::TestWithParam<int>
{
};

TEST_P(EQEightLanes, GiveTheNumbersOfFourLanes)
{
    const int lanes = GetParam();
    // An eight-lane run is skipped where wideLanesAvailable says that form is missing.
    if (lanes == 8 && !cmz::dsp::wideLanesAvailable())
        GTEST_SKIP() << "no eight-lane form on this processor";

    const struct
    {
        int steep, bells; // steep bands first (four stages each), then bells
        bool midSide;
    } cases[] = {{0, 1, false}, {0, 2, false}, {0, 3, true},  {1, 0, false}, {1, 1, false},
                 {1, 2, false}, {1, 3, false}, {2, 0, true},  {2, 1, false}, {2, 2, false},
                 {3, 0, false}, {3, 1, false}, {4, 0, false}, {4, 3, false}, {8, 0, false}};
    for (const auto& c : cases)
    {
        EqRig four, wide;
        four.eq.limitLanes(4);
        wide.eq.limitLanes(lanes);
        for (auto* rig : {&four, &wide})
        {
            rig->set("mode", c.midSide ? 1.0f : 0.0f);
            for (int b = 1; b <= c.steep + c.bells; ++b)
            {
                const bool steep = b <= c.steep;
                // Odd steep bands are lowCut48 at 40 + 2000 = 2040 Hz, even ones highCut48 at 40
                // Hz. Among the bells, every third band number is a high shelf and the rest are
                // peaks, at 150·b Hz with gain 5 - b dB.
                const int type = steep ? (b % 2 == 0 ? EQEight::highCut48 : EQEight::lowCut48)
                                       : (b % 3 == 0 ? EQEight::highShelf : EQEight::peak);
                rig->band(b, type, steep ? 40.0f + 2000.0f * (b % 2) : 150.0f * b, steep ? 0.0f : 5.0f - b, 1.1f);
            }
        }
        juce::AudioBuffer<float> input(2, 2400);
        cmz::test::fillNoise(input, 5, 0.5f);
        const float broken[] = {1.0e30f, -0.0f, std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
        // Only the one-steep, two-bell case gets broken samples. At 2000, 2050, 2100 and 2150,
        // alternating channel 0 and 1, it writes 1e30, -0, infinity and NaN.
        if (c.steep == 1 && c.bells == 2)
            for (int i = 0; i < 4; ++i)
                input.setSample(i % 2, 2000 + 50 * i, broken[i]);
        juce::AudioBuffer<float> a(input), b(input);
        // The lengths repeat as 512, 64, 37, 1, 3, 2, 100 until 2400 samples are used; the last
        // piece is cut short to fit.
        const int lengths[] = {512, 64, 37, 1, 3, 2, 100};
        int start = 0;
        for (int k = 0; start < input.getNumSamples(); ++k)
        {
            const int n = std::min(lengths[k % 7], input.getNumSamples() - start);
            // Before piece 5, which starts at sample 617, both rigs set the first band after the
            // steep ones to -3 dB. With eight steep bands the index caps at 8, which is a steep
            // band.
            if (k == 5)
                for (auto* rig : {&four, &wide})
                    rig->set("band" + juce::String(std::min(c.steep + 1, 8)) + "_gain", -3.0f);
            // These buffers refer to a's and b's own samples from `start`, so processing them
            // writes into a and b.
            juce::AudioBuffer<float> viewA(a.getArrayOfWritePointers(), 2, start, n);
            juce::AudioBuffer<float> viewB(b.getArrayOfWritePointers(), 2, start, n);
            four.eq.process(viewA);
            wide.eq.process(viewB);
            start += n;
        }
        EXPECT_TRUE(bitIdentical(a, b)) << c.steep << " steep, " << c.bells << " bells";
    }
}

// Only width 8 runs against the four-lane reference.
INSTANTIATE_TEST_SUITE_P(EQEight, EQEightLanes, ::testing::Values(8));

// Blocks that read the same settings as the one before reuse its plan. A rig that switches its lane width every
// block (the same numbers, but never the same plan twice) works every plan out afresh: both give the same output
// through changes of gain, band, type, mode and output gain, through the glides they start, and through a mono
// block and a reset between steady stereo blocks.
TEST(EQEight, RepeatedSettingsGiveTheNumbersOfAFreshPlan)
{
    if (!cmz::dsp::wideLanesAvailable())
        GTEST_SKIP() << "one lane width only on this processor";

    EqRig reused, fresh;
    for (auto* rig : {&reused, &fresh})
    {
        rig->band(1, EQEight::lowCut48, 40.0f, 0.0f, 0.7071f);
        rig->band(3, EQEight::peak, 700.0f, 4.0f, 1.2f);
        rig->band(5, EQEight::peak, 2500.0f, 0.0f, 1.0f);
        rig->band(7, EQEight::highShelf, 7000.0f, -3.0f, 0.7071f);
    }
    // Block numbers paired with the setting both rigs change before that block.
    const std::pair<int, std::pair<const char*, float>> changes[] = {
        {10, {"band3_gain", -6.0f}}, {20, {"band7_on", 0.0f}},    {30, {"band3_type", 4.0f}},
        {40, {"mode", 1.0f}},        {50, {"outGain", 2.5f}},     {60, {"band5_gain", 3.0f}},
        {70, {"adaptiveQ", 0.0f}},   {75, {"band1_freq", 90.0f}},
    };
    juce::AudioBuffer<float> a(2, 64), b(2, 64);
    for (int block = 0; block < 110; ++block)
    {
        for (const auto& [when, change] : changes)
            if (when == block)
                for (auto* rig : {&reused, &fresh})
                    rig->set(change.first, change.second);
        // Both rigs reset at block 100; block 95 is mono.
        if (block == 100)
            for (auto* rig : {&reused, &fresh})
                rig->eq.reset();
        // Alternating 8 and 4 lanes every block means fresh never sees the same plan twice in a
        // row.
        fresh.eq.limitLanes(block % 2 == 0 ? 8 : 4);
        const int channels = block == 95 ? 1 : 2;
        a.setSize(channels, 64);
        b.setSize(channels, 64);
        cmz::test::fillNoise(a, 100 + block, 0.5f);
        b.makeCopyOf(a);
        reused.eq.process(a);
        fresh.eq.process(b);
        // ASSERT stops at the first block that differs, and the message names it.
        ASSERT_TRUE(bitIdentical(a, b)) << "block " << block;
    }
}
} // namespace WUMP_UNIT_ID
