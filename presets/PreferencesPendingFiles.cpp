#include "presets/PreferencesPendingFiles.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace
{
juce::String prefixFor(const juce::File& file)
{
    return file.getFileName() + ".pending-";
}

juce::String setAsidePrefixFor(const juce::File& file)
{
    return file.getFileName() + ".unreadable-pending-";
}

// The names of the kept files beside `file`, oldest first: the time leads the name in fixed-width hexadecimal.
// Only names are read here, which costs next to nothing however many there are.
std::vector<juce::String> keptNames(const juce::File& file)
{
    std::vector<juce::String> names;
    auto* listing = ::opendir(file.getParentDirectory().getFullPathName().toRawUTF8());
    if (listing == nullptr)
        return names;
    const auto prefix = prefixFor(file);
    while (const auto* entry = ::readdir(listing))
    {
        const auto name = juce::String::fromUTF8(entry->d_name);
        if (name.startsWith(prefix))
            names.push_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

// Names this process found no reader takes and could not move aside: never read again here.
std::mutex refusedLock;
std::set<juce::String>& refusedHere()
{
    static auto* names = new std::set<juce::String>();
    return *names;
}

bool isRefusedHere(const juce::File& kept)
{
    const std::lock_guard<std::mutex> guard(refusedLock);
    return refusedHere().count(kept.getFullPathName()) != 0;
}

// A file with the prefix that no reader takes goes out of the way once, under a name no reader looks for, never
// over another file; the user's bytes stay.
void setAside(const juce::File& file, const juce::File& kept)
{
    const auto aside = file.getSiblingFile(setAsidePrefixFor(file) +
                                           kept.getFileName().substring(prefixFor(file).length()));
    if (::renameat2(AT_FDCWD, kept.getFullPathName().toRawUTF8(), AT_FDCWD, aside.getFullPathName().toRawUTF8(),
                    RENAME_NOREPLACE) == 0)
        return;
    const std::lock_guard<std::mutex> guard(refusedLock);
    if (refusedHere().size() < 4096)
        refusedHere().insert(kept.getFullPathName());
}
} // namespace

PreferencesPendingFiles::Changes PreferencesPendingFiles::newestOfEachKey(const Changes& changes)
{
    std::map<juce::String, size_t> at;
    Changes newest;
    for (const auto& change : changes)
    {
        const auto found = at.find(change.first);
        if (found == at.end())
        {
            at.emplace(change.first, newest.size());
            newest.push_back(change);
        }
        else if (!(change.stamp < newest[found->second].stamp))
            newest[found->second] = change;
    }
    return newest;
}

PreferencesPendingFiles::Found PreferencesPendingFiles::find(const juce::File& file, std::size_t maxFiles)
{
    Found found;
    if (file == juce::File())
        return found;

    for (const auto& name : keptNames(file))
    {
        const auto kept = file.getSiblingFile(name);
        if (isRefusedHere(kept))
            continue;
        if (found.files.size() >= maxFiles)
        {
            found.more = true;
            break;
        }
        bool refused = false;
        auto changes = PreferencesFileFormat::readChanges(kept, &refused);
        if (!changes.has_value())
        {
            // One that could not be read just now stays for a later reader; one no reader takes goes aside.
            if (refused && kept.existsAsFile())
                setAside(file, kept);
            continue;
        }
        found.files.push_back(kept);
        found.changes.insert(found.changes.end(), changes->begin(), changes->end());
    }
    return found;
}

bool PreferencesPendingFiles::keep(const juce::File& file, const Changes& mine)
{
    if (file == juce::File() || mine.empty())
        return mine.empty();

    // What other processes kept before goes into this set too, each key's newest change only, and their files go
    // once this one is written: however many processes end while their writes fail, few files wait.
    const auto before = find(file, foldedAtMost);
    auto all = before.changes;
    all.insert(all.end(), mine.begin(), mine.end());
    const auto changes = newestOfEachKey(all);

    const auto name = prefixFor(file) + juce::String::toHexString(juce::Time::currentTimeMillis()).paddedLeft('0', 12) +
                      "-" + juce::String((int)::getpid()) + "-" + juce::Uuid().toString().substring(0, 8);
    // As many files as the reader's caps ask for: each holds what the reader takes of the changes left, and the
    // rest go to the next. The changes of one set name each key once, so their files may be laid over in any order.
    auto left = changes;
    for (int part = 0; !left.empty(); ++part)
    {
        const auto kept = file.getSiblingFile(name + "-" + juce::String(part).paddedLeft('0', 4));
        const auto written = PreferencesFileFormat::writeChanges(kept, left);
        if (!written.written)
            return false;
        if (written.leftOut.size() == (int)left.size())
        {
            // What no file the reader takes can hold (as a value too large for the file itself): nothing more to keep.
            kept.deleteFile();
            break;
        }
        const std::set<juce::String> leftOut(written.leftOut.begin(), written.leftOut.end());
        Changes rest;
        for (auto& change : left)
            if (leftOut.count(change.first) != 0)
                rest.push_back(std::move(change));
        left = std::move(rest);
    }
    remove(before);
    return true;
}

void PreferencesPendingFiles::remove(const Found& found)
{
    for (const auto& kept : found.files)
        kept.deleteFile();
}
