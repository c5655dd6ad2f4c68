#pragma once

#include "plugin/AnalysisFifo.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <complex>

// The live spectrum behind the EQ curve: the newest 4096 samples of the processor's analysis ring, Hann
// windowed, transformed, folded into 192 logarithmic display bins from 20 Hz to 20 kHz with a 4.5 dB per
// octave tilt (pink noise reads flat), smoothed across neighbours and in time (50 ms rise, 42 dB/s fall).
// Message thread; the audio thread writes the ring. Every buffer is a member: an update allocates nothing.
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = 192;
    static constexpr float floorDb = -84.0f;
    static constexpr float ceilingDb = 6.0f;
    static constexpr float fallDbPerSecond = 42.0f;
    static constexpr float riseSeconds = 0.05f;
    static constexpr float maximumStepSeconds = 0.25f;

    SpectrumAnalyser();

    // One tick of the editor timer, dtSeconds after the last. Selects the tap while active and hands the ring
    // back (tap 0) while not. True when a displayed level moved by more than 0.25 dB or the display was
    // cleared.
    bool update(AnalysisFifo& fifo, int tap, double sampleRate, float dtSeconds, bool active);

    // 1-2-1 smoothing of binPower across neighbouring bins.
    void smoothBins();

    // All levels to the floor, no data.
    void clear();

    // The first fftSize samples of fftData, windowed, to the magnitudes of bins 0..fftSize/2 in its first
    // fftSize/2 + 1 places (the rest zero). The real transform is done as a complex one of half the size: the
    // even samples as real parts, the odd ones as imaginary, untangled afterwards with one twiddle per bin;
    // half the work of JUCE's real transform, which runs a complex one of the full size.
    void transformToMagnitudes();

    std::array<float, 2 * fftSize> fftData{};
    std::array<float, fftSize> window{};
    std::array<float, numBins> binPower{};
    std::array<float, numBins> binFreq{};
    std::array<float, numBins> binTilt{};
    std::array<int, numBins> binLow{};
    std::array<int, numBins> binHigh{};
    std::array<int, numBins> binCentre{};
    std::array<float, numBins> binFrac{};
    double sampleRate = 0.0;
    std::array<float, numBins> levels{};
    float offset = 0.0f;
    bool hasData = false;

private:
    void buildBinTables(double rate);
    void analyseFrame();
    bool moveLevels(float dtSeconds);
    bool decay(float fall);

    std::array<float, numBins> smoothingCopy{};

    // The half-size complex transform, radix 2 on separate arrays of real and imaginary parts (so that each
    // stage's butterflies are one loop over neighbouring values the compiler can work four at a time): the
    // packed samples go in in bit-reversed order, the spectrum comes out in natural order.
    void transformPacked();

    using Complex = std::complex<float>;
    static constexpr int half = fftSize / 2;
    std::array<float, half> packedRe{}, packedIm{};
    std::array<int, half> bitReversed{};
    // Each stage's twiddles one after another: stage of span 2m holds m of them, from offset m - 1.
    std::array<float, half> stageTwiddleRe{}, stageTwiddleIm{};
    std::array<Complex, half> twiddles{};
};
