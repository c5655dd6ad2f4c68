// A sequence kept in shared chunks answers as a plain vector does through every change, while the sequences it was
// made from keep what they held: values put in (chunks grown past their size and split), taken out (chunks
// emptied), replaced, at the ends and in the middle.
#include "presets/SharedChunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
void expectSame(const SharedChunks<int>& chunks, const std::vector<int>& plain)
{
    ASSERT_EQ(chunks.size(), plain.size());
    EXPECT_EQ(chunks.toVector(), plain);
    EXPECT_TRUE(std::equal(chunks.begin(), chunks.end(), plain.begin(), plain.end()));
    for (size_t i = 0; i < plain.size(); i += 37)
        EXPECT_EQ(chunks[i], plain[i]) << i;
    if (!plain.empty())
    {
        EXPECT_EQ(chunks.front(), plain.front());
        EXPECT_EQ(chunks.back(), plain.back());
    }
}
} // namespace

TEST(SharedChunksTest, ChangesAnswerAsAVectorAndLeaveTheSequencesTheyWereMadeFrom)
{
    std::vector<int> plain(1500);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<int>(i);
    SharedChunks<int> chunks(plain);
    expectSame(chunks, plain);

    std::mt19937 random(71);
    const auto kept = chunks;
    const auto keptPlain = plain;
    for (int step = 0; step < 3000; ++step)
    {
        const auto what = random() % 5;
        const auto size = plain.size();
        if (what < 2 || size == 0)
        {
            // In the middle, or at either end.
            const auto at = what == 0 ? static_cast<size_t>(random() % (size + 1)) : (random() % 2 == 0 ? 0 : size);
            chunks.insert(at, step + 10000);
            plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(at), step + 10000);
        }
        else if (what < 4)
        {
            const auto at = static_cast<size_t>(random() % size);
            chunks.erase(at);
            plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at));
        }
        else
        {
            const auto at = static_cast<size_t>(random() % size);
            chunks.replace(at, -step);
            plain[at] = -step;
        }
        if (step % 100 == 0)
        {
            SCOPED_TRACE(step);
            expectSame(chunks, plain);
            if (HasFailure())
                return;
        }
    }
    expectSame(chunks, plain);
    // Values put in at one place, far past a chunk's size: the chunk is split, the order kept.
    for (int i = 0; i < 2000; ++i)
    {
        chunks.insert(chunks.size() / 2, i);
        plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(plain.size() / 2), i);
    }
    expectSame(chunks, plain);
    // Everything taken out, and put in again.
    while (!plain.empty())
    {
        chunks.erase(0);
        plain.erase(plain.begin());
    }
    expectSame(chunks, plain);
    chunks.insert(0, 7);
    plain.insert(plain.begin(), 7);
    expectSame(chunks, plain);

    // The sequence every change began from holds what it held.
    expectSame(kept, keptPlain);
    EXPECT_EQ(kept.firstWhere([](int value) { return value >= 700; }), 700u);
}
