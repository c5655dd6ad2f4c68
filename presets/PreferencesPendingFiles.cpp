#include "presets/PreferencesPendingFiles.h"

#include <algorithm>
#include <set>

#include <unistd.h>

namespace
{
juce::String prefixFor(const juce::File& file)
{
    return file.getFileName() + ".pending-";
}
} // namespace

PreferencesPendingFiles::Found PreferencesPendingFiles::find(const juce::File& file)
{
    Found found;
    if (file == juce::File())
        return found;

    // The time leads the name in fixed-width hexadecimal: in name order, the oldest come first.
    auto files = file.getParentDirectory().findChildFiles(juce::File::findFiles, false, prefixFor(file) + "*");
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    for (const auto& kept : files)
    {
        // One no reader takes stays as it is: the user's, or not ours to remove.
        auto changes = PreferencesFileFormat::readChanges(kept);
        if (!changes.has_value())
            continue;
        found.files.push_back(kept);
        found.changes.insert(found.changes.end(), changes->begin(), changes->end());
    }
    return found;
}

bool PreferencesPendingFiles::keep(const juce::File& file, const Changes& changes)
{
    if (file == juce::File() || changes.empty())
        return changes.empty();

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
    return true;
}

void PreferencesPendingFiles::remove(const Found& found)
{
    for (const auto& kept : found.files)
        kept.deleteFile();
}
