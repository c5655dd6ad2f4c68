#pragma once

#include "presets/PreferencesFileFormat.h"

#include <juce_core/juce_core.h>

#include <vector>

// Changes to a preferences file that a process could not write into it under its folder's lock before it ended
// (another process held the lock past the end's bound, or a read or write failed at the last try), kept for the
// next writer. Each set is kept whole in files of its own beside the preferences file,
// "<file name>.pending-<time>-<process>-<random>-<part>", each written in one step
// (PreferencesFileFormat::writeChanges) and each one the reader takes (a large set takes several): no two processes
// ever write the same one, so keeping them needs no lock and never waits.
//
// The next writer of the file under the lock, in this process or another, now or at the next start, lays them
// over the file, oldest first and its own changes last, writes the file whole and only then removes them. A reader
// lays them over what it reads in the same order, so a holder sees them before they are in the file.
class PreferencesPendingFiles
{
public:
    using Changes = PreferencesFileFormat::Changes;

    struct Found
    {
        // The files read, oldest first, and their changes in that order.
        std::vector<juce::File> files;
        Changes changes;
    };

    // Every file of kept changes beside `file` that could be read. A reader reads them before the file itself: a
    // writer that takes them into the file removes them only after it has replaced the file.
    static Found find(const juce::File& file);
    // Keeps `changes` beside `file`; false when they could not be written. A value no file the reader takes could
    // hold (one larger than such a file may be) is left out, as the preferences file itself leaves it out.
    static bool keep(const juce::File& file, const Changes& changes);
    // Removes the files found, once what they hold is in the file.
    static void remove(const Found& found);
};
