/*
 * Checks trimLeastRecentlyUsed. It removes the entries with the smallest lastUse until both the
 * byte budget and the entry budget hold. It lowers the byte total it is given, using the size read
 * from each entry.
 */
#include "gui/LeastRecentlyUsed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
struct SizedEntry
{
    int name;
    std::uint64_t lastUse;
    std::size_t size;
};

std::vector<int> namesOf(const std::vector<SizedEntry>& entries)
{
    std::vector<int> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    return names;
}
} // namespace

TEST(LeastRecentlyUsed, TheLongestUnusedGoUntilBothBudgetsHold)
{
    // Entries in insertion order; `lastUse` decides, not the position.
    const std::vector<SizedEntry> four = {{1, 7, 10}, {2, 3, 10}, {3, 9, 10}, {4, 5, 10}};
    const struct
    {
        const char* name;
        std::vector<SizedEntry> entries;
        std::size_t byteBudget, entryBudget;
        std::vector<int> expectedNames;
        std::size_t expectedBytes;
    } cases[] = {
        {"within both budgets", four, 40, 4, {1, 2, 3, 4}, 40},
        {"over the entry budget", four, 1000, 2, {1, 3}, 20},
        {"over the byte budget", four, 25, 100, {1, 3}, 20},
        {"the stricter budget decides", four, 35, 2, {1, 3}, 20},
        {"the newest stays even when alone too large", {{1, 2, 50}, {2, 8, 500}}, 100, 10, {2}, 500},
        {"an empty cache", {}, 0, 0, {}, 0},
    };
    // Worked case: four 10-byte entries with lastUse 7, 3, 9 and 5, under a byte budget of 25.
    // Entry 2 (lastUse 3) goes first, then entry 4 (lastUse 5), leaving 20 bytes. The newest entry
    // stays even when it alone is over budget.
    for (const auto& c : cases)
    {
        auto entries = c.entries;
        std::size_t bytes = 0;
        for (const auto& e : entries)
            bytes += e.size;
        // The byte total is passed in by reference and must match the survivors afterwards.
        trimLeastRecentlyUsed(entries, bytes, c.byteBudget, c.entryBudget, [](const SizedEntry& e) { return e.size; });
        EXPECT_EQ(namesOf(entries), c.expectedNames) << c.name;
        EXPECT_EQ(bytes, c.expectedBytes) << c.name;
    }
}
