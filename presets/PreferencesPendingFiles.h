#pragma once

#include "presets/PreferencesFileFormat.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <limits>
#include <vector>

// Changes to a preferences file that a process could not write into it under its folder's lock before it ended
// (another process held the lock past the end's bound, or a read or write failed at the last try), kept for the
// next writer. Each set is kept whole in files of its own beside the preferences file,
// "<file name>.pending-<time>-<process>-<random>-<part>", each written in one step
// (PreferencesFileFormat::writeChanges) and each one the reader takes (a large set takes several): no two processes
// ever write the same one, so keeping them needs no lock and never waits.
//
// Every change carries when it was made, so the files may be read in any order, any number of times, and any
// subset of them at once: a change is taken only where it is newer than what the file (or another kept change)
// holds of its key, and one that lost to a newer change is dropped. The next writer of the file under the lock, in
// this process or another, now or at the next start, takes them in with its own changes by that rule, writes the
// file whole and only then removes them. A reader lays them over what it reads by the same rule, so a holder sees
// them before they are in the file.
//
// Their number stays small: a process that keeps its changes folds a bounded number of the files already there into
// its own, and removes those once its own file is written, so the cost of taking them in follows the changes they
// hold (one per key at most), not how many processes ended. A file with the prefix that no reader takes (corrupt,
// or not ours) is set aside once, renamed to "<file name>.unreadable-pending-...", and never read again.
class PreferencesPendingFiles
{
public:
    using Changes = PreferencesFileFormat::Changes;

    struct Found
    {
        // The files read, and their changes.
        std::vector<juce::File> files;
        Changes changes;
        // Files were left unread, past the bound the caller gave.
        bool more = false;
    };

    static constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();
    // The most files of kept changes a process folds into its own when it keeps them.
    static constexpr std::size_t foldedAtMost = 64;

    // The files of kept changes beside `file` that could be read, oldest first, at most maxFiles of them. A reader
    // reads them before the file itself: a writer that takes them into the file removes them only after it has
    // replaced the file.
    static Found find(const juce::File& file, std::size_t maxFiles = unbounded);
    // Keeps `changes` beside `file`, with those of at most foldedAtMost files kept before; false when they could not
    // be written. A value no file the reader takes could hold (one larger than such a file may be) is left out, as
    // the preferences file itself leaves it out.
    static bool keep(const juce::File& file, const Changes& changes);
    // Removes the files found, once what they hold is in the file.
    static void remove(const Found& found);
    // The newest change of each key among `changes`, in the order the keys first come.
    static Changes newestOfEachKey(const Changes& changes);
};
