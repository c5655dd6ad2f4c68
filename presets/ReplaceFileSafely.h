#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// Writes a file whole or not at all: a failure never costs the file that was there before. The contents go into a
// temporary file beside the target (same folder, so the move cannot cross devices); every byte is handed to the
// disk, however many writes that takes, and a write that fails or makes no progress (a full disk, a quota) fails
// the whole save. The temporary is synced and its size checked, and only then renamed over the target in one step,
// and the folder synced. On any failure the temporary is removed, the target is left exactly as it was, and the
// result is false.
//
// A file size limit (RLIMIT_FSIZE) fails the save in the same way only where the process ignores or handles
// SIGXFSZ; by default that signal ends the process at the first write past the limit, which leaves the target as
// it was and the temporary beside it (a dot file, which no scan for "*.xml" lists).
//
// A target that is a symbolic link is written through: the temporary goes beside the file the link points at and
// replaces that file, so the link stays a link. A link that points nowhere fails, and stays as it was. Only a plain
// file is replaced: a target that is, or links to, a device, a named pipe or a folder fails, and nothing is moved. A replaced
// file keeps its permissions; a new one gets the usual permissions for the process's umask.
//
// The temporary's name is a dot, 32 lower-case hexadecimal digits and ".tmp", whatever the target's name: a folder
// scan for "*.xml" never lists a half-written preset, and any name that fits as a file name can be written. A save
// killed part way (the host crashed) leaves its temporary behind; the next save into that folder removes every
// plain file of this user so named that has not been touched for a minute, which no save still under way is.
// writeContents writes the whole body to the stream and returns false when it could not. When it fails and `error`
// is given, it is set to the system's error of the step that failed (0 when none says why): EPERM or EROFS say that
// the system refuses to change the file or its folder for good (immutable, a read-only mount), even to root.
bool replaceFileSafely(const juce::File& target, const std::function<bool(juce::OutputStream&)>& writeContents,
                       int* error = nullptr);

// The file a save of `target` replaces: the target itself, or, when it is a symbolic link, the file it points at
// (all links followed). Nothing when the target is a link to nothing, is or points at what is no plain file, or
// cannot be looked at.
std::optional<juce::File> fileReplacedBy(const juce::File& target);
