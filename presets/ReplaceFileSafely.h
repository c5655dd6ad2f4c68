#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Writes a file so that a failure never costs the file that was there before: the contents go into a
// temporary file beside the target (same folder, so the move cannot cross devices), are flushed to disk, and
// only then is the temporary renamed over the target in one step. On any failure the temporary is removed,
// the target is left exactly as it was, and the result is false.
//
// The temporary's name is a dot, 32 hexadecimal digits and ".tmp", whatever the target's name: a folder scan for
// "*.xml" never lists a half-written preset, and any name that fits as a file name can be written.
// writeContents writes the whole body to the stream and returns false when it could not.
bool replaceFileSafely(const juce::File& target, const std::function<bool(juce::OutputStream&)>& writeContents);
