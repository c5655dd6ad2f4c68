/*
 * Checks FreqShift by setting its public fields, calling prepare and process, and judging the
 * output either by single-frequency amplitudes or by bit-for-bit comparison with a second module.
 * Sine tests measure where a tone lands, how much of the mirror sideband and the carrier remain,
 * and what passes unshifted below the crossover; an impulse test reads the zero-shift magnitude
 * through an FFT. Most edge-case tests give one module an odd input (NaN, infinity, zero rate,
 * tiny crossover change, empty buffer) and another module its expected equivalent, then require
 * identical output. Settings are written after prepare, and between process calls where a change
 * is under test. The last suite runs the shared module contract twice: once idle, and once
 * shifting with settings steered block by block.
 */
#include "dsp/modules/FreqShift/FreqShift.h"

#include "dsp/ModuleContract.h"
#include "support/SignalMeasure.h"
#include "support/ProcessInPieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

namespace WUMP_UNIT_ID
{

namespace
{
using cmz::dsp::FreqShift;

constexpr double pi = 3.14159265358979323846;

// Builds the ProcessSpec every test prepares with; block size and channel count default to 512 and
// 2, and ExtraChannelsAreNotTouched asks for 3 channels.
juce::dsp::ProcessSpec specAt(double rate, int block = 512, int channels = 2)
{
    return {rate, static_cast<juce::uint32>(block), static_cast<juce::uint32>(channels)};
}

// Amplitude of one frequency over [start, start + count), exact for whole numbers of cycles.
double amplitudeAt(const float* data, int start, int count, double freq, double rate)
{
    // Correlates the slice with a unit complex exponential at freq, which is one DFT bin. A sine
    // of peak A over whole cycles sums to magnitude A × count / 2, so the 2 / count scaling
    // returns A. With count 4800 at 48 kHz, bins fall every 10 Hz and 1000 Hz spans exactly 100
    // cycles, so other tones on that grid add nothing.
    std::complex<double> sum{0.0, 0.0};
    for (int i = 0; i < count; ++i)
        sum += static_cast<double>(data[start + i]) * std::polar(1.0, -2.0 * pi * freq * i / rate);
    return 2.0 * std::abs(sum) / count;
}

void useShift(FreqShift& fs, float hz, float crossover = 250.0f)
{
    // Moves the knob out of the 63.5 to 64.49 dead zone so that process does not bypass. With
    // useShiftHz set, shiftHz alone sets the shift; the NaN case relies on this when it compares a
    // module at knob 20 with one at knob 100.
    fs.shiftControl = hz >= 0.0f ? 100.0f : 20.0f;
    fs.useShiftHz = true;
    fs.shiftHz = hz;
    fs.crossoverHz = crossover;
}
} // namespace

// One sideband run: the requested shift, where the 1 kHz tone should land, and the mirror
// frequency that must stay empty.
struct SidebandCase
{
    float shiftHz;
    double expectedHz;
    double mirrorHz;
};

class FreqShiftSideband : public ::testing::TestWithParam<SidebandCase>
{
};

TEST_P(FreqShiftSideband, MovesOneKilohertzSineAndSuppressesTheOtherSideband)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0;
    FreqShift fs;
    fs.prepare(specAt(rate));
    useShift(fs, c.shiftHz);

    // Half a second of stereo sine, processed in 512-sample pieces so the module sees many
    // consecutive calls.
    juce::AudioBuffer<float> buffer(2, 24000);
    cmz::test::fillSine(buffer, 1000.0, rate, 0.5f);
    cmz::test::processInPieces(fs, buffer, 512);

    // Whole cycles of every frequency of interest in 4800 samples (10 Hz resolution), after 0.4 s to settle.
    const int start = 19200, count = 4800;
    // The shifted tone is expected to lose 0.001 dB per hertz of upward shift. For example, +100
    // Hz gives -0.1 dB (a gain of about 0.9886), and -300 Hz gives +0.3 dB.
    const double expectedGain = std::pow(10.0, -0.001 * c.shiftHz / 20.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* out = buffer.getReadPointer(ch);
        // The level must match within 1e-4 of the input amplitude. The mirror must sit below 1e-5
        // of it, which is -100 dB, and the original 1 kHz must sit below 1e-4 of it.
        EXPECT_NEAR(amplitudeAt(out, start, count, c.expectedHz, rate), 0.5 * expectedGain, 0.5 * 1e-4);
        EXPECT_LT(amplitudeAt(out, start, count, c.mirrorHz, rate), 0.5 * 1e-5) << "other sideband";
        EXPECT_LT(amplitudeAt(out, start, count, 1000.0, rate), 0.5 * 1e-4) << "carrier left over";
    }
}

// Shifts of both signs and sizes; the 500 Hz case puts the mirror at 500 Hz, one shift below the
// input.
INSTANTIATE_TEST_SUITE_P(Shifts, FreqShiftSideband,
                         ::testing::Values(SidebandCase{100.0f, 1100.0, 900.0}, SidebandCase{-100.0f, 900.0, 1100.0},
                                           SidebandCase{500.0f, 1500.0, 500.0}, SidebandCase{-300.0f, 700.0, 1300.0}));

TEST(FreqShift, BelowTheCrossoverPassesUnshifted)
{
    constexpr double rate = 48000.0;
    FreqShift fs;
    fs.prepare(specAt(rate));
    // Crossover at 1 kHz with a +100 Hz shift. The 100 Hz tone lies below the crossover, so it
    // must keep its 0.5 amplitude within 0.2% and leave under 1e-3 of it at 200 Hz, where a
    // shifted copy would land.
    useShift(fs, 100.0f, 1000.0f);

    juce::AudioBuffer<float> buffer(1, 24000);
    cmz::test::fillSine(buffer, 100.0, rate, 0.5f);
    cmz::test::processInPieces(fs, buffer, 512);

    const float* out = buffer.getReadPointer(0);
    EXPECT_NEAR(amplitudeAt(out, 19200, 4800, 100.0, rate), 0.5, 0.5 * 2e-3);
    EXPECT_LT(amplitudeAt(out, 19200, 4800, 200.0, rate), 0.5 * 1e-3);
}

TEST(FreqShift, KnobDeadZoneLeavesBufferAndStateUntouched)
{
    // Knob values the module must treat as bypass: the 63.5 to 64.49 band around 64, a negative
    // value and NaN. The next test shows that 63.49 and 64.5 already process.
    for (float knob : {64.0f, 63.5f, 64.49f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        FreqShift fs;
        fs.prepare(specAt(48000.0));
        fs.shiftControl = knob;
        juce::AudioBuffer<float> buffer(2, 256), original(2, 256);
        cmz::test::fillNoise(buffer, 3, 1.0f);
        original.makeCopyOf(buffer);
        // In bypass the buffer must come back bit for bit, not merely close.
        fs.process(buffer);
        EXPECT_TRUE(cmz::test::bitIdentical(buffer, original)) << knob;

        // No state moved: it now behaves exactly like a fresh module.
        FreqShift fresh;
        fresh.prepare(specAt(48000.0));
        useShift(fs, 200.0f);
        useShift(fresh, 200.0f);
        juce::AudioBuffer<float> a(2, 512), b(2, 512);
        cmz::test::fillNoise(a, 4, 1.0f);
        b.makeCopyOf(a);
        fs.process(a);
        fresh.process(b);
        EXPECT_TRUE(cmz::test::bitIdentical(a, b)) << knob;
    }
}

TEST(FreqShift, KnobJustOutsideTheDeadZoneProcesses)
{
    // Only the knob is set here, so a changed buffer shows that these values lie outside the dead
    // zone.
    for (float knob : {64.5f, 63.49f})
    {
        FreqShift fs;
        fs.prepare(specAt(48000.0));
        fs.shiftControl = knob;
        fs.crossoverHz = 250.0f;
        juce::AudioBuffer<float> buffer(2, 256), original(2, 256);
        cmz::test::fillNoise(buffer, 5, 1.0f);
        original.makeCopyOf(buffer);
        fs.process(buffer);
        EXPECT_FALSE(cmz::test::bitIdentical(buffer, original)) << knob;
    }
}

TEST(FreqShift, KnobMapsCubicallyToPlusMinusOneKilohertz)
{
    // Knob 127 is +1000 Hz: a 2 kHz sine comes out at 3 kHz, 1 dB down.
    constexpr double rate = 48000.0;
    FreqShift fs;
    fs.prepare(specAt(rate));
    // Knob 127 maps to +1000 Hz. 10^-0.05 is the -1 dB amplitude factor, which matches the 0.001
    // dB-per-hertz loss in the sideband test.
    fs.shiftControl = 127.0f;
    fs.crossoverHz = 250.0f;
    juce::AudioBuffer<float> buffer(1, 24000);
    cmz::test::fillSine(buffer, 2000.0, rate, 0.5f);
    cmz::test::processInPieces(fs, buffer, 512);
    EXPECT_NEAR(amplitudeAt(buffer.getReadPointer(0), 19200, 4800, 3000.0, rate), 0.5 * std::pow(10.0, -0.05),
                0.5 * 1e-3);
}

TEST(FreqShift, ZeroShiftIsAllPassAtUnitGain)
{
    constexpr double rate = 48000.0;
    // 2^15 samples, so the impulse response fits the order-15 FFT and bins fall every 48000 /
    // 32768 Hz, about 1.46 Hz apart.
    constexpr int n = 1 << 15;
    FreqShift fs;
    fs.prepare(specAt(rate));
    useShift(fs, 0.0f);
    juce::AudioBuffer<float> buffer(1, n);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    fs.process(buffer);

    juce::dsp::FFT fft(15);
    // performFrequencyOnlyForwardTransform needs a buffer twice the FFT size and leaves magnitudes
    // in the first half. Because the input is a unit impulse, each magnitude is the module's gain
    // at that bin.
    std::vector<float> data(2 * n, 0.0f);
    std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, data.begin());
    fft.performFrequencyOnlyForwardTransform(data.data());
    for (int bin = 1; bin < n / 2; ++bin)
    {
        const double hz = bin * rate / n;
        // Only 100 Hz to 20 kHz must be flat within 0.05 dB; bins outside that range are not
        // checked.
        if (hz < 100.0 || hz > 20000.0)
            continue;
        ASSERT_NEAR(juce::Decibels::gainToDecibels(data[(size_t)bin]), 0.0, 0.05) << hz << " Hz";
    }
}

TEST(FreqShift, NotANumberShiftCountsAsZeroAndHugeShiftsAreClamped)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float given;
        float equivalent;
    };
    // NaN must act as no shift. Finite or infinite shifts beyond half the 48 kHz rate must act as
    // ±24000 Hz, and every output sample must stay finite.
    for (auto c : {Case{nan, 0.0f}, Case{1.0e9f, 24000.0f}, Case{-inf, -24000.0f}, Case{inf, 24000.0f}})
    {
        FreqShift a, b;
        a.prepare(specAt(48000.0));
        b.prepare(specAt(48000.0));
        useShift(a, c.given);
        useShift(b, c.equivalent);
        juce::AudioBuffer<float> x(2, 2048), y(2, 2048);
        cmz::test::fillNoise(x, 6, 1.0f);
        y.makeCopyOf(x);
        cmz::test::processInPieces(a, x, 512);
        cmz::test::processInPieces(b, y, 512);
        EXPECT_TRUE(cmz::test::bitIdentical(x, y)) << c.given;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < x.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(x.getSample(ch, i)));
    }
}

TEST(FreqShift, NotANumberOrNonPositiveCrossoverMeans250Hz)
{
    // NaN, zero and negative crossovers must give the same bits as an explicit 250 Hz.
    for (float cross : {std::numeric_limits<float>::quiet_NaN(), 0.0f, -5.0f})
    {
        FreqShift a, b;
        a.prepare(specAt(48000.0));
        b.prepare(specAt(48000.0));
        useShift(a, 150.0f, cross);
        useShift(b, 150.0f, 250.0f);
        juce::AudioBuffer<float> x(2, 1024), y(2, 1024);
        cmz::test::fillNoise(x, 7, 1.0f);
        y.makeCopyOf(x);
        a.process(x);
        b.process(y);
        EXPECT_TRUE(cmz::test::bitIdentical(x, y)) << cross;
    }
}

TEST(FreqShift, TinyCrossoverChangeDoesNotRedesign)
{
    FreqShift a, b, c;
    for (auto* fs : {&a, &b, &c})
    {
        fs->prepare(specAt(48000.0));
        useShift(*fs, 150.0f, 250.0f);
    }
    juce::AudioBuffer<float> x(2, 512), y(2, 512), z(2, 512);
    cmz::test::fillNoise(x, 8, 1.0f);
    y.makeCopyOf(x);
    z.makeCopyOf(x);
    a.process(x);
    b.process(y);
    c.process(z);

    cmz::test::fillNoise(x, 9, 1.0f);
    y.makeCopyOf(x);
    z.makeCopyOf(x);
    // b's crossover moves by 0.00005 Hz and must still match the untouched a bit for bit, so a
    // change that small does not redesign the split filter. c's 0.01 Hz change must alter the
    // output, so the threshold lies between the two.
    b.crossoverHz = 250.00005f;
    c.crossoverHz = 250.01f;
    a.process(x);
    b.process(y);
    c.process(z);
    EXPECT_TRUE(cmz::test::bitIdentical(x, y));
    EXPECT_FALSE(cmz::test::bitIdentical(x, z));
}

TEST(FreqShift, MonoBufferLeavesTheRightChannelStateAlone)
{
    // a then runs a mono noise block and b a mono silent block, so only the left-channel state can
    // differ between them afterwards.
    FreqShift a, b;
    juce::AudioBuffer<float> silence(2, 1024);
    for (auto* fs : {&a, &b})
    {
        fs->prepare(specAt(48000.0));
        useShift(*fs, 120.0f);
        silence.clear();
        fs->process(silence); // ramps settle; filter states stay at zero
    }

    juce::AudioBuffer<float> monoNoise(1, 300), monoSilence(1, 300);
    cmz::test::fillNoise(monoNoise, 10, 1.0f);
    monoSilence.clear();
    a.process(monoNoise);
    b.process(monoSilence);

    juce::AudioBuffer<float> x(2, 512), y(2, 512);
    cmz::test::fillNoise(x, 11, 1.0f);
    y.makeCopyOf(x);
    a.process(x);
    b.process(y);
    // Right channels must match bit for bit, while the left channels must differ, showing that the
    // mono block did reach the left state.
    EXPECT_EQ(0, std::memcmp(x.getReadPointer(1), y.getReadPointer(1), sizeof(float) * 512));
    EXPECT_NE(0, std::memcmp(x.getReadPointer(0), y.getReadPointer(0), sizeof(float) * 512));
}

TEST(FreqShift, ExtraChannelsAreNotTouched)
{
    FreqShift fs;
    fs.prepare(specAt(48000.0, 512, 3));
    useShift(fs, 80.0f);
    juce::AudioBuffer<float> x(3, 512), original(3, 512);
    cmz::test::fillNoise(x, 12, 1.0f);
    original.makeCopyOf(x);
    fs.process(x);
    // Channel 2 must come back unchanged even though the module was prepared for three channels.
    EXPECT_EQ(0, std::memcmp(x.getReadPointer(2), original.getReadPointer(2), sizeof(float) * 512));
}

TEST(FreqShift, ResetClearsSignalStateAndPhase)
{
    FreqShift a, b;
    // a runs 700 samples of noise and b the same length of silence, so the two differ only by what
    // the noise left in a's state. After reset, both must produce identical output.
    juce::AudioBuffer<float> first(2, 700), input(2, 512);
    for (auto* fs : {&a, &b})
    {
        fs->prepare(specAt(48000.0));
        useShift(*fs, 300.0f);
    }
    cmz::test::fillNoise(first, 13, 1.0f);
    a.process(first);
    first.clear();
    b.process(first);
    a.reset();
    b.reset();

    cmz::test::fillNoise(input, 14, 1.0f);
    juce::AudioBuffer<float> other;
    other.makeCopyOf(input);
    a.process(input);
    b.process(other);
    EXPECT_TRUE(cmz::test::bitIdentical(input, other));
}

TEST(FreqShift, PhaseResetRestartsTheOscillatorEveryBlock)
{
    // With the phase forced to the same value on each block and all states cleared in between,
    // the same block gives the same output however far the oscillator had run before.
    FreqShift fs;
    fs.prepare(specAt(48000.0));
    useShift(fs, 333.0f);
    fs.resetPhase = true;
    fs.phaseReset = 1.25;

    juce::AudioBuffer<float> settle(2, 1024);
    settle.clear();
    fs.process(settle);

    juce::AudioBuffer<float> a(2, 400), b;
    cmz::test::fillNoise(a, 15, 1.0f);
    b.makeCopyOf(a);
    fs.process(a);
    fs.reset();
    fs.process(b);
    EXPECT_TRUE(cmz::test::bitIdentical(a, b));
    // resetPhase is still set after processing, so the module does not clear the flag itself.
    EXPECT_TRUE(fs.resetPhase);
}

TEST(FreqShift, NonPositiveSampleRateBehavesAs48k)
{
    FreqShift a, b;
    // A zero rate must give the same bits as 48 kHz.
    a.prepare(specAt(0.0));
    b.prepare(specAt(48000.0));
    useShift(a, 100.0f);
    useShift(b, 100.0f);
    juce::AudioBuffer<float> x(2, 1024), y;
    cmz::test::fillNoise(x, 16, 1.0f);
    y.makeCopyOf(x);
    a.process(x);
    b.process(y);
    EXPECT_TRUE(cmz::test::bitIdentical(x, y));
}

TEST(FreqShift, SameInputGivesSameOutputAndEmptyBuffersAreHarmless)
{
    FreqShift a, b;
    for (auto* fs : {&a, &b})
    {
        fs->prepare(specAt(44100.0));
        useShift(*fs, -250.0f);
    }
    // A zero-length stereo buffer and a zero-channel buffer must not change a's state, because a
    // must then match b, which never saw them.
    juce::AudioBuffer<float> empty(2, 0), none(0, 16);
    a.process(empty);
    a.process(none);

    juce::AudioBuffer<float> x(2, 2000), y;
    cmz::test::fillNoise(x, 17, 1.0f);
    y.makeCopyOf(x);
    // Pieces of 7 and 64 samples must give identical output, so the result does not depend on how
    // the calls split the stream.
    cmz::test::processInPieces(a, x, 7);
    cmz::test::processInPieces(b, y, 64);
    EXPECT_TRUE(cmz::test::bitIdentical(x, y));
}

TEST(FreqShift, SplitFilterLimitsItsCutoff)
{
    // designSplitFilter limits the cutoff. 30 kHz must give the sampled coefficients of 0.49 ×
    // 48000 = 23520 Hz, and 2 Hz those of 10 Hz; coefficients are taken from the first two
    // sections.
    FreqShift::SplitFilter above, atLimit, below, atTen;
    FreqShift::designSplitFilter(48000.0, 30000.0f, false, above);
    FreqShift::designSplitFilter(48000.0, 0.49f * 48000.0f, false, atLimit);
    FreqShift::designSplitFilter(48000.0, 2.0f, true, below);
    FreqShift::designSplitFilter(48000.0, 10.0f, true, atTen);
    EXPECT_DOUBLE_EQ(above.sections[0].b0, atLimit.sections[0].b0);
    EXPECT_DOUBLE_EQ(above.sections[1].a1, atLimit.sections[1].a1);
    EXPECT_DOUBLE_EQ(below.sections[0].b0, atTen.sections[0].b0);
    EXPECT_DOUBLE_EQ(below.sections[1].a2, atTen.sections[1].a2);
}

namespace
{
// Both channels side by side through shift glides, a phase reset and a crossover change.
void steerThroughGlidesAndAPhaseReset(cmz::Processor& module, int block)
{
    // Called for each block with its block number. The knob drops from 90 to 20 at block 4, the
    // crossover rises from 250 to 400 Hz at block 6, and the phase reset is on for block 5 only.
    auto& fs = static_cast<FreqShift&>(module);
    fs.shiftControl = block < 4 ? 90.0f : 20.0f;
    fs.crossoverHz = block < 6 ? 250.0f : 400.0f;
    fs.resetPhase = block == 5;
    fs.phaseReset = 1.25;
}
} // namespace

// The shifter has no parameters; the second case is set up the way its owner drives it (SHIFT near the top,
// 250 Hz crossover) so the contract exercises the shifting path too.
INSTANTIATE_TEST_SUITE_P(
    FreqShift, ModuleContract,
    ::testing::Values(ModuleContractCase{"FreqShift", [] { return std::make_unique<FreqShift>(); }, {}, {}, 0},
                      ModuleContractCase{"FreqShiftShifting",
                                         []
                                         {
                                             auto fs = std::make_unique<FreqShift>();
                                             fs->shiftControl = 120.0f;
                                             fs->crossoverHz = 250.0f;
                                             return fs;
                                         },
                                         {},
                                         {},
                                         0,
                                         {{{}, {}, steerThroughGlidesAndAPhaseReset}}}),
    moduleContractName);
} // namespace WUMP_UNIT_ID
