#include "dsp/lanes/WideLanes.h"

namespace cmz::dsp
{
namespace
{
bool detectWideLanes() noexcept
{
#if CMZ_WIDE_LANES
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}
} // namespace

bool wideLanesAvailable() noexcept
{
    // Asked first while the library's own statics are set up (the equaliser settles its width then), so worked out
    // on the first call rather than by a static of this file, which might not be set yet.
    static const bool wide = detectWideLanes();
    return wide;
}

namespace
{
// Asked once while the library loads, so that no audio thread is the first to ask.
[[maybe_unused]] const bool askedAtLoad = wideLanesAvailable();
} // namespace
} // namespace cmz::dsp
