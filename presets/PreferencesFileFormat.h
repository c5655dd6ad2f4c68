#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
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
//
// Several processes change the file, and some changes reach it late (kept beside the file by a process that ended
// while its writes failed, or pending behind another's lock): the newest change of a key must win wherever it
// comes from, not the one written last. So every key carries when it was changed (a ChangeStamp), in an attribute
// "changed" of its entry, and a key removed is remembered for a while as a "REMOVED" entry with its stamp. Older
// readers, JUCE's among them, read only the "name" and "val" of "VALUE" entries and pass over both. A value with no
// stamp (written by an older build, or by JUCE) counts as changed when the file whose bytes were read was last
// written, not a file that has replaced it since.
class PreferencesFileFormat
{
public:
    // When a change was made: wall-clock microseconds, which every process on the machine (and mostly beyond it)
    // agrees on, and the process that made it, which orders two changes of the same microsecond the same way for
    // every reader. A process's own stamps always grow, even when the clock is set back. Zero: unknown, older than
    // any change.
    struct ChangeStamp
    {
        std::int64_t micros = 0;
        std::uint32_t origin = 0;

        static ChangeStamp now();
        static std::optional<ChangeStamp> fromText(const juce::String& text);
        juce::String toText() const;
        bool isKnown() const noexcept { return micros != 0 || origin != 0; }

        friend bool operator<(const ChangeStamp& a, const ChangeStamp& b) noexcept
        {
            return std::tie(a.micros, a.origin) < std::tie(b.micros, b.origin);
        }
        friend bool operator>(const ChangeStamp& a, const ChangeStamp& b) noexcept { return b < a; }
        friend bool operator==(const ChangeStamp& a, const ChangeStamp& b) noexcept
        {
            return a.micros == b.micros && a.origin == b.origin;
        }
        friend bool operator!=(const ChangeStamp& a, const ChangeStamp& b) noexcept { return !(a == b); }
    };

    // A key set to a value, or removed (no value), and when. Unstamped (zero) where made as a plain pair: it then
    // counts as older than anything the file holds, or is stamped when it is handed over.
    struct Change : std::pair<juce::String, std::optional<juce::String>>
    {
        using std::pair<juce::String, std::optional<juce::String>>::pair;
        Change(juce::String k, std::optional<juce::String> v, ChangeStamp at)
            : std::pair<juce::String, std::optional<juce::String>>(std::move(k), std::move(v)), stamp(at)
        {
        }
        ChangeStamp stamp;

        template <std::size_t I> const auto& get() const noexcept
        {
            if constexpr (I == 0)
                return first;
            else
                return second;
        }
        template <std::size_t I> auto& get() noexcept
        {
            if constexpr (I == 0)
                return first;
            else
                return second;
        }
    };
    // Keys set to a value, and keys removed (no value), in the order they were changed.
    using Changes = std::vector<Change>;

    // The values a file holds and when each was changed; a key with a stamp and no value was removed then.
    struct Stamped
    {
        juce::StringPairArray values{false};
        std::map<juce::String, ChangeStamp> stamps;

        // The stamp of a key's value, or of its removal; zero when the file says nothing of it.
        ChangeStamp stampOf(const juce::String& key) const;
        // Takes the change when it is newer than what is here of its key; true when it was taken.
        bool takeIfNewer(const Change& change);
        // Every change newer than what is here; the number taken.
        int takeNewer(const Changes& changes);
    };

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
        // When each key was changed (or removed), as the file says, or when the file was last written.
        std::map<juce::String, ChangeStamp> stamps;

        Stamped stamped() const { return {values, stamps}; }
    };
    static Read read(const juce::File& file);

    // Replaces `destination` whole, in one step (see ReplaceFileSafely.h), with `values`. False when nothing was
    // written; `leftOut` names the values the reader would have refused, which are not in the file.
    struct Written
    {
        bool written = false;
        juce::StringArray leftOut;
        // Not written because the system refuses to change the file for good (an immutable file, a read-only
        // mount): no later try will do better.
        bool refused = false;
    };
    static Written write(const juce::File& destination, const juce::StringPairArray& values);
    // With when each key was changed, and the keys removed lately.
    static Written write(const juce::File& destination, const Stamped& values);

    // A file of changes rather than of values: the same entries under "PENDING", a removed key marked so, each
    // with its stamp. Written whole as above; read back in order, or nothing when the file cannot be read or is no
    // such file (`refused` then says whether it is a lasting state of the file, as for read). A change kept by an
    // older build has no stamp: it counts as made when its file was written.
    static Written writeChanges(const juce::File& destination, const Changes& changes);
    static std::optional<Changes> readChanges(const juce::File& file, bool* refused = nullptr);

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

    // While one lives, every read of a preferences file or of kept changes holds once its bytes are read, until it
    // goes: a reader the system puts aside for a while on a busy machine. Tests only.
    class ScopedReadHoldForTesting
    {
    public:
        ScopedReadHoldForTesting();
        ~ScopedReadHoldForTesting();
        // True while a read is held.
        static bool isHoldingARead();

        ScopedReadHoldForTesting(const ScopedReadHoldForTesting&) = delete;
        ScopedReadHoldForTesting& operator=(const ScopedReadHoldForTesting&) = delete;
    };
};

// A change reads as a pair of key and value in a structured binding.
template <>
struct std::tuple_size<PreferencesFileFormat::Change> : std::integral_constant<std::size_t, 2>
{
};
template <>
struct std::tuple_element<0, PreferencesFileFormat::Change>
{
    using type = juce::String;
};
template <>
struct std::tuple_element<1, PreferencesFileFormat::Change>
{
    using type = std::optional<juce::String>;
};
