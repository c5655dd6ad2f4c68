#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

// The preferences file's bytes: the XML form of juce::PropertiesFile ("PROPERTIES" holding one "VALUE" per key,
// with the key in "name" and the text in "val"), read with the parser of SafeXml.h and written whole.
//
// juce::PropertiesFile cannot be given outside bytes safely: it reads its file with juce::XmlDocument (or, for a
// file that starts with its binary magic, as binary strings without any check), and at every save it parses each
// stored value with juce::XmlDocument again to see whether it is XML. Both would run JUCE's parser on text that
// came from the file or from other outside files (a theme's name, a preset's name). Here JUCE only writes.
//
// Every value is written as text, never as the elements juce::PropertiesFile makes of text that reads as XML: a
// theme's name is free text, and as elements it could nest deeper, or hold more names or elements, than the reader
// takes, and the whole file would be refused at the next start. A value stored as elements by an older writer is
// still read, as its single-line XML text. Before writing, the file is run through the reader itself; a value it
// would refuse is left out on its own, and the other keys are written.
class PreferencesFileFormat
{
public:
    // Keys set to a value, and keys removed (no value), in the order they were changed.
    using Changes = std::vector<std::pair<juce::String, std::optional<juce::String>>>;

    // `refused`: the file exists but is no file this reader takes (not well-formed, too large, not "PROPERTIES",
    // the binary form, not a plain file, not readable by this user): a lasting state of the file. `failed`: the
    // system could not read it just now (no descriptor left, an interrupted or failed read), which says nothing
    // of the file. No file reads as no values.
    struct Read
    {
        enum class Result
        {
            read,
            refused,
            failed
        } result = Result::failed;
        juce::StringPairArray values{false}; // keys are case-sensitive
    };
    static Read read(const juce::File& file);

    // Replaces `destination` whole, in one step (see ReplaceFileSafely.h), with `values`. False when nothing was
    // written; `leftOut` names the values the reader would have refused, which are not in the file.
    struct Written
    {
        bool written = false;
        juce::StringArray leftOut;
    };
    static Written write(const juce::File& destination, const juce::StringPairArray& values);

    // A file of changes rather than of values: the same entries under "PENDING", a removed key marked so. Written
    // whole as above; read back in order, or nothing when the file cannot be read or is no such file.
    static Written writeChanges(const juce::File& destination, const Changes& changes);
    static std::optional<Changes> readChanges(const juce::File& file);

    // Moves a file the reader refused out of the way, into the same folder as "<name>.unreadable-<date>-<time>"
    // (never over an earlier one), so that the user's bytes survive the new file written in its place. Where the
    // file is a link, the file it points at is moved aside and is the one to write; the link stays. The file to
    // write, or nothing when it could not be set aside.
    static std::optional<juce::File> setAside(const juce::File& file);

    // While one lives, every read of a preferences file fails with `error` as the system would report it (EMFILE,
    // EINTR, EIO). Tests only.
    class ScopedReadFailureForTesting
    {
    public:
        explicit ScopedReadFailureForTesting(int error);
        ~ScopedReadFailureForTesting();

        ScopedReadFailureForTesting(const ScopedReadFailureForTesting&) = delete;
        ScopedReadFailureForTesting& operator=(const ScopedReadFailureForTesting&) = delete;

    private:
        int previous;
    };
};
