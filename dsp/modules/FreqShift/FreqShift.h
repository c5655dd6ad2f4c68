#pragma once

#include "dsp/Processor.h"

#include <array>

namespace cmz::dsp
{
// Single-sideband frequency shifter for the band between a crossover and 18 kHz; the bands below the
// crossover and above 18 kHz pass unshifted through a matching all-pass path. Driven by its control
// fields, which the owner writes before every process(); it has no parameters of its own.
class FreqShift : public cmz::Processor
{
public:
    static constexpr int leadSections = 13;
    static constexpr int lagSections = 12;

    // One section of a split filter, normalised so that a0 = 1.
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    // A fourth-order Butterworth filter as two sections; it is always run twice in series.
    struct SplitFilter
    {
        std::array<Biquad, 2> sections{};
    };

    // Transposed direct form II states for two passes of the two sections.
    struct SplitFilterState
    {
        std::array<std::array<double, 2>, 4> z{};
    };

    template <int Sections> struct AllpassChainState
    {
        std::array<double, Sections> x1{};
        std::array<double, Sections> y1{};
    };

    // Everything a channel carries from sample to sample.
    struct HilbertState
    {
        SplitFilterState crossoverLowPass, crossoverHighPass, topLowPass, topHighPass;
        AllpassChainState<leadSections> splitLead;
        AllpassChainState<lagSections> splitLag;
        AllpassChainState<leadSections> shiftedLead;
        AllpassChainState<lagSections> shiftedLag;
        AllpassChainState<leadSections> dryLeadFirst, dryLeadSecond;
        AllpassChainState<lagSections> dryLagFirst, dryLagSecond;
        double phase = 0.0;
    };

    FreqShift();
    ~FreqShift() override = default;

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    static void clearHilbertState(HilbertState& state) noexcept;
    static void designSplitFilter(double sampleRate, float cutoffHz, bool highPass, SplitFilter& filter) noexcept;
    static float runSplitFilter(float input, const SplitFilter& filter, SplitFilterState& state) noexcept;

    // Control fields, written by the owner on the audio thread before process().
    float shiftControl = -1.0f; // SHIFT knob 0..127; 63.5 <= value < 64.5 switches the module off; negative = 64
    float crossoverHz = -1.0f;  // below this the signal is not shifted; 0 or less = 250 Hz
    float shiftHz = 0.0f;       // the shift in Hz when useShiftHz is set
    bool useShiftHz = false;    // take the shift from shiftHz instead of shiftControl
    double phaseReset = 0.0;    // oscillator phase in radians applied while resetPhase is set
    bool resetPhase = false;    // apply phaseReset at the start of every process(); never cleared here

private:
    void processPair(float* left, float* right, int numSamples, double radiansPerHz) noexcept;

    double sampleRate = 48000.0;
    float designedCrossoverHz = -1.0f;

    SplitFilter crossoverLowPass, crossoverHighPass, topLowPass, topHighPass;
    std::array<HilbertState, 2> hilbert{};

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> shiftRamp{0.0f};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainRamp{1.0f};
};
} // namespace cmz::dsp
