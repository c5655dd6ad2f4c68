#pragma once

#include <juce_core/juce_core.h>

// Whether a file is protected against change: its owner may not write it (what "read-only" sets on every system),
// or this process may not; or the system will not change it for anyone, root included: the file or its folder is
// immutable or append-only (chattr +i, +a), or it lies on a read-only mount. Root may write to any file whatever
// its mode, and the system's access check says so even of an immutable file, so those are asked of the file's
// flags and of its mount. A link is asked of the file it leads to; a file that is not there is not protected,
// unless its folder is.
class FileProtection
{
public:
    static bool isMarkedReadOnly(const juce::File& file);
};
