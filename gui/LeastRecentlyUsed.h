#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The eviction of the picture caches: while the entries hold more than the byte budget or outnumber the entry
// budget, the one used longest ago (smallest `lastUse`) goes, and `bytes` drops by its size. The newest entry
// always stays, however large, so what was just drawn is never thrown away under the caller's feet.
template <typename Entry, typename BytesOf>
void trimLeastRecentlyUsed(std::vector<Entry>& entries, std::size_t& bytes, std::size_t byteBudget,
                           std::size_t entryBudget, BytesOf bytesOf)
{
    while (entries.size() > 1 && (bytes > byteBudget || entries.size() > entryBudget))
    {
        const auto oldest = std::min_element(entries.begin(), entries.end(),
                                             [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        bytes -= bytesOf(*oldest);
        entries.erase(oldest);
    }
}
