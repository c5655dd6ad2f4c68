#pragma once

namespace cmz::dsp
{
// Latency, in base-rate samples, of a juce::dsp::Oversampling<float> with `stages` 2x half-band
// polyphase IIR stages at maximum quality (non-integer latency). 0 for stages of 0 or less; more
// than 4 stages count as 4. Builds and discards an oversampler: call it while preparing, not per block.
float getOversamplerLatency(int stages);
} // namespace cmz::dsp
