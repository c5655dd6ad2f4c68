#pragma once

#include <juce_core/juce_core.h>

// Whether the user has protected a file against change: its owner may not write it (what "read-only" sets on every
// system), or this process may not. Root may write to any file, so the mode bits are what counts. A link is asked of
// the file it leads to; a file that is not there is not protected.
class FileProtection
{
public:
    static bool isMarkedReadOnly(const juce::File& file);
};
