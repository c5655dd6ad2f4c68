/*
 * Keeps, for each raw value pointer, the watches that a direct writer must touch; ParameterWatch
 * adds and removes itself while binding and in stop().
 */
#include "dsp/parameters/ParameterWatchRoutes.h"

#include "dsp/parameters/ParameterWatch.h"

#include <algorithm>

namespace cmz::dsp
{
void ParameterWatchRoutes::Route::touchWatches() const noexcept
{
    for (auto* watch : watches)
        watch->touch();
}

const ParameterWatchRoutes::Route& ParameterWatchRoutes::routeFor(const std::atomic<float>* raw)
{
    // operator[] makes an empty route on first asking; std::map nodes never move, so the returned
    // reference stays valid.
    return routes[raw];
}

void ParameterWatchRoutes::add(const std::atomic<float>* raw, ParameterWatch& watch)
{
    auto& watches = routes[raw].watches;
    if (std::find(watches.begin(), watches.end(), &watch) == watches.end())
        watches.push_back(&watch);
}

void ParameterWatchRoutes::remove(const std::atomic<float>* raw, ParameterWatch& watch)
{
    const auto route = routes.find(raw);
    if (route == routes.end())
        return;
    auto& watches = route->second.watches;
    watches.erase(std::remove(watches.begin(), watches.end(), &watch), watches.end());
}
} // namespace cmz::dsp
