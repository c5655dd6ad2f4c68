#pragma once

#include <algorithm>
#include <cstring>

// Block copies into and out of a ring of `length` samples starting at `position`, in at most two spans
// (0 <= position < length, 0 <= n <= length). Writing a whole block before reading it back gives the reads of
// writing and reading sample by sample as long as the ring is at least n + delay samples long: no read of the
// block then reaches a place the same block overwrote.
namespace ringSpans
{
inline void write(float* ring, int length, int position, const float* in, int n) noexcept
{
    const int first = std::min(n, length - position);
    std::memcpy(ring + position, in, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(ring, in + first, sizeof(float) * static_cast<size_t>(n - first));
}

inline void read(const float* ring, int length, int position, float* out, int n) noexcept
{
    const int first = std::min(n, length - position);
    std::memcpy(out, ring + position, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(out + first, ring, sizeof(float) * static_cast<size_t>(n - first));
}
} // namespace ringSpans
