#pragma once

#include "dsp/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace cmz::dsp
{
// Raises or lowers the attacks of the signal. A stereo-linked detector compares a fast peak level with a slower
// average level (both in dB); where the peak stands far enough above the average, a gain follows the onset at once
// and releases over a time set by the speed. Driven by two host parameters (amount in percent, speed) rather than
// a layout of its own.
class TransientShaper : public cmz::Processor
{
public:
    // Detector tuning. The owner may rewrite it before prepare and then calls updateFromSettings().
    struct Settings
    {
        float peakReleaseMs = 0.15f;     // release of the peak envelope (and of the second stage)
        float slowFollowMs = 4.247f;     // follows the peak in dB when neither ring nor mean square is in use
        float onsetLowDb = 6.2123f;      // peak-over-average excess where the detector leaves 0
        float onsetHighDb = 15.1672f;    // excess where the detector reaches 1
        float floorDb = -88.8465f;       // floor of both level measurements
        float detectorFloor = 0.014356f; // lowest detector value
        float releaseScaleMs = 3953.5f;  // gain release ms = releaseScaleMs / max(speed, 1)
        float depthDb = 18.0618f;        // depth for negative amounts (and positive ones without positiveDepthDb)
        float positiveDepthDb = 0.0f;    // depth for positive amounts when above 0
        float peakAttackMs = 0.15f;      // <= 0: instant attack, no second stage
        float meanSquareMs = 0.0f;       // one-pole mean square, used when the ring window is 0
        float gateLowDb = -48.9576f;     // at and below this peak level the detector stays at its floor
        float gateHighDb = -43.0f;       // from this peak level on the detector acts fully
        float curvePower = 1.2752f;      // detector curve exponent; exactly 1 skips the curve
        float envelopeStages = 1.0f;     // 1.5 or more adds the second smoothing stage
        float rmsWindowMs = 25.4296f;    // moving average of squared levels; <= 0 turns the ring off
        float peakFraction = 0.45f;      // detector peak is at least this share of the instant level; <= 0: off
    };

    TransientShaper();
    ~TransientShaper() override = default;

    // Caches the two host parameters (either may be missing) and switches to the bound values.
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& amountId,
                        const juce::String& speedId);

    // Recomputes coefficients and the average window from settings, the sample rate and the current speed.
    void updateFromSettings();

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

    // Values used while no parameters are bound (amount -100..100 percent, speed 10..1000).
    void setUnboundAmount(float percent) noexcept { unboundAmount = percent; }
    void setUnboundSpeed(float speed) noexcept { unboundSpeed = speed; }

    // Length of the moving average in samples (0 when the ring is off).
    int getAverageWindowSamples() const noexcept { return windowLength; }
    double getSampleRate() const noexcept { return sampleRate; }

    Settings settings;

private:
    float coefficientForMs(double ms) const noexcept;
    void processSamples(float* x0, float* x1, int numSamples, float k) noexcept;

    double sampleRate = 48000.0;

    float peakReleaseCoefficient = 0.0f;
    float slowFollowCoefficient = 0.0f;
    float gainReleaseCoefficient = 0.0f;
    float peakAttackCoefficient = 0.0f;
    float meanSquareCoefficient = 0.0f;

    float peakEnvelope = 0.0f;
    float averageDb = 0.0f;
    float gainDetector = 0.0f;
    float meanSquare = 0.0f;
    float secondStage = 0.0f;

    std::vector<float> squareRing;
    double runningSum = 0.0;
    std::int32_t windowLength = 0;
    std::int32_t writePosition = 0;

    bool primed = false;

    std::atomic<float>* amountParameter = nullptr;
    std::atomic<float>* speedParameter = nullptr;
    bool bound = false;

    float unboundAmount = 0.0f;
    float unboundSpeed = 100.0f;
    float lastSpeed = 100.0f;
};
} // namespace cmz::dsp
