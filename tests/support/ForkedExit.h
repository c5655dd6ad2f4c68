#pragma once

#include <functional>

namespace test_support
{
struct ForkedChildEnd
{
    bool ended = false;
    double milliseconds = 0;
};

// Forks this process, as a host may, and has the child end with exit(): static objects are destroyed in it, the
// process-wide ones of the plug-in among them. `beforeTheEnd` runs in the parent while the child waits to end.
// The child's end counts when it comes within the (generous) limit; a child that hangs is killed.
ForkedChildEnd forkAndExit(const std::function<void()>& beforeTheEnd = [] {});

// In a child forked by a test itself: its end is no leak check (what the parent's other threads hold, which are
// not copied into the child, would count as leaks).
void markAsForkedChild();
} // namespace test_support
