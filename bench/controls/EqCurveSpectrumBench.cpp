// Message-thread cost of one analyser frame on the EQ curve while music plays: the spectrum's levels move
// (every bin by a little, a few by a lot), the curve works out where its line moved and the window repaints
// those places. Both halves are measured together, as the editor pays them, at scale 1 and 2.5.
#include "controls/EqCurve.h"

#include "plugin/GainAudioProcessor.h"
#include "presets/Scheme.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void BM_EqCurveSpectrumFrame(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    GainAudioProcessor processor;
    EqCurve curve(processor.apvts);
    const float scale = (float)state.range(0) / 10.0f;
    curve.setScheme(&getScheme(0));
    curve.setBounds(0, 0, 432, 150);
    curve.setTransform(juce::AffineTransform::scale(scale));
    juce::Image window(juce::Image::ARGB, juce::roundToInt(432.0f * scale), juce::roundToInt(150.0f * scale), true);

    // A loop of frames shaped like music: a tilted hump that breathes, and ripples that wander.
    constexpr int numFrames = 64;
    std::vector<std::array<float, SpectrumAnalyser::numBins>> frames(numFrames);
    juce::Random random(3);
    for (int f = 0; f < numFrames; ++f)
        for (int i = 0; i < SpectrumAnalyser::numBins; ++i)
        {
            const float x = (float)i / (float)(SpectrumAnalyser::numBins - 1);
            const float breath = 6.0f * std::sin(0.4f * (float)f);
            frames[(size_t)f][(size_t)i] = -30.0f - 30.0f * (x - 0.3f) * (x - 0.3f) * 4.0f + breath +
                                           4.0f * std::sin(17.0f * x + 0.9f * (float)f) + random.nextFloat() * 3.0f;
        }

    curve.analyser.hasData = true;
    curve.analyser.levels = frames[0];
    curve.showAnalyserLevels();
    {
        juce::Graphics g(window);
        g.addTransform(juce::AffineTransform::scale(scale));
        curve.paintEntireComponent(g, false);
    }

    int frame = 0;
    double patches = 0.0, area = 0.0;
    for (auto _ : state)
    {
        frame = (frame + 1) % numFrames;
        curve.analyser.levels = frames[(size_t)frame];
        const auto moved = curve.showAnalyserLevels();
        juce::RectangleList<int> pixels;
        patches += moved.getNumRectangles();
        for (const auto& r : moved)
        {
            area += r.getWidth() * r.getHeight();
            pixels.add(r.toFloat().transformedBy(curve.getTransform()).getSmallestIntegerContainer());
        }
        juce::Graphics g(window);
        g.reduceClipRegion(pixels);
        g.addTransform(curve.getTransform());
        curve.paintEntireComponent(g, false);
    }
    // Logical pixels and patches a frame, to tell the frames' shape beside the music's.
    state.counters["patches"] = patches / (double)state.iterations();
    state.counters["area"] = area / (double)state.iterations();
}
BENCHMARK(BM_EqCurveSpectrumFrame)->Arg(10)->Arg(25)->Unit(benchmark::kMicrosecond);
} // namespace
