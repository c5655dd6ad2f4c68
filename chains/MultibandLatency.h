#pragma once

#include "dsp/modules/MultibandDynamics/MultibandDynamics.h"
#include "dsp/primitives/OversamplerLatency.h"

// The latency functions the processor shares with the WUMP chain. getOversamplerLatency (stages of 2x
// polyphase IIR at maximum quality, fractional, base-rate samples) lives with the modules that oversample.
using cmz::dsp::getOversamplerLatency;

// The base-rate latency of a multiband dynamics module, unrounded: its look-ahead L as it reports it when
// it does not oversample, else trunc(L / 2) plus the latency of its one-stage oversampler, given as
// `oneStageLatency` so that callers look it up once.
float multibandBaseRateLatency(const cmz::dsp::MultibandDynamics& module, float oneStageLatency) noexcept;

// The same rounded to whole samples (halves away from zero). Builds an oversampler to ask its latency
// when the module oversamples: call it while preparing.
int multibandLatencySamples(const cmz::dsp::MultibandDynamics& module);
