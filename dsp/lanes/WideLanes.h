#pragma once

// Whether this build has the eight-lane forms: GCC on x86, where `#pragma GCC target("avx2")` compiles them beside
// the baseline code in files of their own.
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#define CMZ_WIDE_LANES 1
#else
#define CMZ_WIDE_LANES 0
#endif

namespace cmz::dsp
{
// True where this build has the eight-lane forms and the processor runs them (AVX2). Worked out once; the answer
// never changes, so the audio thread may ask.
bool wideLanesAvailable() noexcept;
} // namespace cmz::dsp
