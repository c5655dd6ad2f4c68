#include "presets/PresetLibraryIndex.h"

#include "presets/AppDataFolders.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <cerrno>
#include <ctime>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The layout of the index: a file of another application, or of another layout, is set aside, never read.
constexpr int applicationId = 0x57554d50; // "WUMP"
constexpr int layoutVersion = 2;

// How long a reading waits for another process's write to end before it goes without the index, and how long a
// writer waits for its turn before it leaves the index as it is: the reading never waits long for a cache.
constexpr int readerWaitMs = 250;
constexpr int writerWaitMs = 5000;
// How long a look-up of one row waits: it is made where values listed from the index are first used.
constexpr int rowWaitMs = 100;

std::atomic<int> indexesSetAside{0};

// How a connection waits for another's lock: in short sleeps, up to its limit, and not at all once it is told to
// stop.
struct Waiting
{
    int limitMs = 0;
    const std::atomic<bool>* stop = nullptr;
};

int waitForTurn(void* context, int tries)
{
    const auto& waiting = *static_cast<const Waiting*>(context);
    constexpr int sleepMs = 5;
    if ((waiting.stop != nullptr && waiting.stop->load()) || tries * sleepMs >= waiting.limitMs)
        return 0;
    ::usleep(sleepMs * 1000);
    return 1;
}
std::atomic<std::int64_t> sameMoment{PresetLibraryIndex::realSameMomentNs};

const char* const schema = R"(
CREATE TABLE IF NOT EXISTS folders(
  tbl INTEGER NOT NULL, folder TEXT NOT NULL, whole INTEGER NOT NULL,
  PRIMARY KEY(tbl, folder)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS blocks(
  tbl INTEGER NOT NULL, folder TEXT NOT NULL, block INTEGER NOT NULL, rows BLOB NOT NULL,
  PRIMARY KEY(tbl, folder, block));
)";

// What lies at a path, links not followed: none, a plain file, or something else.
enum class Lies
{
    nothing,
    plainFile,
    other,
};

Lies whatLiesAt(const std::string& path, std::int64_t* size = nullptr)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? Lies::nothing : Lies::other;
    if (size != nullptr)
        *size = static_cast<std::int64_t>(info.st_size);
    return S_ISREG(info.st_mode) ? Lies::plainFile : Lies::other;
}

// The index and the files SQLite keeps beside it.
std::vector<std::string> indexFiles(const std::string& path)
{
    return {path, path + "-wal", path + "-shm", path + "-journal"};
}

// Moves the index, and what SQLite keeps beside it, out of the way (renaming moves a link or a device node
// itself, never what it points at), so that a new one can be made. A user who wants to look at what went
// wrong finds it beside the new one.
void setIndexAside(const std::string& path)
{
    const auto stamp = std::to_string(static_cast<long long>(::time(nullptr))) + "-" + std::to_string(::getpid());
    for (const auto& file : indexFiles(path))
        if (whatLiesAt(file) != Lies::nothing)
            ::rename(file.c_str(), (file + ".set-aside-" + stamp).c_str());
    ++indexesSetAside;
}

// True when everything at the index's place is a plain file (or nothing), and the index is not too large.
bool placeIsPlain(const std::string& path)
{
    for (const auto& file : indexFiles(path))
    {
        std::int64_t size = 0;
        const auto lies = whatLiesAt(file, &size);
        if (lies == Lies::other || (lies == Lies::plainFile && file == path && size > PresetLibraryIndex::maxIndexBytes))
            return false;
    }
    return true;
}

// A row packed: its path, stamp, check time, kind, name and values, each text or bytes after its length. Native
// byte order: the index is per user and machine.
template <typename T> void pack(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

void packBytes(std::string& out, const std::string& bytes)
{
    pack(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

void packRow(std::string& out, const PresetLibraryIndex::Row& row)
{
    packBytes(out, row.path);
    pack(out, row.stamp.device);
    pack(out, row.stamp.inode);
    pack(out, row.stamp.size);
    pack(out, row.stamp.modifiedNs);
    pack(out, row.stamp.changedNs);
    pack(out, row.checkedNs);
    pack(out, static_cast<std::uint8_t>(row.preset ? 1 : 0));
    packBytes(out, row.name);
    packBytes(out, row.values);
}

template <typename T> bool unpack(std::string_view in, size_t& at, T& value)
{
    if (in.size() - at < sizeof(value))
        return false;
    std::memcpy(&value, in.data() + at, sizeof(value));
    at += sizeof(value);
    return true;
}

bool unpackView(std::string_view in, size_t& at, std::string_view& bytes, size_t maxSize)
{
    std::uint32_t size = 0;
    if (!unpack(in, at, size) || size > maxSize || in.size() - at < size)
        return false;
    bytes = in.substr(at, size);
    at += size;
    return true;
}

int blockOf(const std::string& path)
{
    std::uint32_t hash = 2166136261u;
    for (const auto c : path)
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return static_cast<int>(hash % PresetLibraryIndex::blocksPerFolder);
}

class Statement
{
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return statement != nullptr; }
    sqlite3_stmt* get() const { return statement; }
    void reset()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    void bind(int at, std::int64_t value) { sqlite3_bind_int64(statement, at, value); }
    void bind(int at, const std::string& text)
    {
        sqlite3_bind_text(statement, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int at, const std::string& bytes)
    {
        sqlite3_bind_blob(statement, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(statement); }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement, column); }
    std::string text(int column) const
    {
        const auto* bytes = sqlite3_column_text(statement, column);
        return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes),
                                              static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                                : std::string();
    }
    std::string_view blobView(int column) const
    {
        const auto* bytes = sqlite3_column_blob(statement, column);
        return bytes != nullptr ? std::string_view(static_cast<const char*>(bytes),
                                                   static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                                : std::string_view();
    }
    std::string blob(int column) const
    {
        const auto* bytes = sqlite3_column_blob(statement, column);
        return bytes != nullptr ? std::string(static_cast<const char*>(bytes),
                                              static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                                : std::string();
    }

private:
    sqlite3_stmt* statement = nullptr;
};

bool execute(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<std::int64_t> pragmaNumber(sqlite3* db, const char* sql, int& error)
{
    Statement statement(db, sql);
    if (!statement.ok())
    {
        error = sqlite3_errcode(db);
        return std::nullopt;
    }
    const auto stepped = statement.step();
    if (stepped != SQLITE_ROW)
    {
        error = stepped;
        return std::nullopt;
    }
    return statement.integer(0);
}

// An open index. `broken` says the file itself is bad (not a database, corrupt, of another layout): set aside.
// Anything else that fails (locked past the wait, no room, no right to write) leaves it as it is.
class Connection
{
public:
    Connection(const std::string& path, bool forWriting, bool readWrite = true,
               const std::atomic<bool>* stop = nullptr, int waitMs = -1)
        : waiting{waitMs >= 0 ? waitMs : forWriting ? writerWaitMs : readerWaitMs, stop}
    {
        if (!placeIsPlain(path))
        {
            broken = true;
            return;
        }
        const int flags = (forWriting ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                           : readWrite ? SQLITE_OPEN_READWRITE
                                       : SQLITE_OPEN_READONLY) |
                          SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK)
        {
            close();
            return;
        }
        sqlite3_extended_result_codes(db, 0);
        sqlite3_busy_handler(db, &waitForTurn, &waiting);

        int error = SQLITE_OK;
        const auto application = pragmaNumber(db, "PRAGMA application_id", error);
        const auto version = pragmaNumber(db, "PRAGMA user_version", error);
        if (!application.has_value() || !version.has_value())
        {
            judge(error);
            return;
        }
        if (*application == 0 && *version == 0)
        {
            // New (or empty): made here, when writing.
            const auto tables = pragmaNumber(db, "SELECT count(*) FROM sqlite_master", error);
            if (!tables.has_value() || *tables != 0)
            {
                tables.has_value() ? void(broken = true) : judge(error);
                return;
            }
            if (!forWriting)
            {
                close();
                return;
            }
            // Large pages: a folder's blocks are a few hundred KB each, read by every process that lists from
            // the index, in a read of the system's per page.
            execute(db, "PRAGMA page_size=65536");
            if (!execute(db, "PRAGMA journal_mode=WAL") || !execute(db, "BEGIN IMMEDIATE"))
            {
                judge(sqlite3_errcode(db));
                return;
            }
            const auto made = execute(db, schema) &&
                              execute(db, ("PRAGMA application_id=" + std::to_string(applicationId)).c_str()) &&
                              execute(db, ("PRAGMA user_version=" + std::to_string(layoutVersion)).c_str()) &&
                              execute(db, "COMMIT");
            if (!made)
            {
                execute(db, "ROLLBACK");
                judge(sqlite3_errcode(db));
                return;
            }
        }
        else if (*application != applicationId || *version != layoutVersion)
        {
            broken = true;
            close();
            return;
        }
        else if (forWriting && !execute(db, "PRAGMA journal_mode=WAL"))
        {
            judge(sqlite3_errcode(db));
            return;
        }
        // A write that reaches the disk before its commit is acknowledged: a crash of the machine loses at most the
        // last write, never the index.
        execute(db, "PRAGMA synchronous=NORMAL");
        ok = true;
    }

    ~Connection() { close(); }

    void judge(int error)
    {
        if (error == SQLITE_CORRUPT || error == SQLITE_NOTADB || error == SQLITE_FORMAT || error == SQLITE_SCHEMA)
            broken = true;
        close();
    }

    void close()
    {
        if (db != nullptr)
            sqlite3_close_v2(db);
        db = nullptr;
        ok = false;
    }

    Waiting waiting;
    sqlite3* db = nullptr;
    bool ok = false;
    bool broken = false;
};

// A row seen in place in its block, copied out of it.
PresetLibraryIndex::Row ownedRow(const PresetLibraryIndex::RowView& view)
{
    PresetLibraryIndex::Row row;
    row.path.assign(view.path);
    row.stamp = view.stamp;
    row.checkedNs = view.checkedNs;
    row.preset = view.preset;
    row.name.assign(view.name);
    row.values.assign(view.values);
    return row;
}
} // namespace

juce::File PresetLibraryIndex::location()
{
    const auto cache = AppDataFolders::getUserCacheFolder();
    if (!AppDataFolders::isAvailable(cache))
        return {};
    return cache.getChildFile("CopperMoss").getChildFile("WUMP").getChildFile("preset-library.sqlite");
}

std::uint64_t PresetLibraryIndex::tableKeyOf(const std::vector<juce::String>& ids)
{
    // FNV-1a over the ids, each ended by a zero byte; the top bit cleared, as SQLite keeps signed numbers.
    std::uint64_t hash = 1469598103934665603ull;
    for (const auto& id : ids)
    {
        for (const auto* c = id.toRawUTF8(); *c != 0; ++c)
            hash = (hash ^ static_cast<std::uint8_t>(*c)) * 1099511628211ull;
        hash = (hash ^ 0u) * 1099511628211ull;
    }
    return hash & 0x7fffffffffffffffull;
}

std::int64_t PresetLibraryIndex::nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t PresetLibraryIndex::sameMomentNs()
{
    return sameMoment.load(std::memory_order_relaxed);
}

PresetLibraryIndex::ScopedSameMomentForTesting::ScopedSameMomentForTesting(std::int64_t ns)
    : previous(sameMoment.exchange(ns))
{
}

PresetLibraryIndex::ScopedSameMomentForTesting::~ScopedSameMomentForTesting()
{
    sameMoment = previous;
}

int PresetLibraryIndex::setAsideSoFar()
{
    return indexesSetAside.load();
}

PresetLibraryIndex::Folder PresetLibraryIndex::load(const juce::File& file, const juce::String& folder,
                                                    std::uint64_t tableKey)
{
    Folder result;
    const auto whole = forEachBlock(file, folder, tableKey,
                                    [&](std::string_view block) { result.blocks.emplace_back(block); });
    if (!whole.has_value())
        return {};
    result.found = true;
    result.whole = *whole;
    return result;
}

std::optional<bool> PresetLibraryIndex::forEachBlock(const juce::File& file, const juce::String& folder,
                                                     std::uint64_t tableKey,
                                                     const std::function<void(std::string_view)>& take)
{
    if (file == juce::File())
        return std::nullopt;
    const auto path = file.getFullPathName().toStdString();
    if (whatLiesAt(path) == Lies::nothing)
        return std::nullopt;

    // Opened for writing where it can be (WAL wants its shared-memory file), else only for reading; never made.
    std::optional<Connection> opened;
    opened.emplace(path, false, true);
    if (!opened->ok && !opened->broken)
        opened.emplace(path, false, false);
    auto& index = *opened;
    if (!index.ok)
    {
        if (index.broken)
            setIndexAside(path);
        return std::nullopt;
    }
    const auto failed = [&](int error) -> std::optional<bool>
    {
        index.judge(error);
        if (index.broken)
            setIndexAside(path);
        return std::nullopt;
    };

    // One read transaction: the folder's verdict and its rows are of one write.
    if (!execute(index.db, "BEGIN"))
        return failed(sqlite3_errcode(index.db));
    Statement wholeOf(index.db, "SELECT whole FROM folders WHERE tbl=?1 AND folder=?2");
    if (!wholeOf.ok())
        return failed(sqlite3_errcode(index.db));
    wholeOf.bind(1, static_cast<std::int64_t>(tableKey));
    wholeOf.bind(2, folder.toStdString());
    const auto stepped = wholeOf.step();
    if (stepped == SQLITE_DONE)
        return std::nullopt;
    if (stepped != SQLITE_ROW)
        return failed(stepped);
    const bool whole = wholeOf.integer(0) != 0;

    Statement blocks(index.db, "SELECT rows FROM blocks WHERE tbl=?1 AND folder=?2");
    if (!blocks.ok())
        return failed(sqlite3_errcode(index.db));
    blocks.bind(1, static_cast<std::int64_t>(tableKey));
    blocks.bind(2, folder.toStdString());
    for (int count = 0;; ++count)
    {
        const auto step = blocks.step();
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW)
            return failed(step);
        if (count >= blocksPerFolder)
            return std::nullopt; // not what store writes
        // Seen where SQLite holds it, until the next step: a folder's rows are never all copied at once.
        take(blocks.blobView(0));
    }
    return whole;
}

std::optional<PresetLibraryIndex::Row> PresetLibraryIndex::rowOf(const juce::File& file, const juce::String& folder,
                                                                 std::uint64_t tableKey, const std::string& path)
{
    if (file == juce::File() || path.empty())
        return std::nullopt;
    const auto indexPath = file.getFullPathName().toStdString();
    if (whatLiesAt(indexPath) == Lies::nothing)
        return std::nullopt;
    // Another process's write is waited for briefly (whoever asks may be the message thread, at a click), and
    // nothing is set aside here: whoever asks has the file itself to read instead.
    std::optional<Connection> opened;
    opened.emplace(indexPath, false, true, nullptr, rowWaitMs);
    if (!opened->ok && !opened->broken)
        opened.emplace(indexPath, false, false, nullptr, rowWaitMs);
    auto& index = *opened;
    if (!index.ok)
        return std::nullopt;
    Statement block(index.db, "SELECT rows FROM blocks WHERE tbl=?1 AND folder=?2 AND block=?3");
    if (!block.ok())
        return std::nullopt;
    block.bind(1, static_cast<std::int64_t>(tableKey));
    block.bind(2, folder.toStdString());
    block.bind(3, static_cast<std::int64_t>(blockOf(path)));
    if (block.step() != SQLITE_ROW)
        return std::nullopt;
    const auto bytes = block.blobView(0);
    RowView view;
    for (size_t at = 0; at < bytes.size() && nextRow(bytes, at, view);)
        if (view.path == path)
        {
            return ownedRow(view);
        }
    return std::nullopt;
}

bool PresetLibraryIndex::nextRow(std::string_view block, size_t& at, RowView& row)
{
    constexpr size_t maxPathBytes = 16384, maxNameBytes = 4096, maxValuesBytes = 1 << 20;
    std::uint8_t preset = 0;
    return unpackView(block, at, row.path, maxPathBytes) && unpack(block, at, row.stamp.device) &&
           unpack(block, at, row.stamp.inode) && unpack(block, at, row.stamp.size) &&
           unpack(block, at, row.stamp.modifiedNs) && unpack(block, at, row.stamp.changedNs) &&
           unpack(block, at, row.checkedNs) && unpack(block, at, preset) && preset <= 1 &&
           (row.preset = preset == 1, true) && unpackView(block, at, row.name, maxNameBytes) &&
           unpackView(block, at, row.values, maxValuesBytes) && !row.path.empty();
}

bool PresetLibraryIndex::nextRow(const std::string& block, size_t& at, Row& row)
{
    RowView view;
    if (!nextRow(std::string_view(block), at, view))
        return false;
    row = ownedRow(view);
    return true;
}

bool PresetLibraryIndex::isTrusted(const FileStamp& stamp, std::int64_t checkedNs)
{
    const auto lastChange = std::max(stamp.modifiedNs, stamp.changedNs);
    return lastChange <= checkedNs - sameMomentNs();
}

bool PresetLibraryIndex::store(const juce::File& file, std::uint64_t tableKey, const std::vector<Change>& changes,
                               const std::atomic<bool>* stop)
{
    if (file == juce::File() || changes.empty())
        return false;
    if (!file.getParentDirectory().createDirectory())
        return false;
    const auto path = file.getFullPathName().toStdString();

    std::optional<Connection> opened;
    opened.emplace(path, true, true, stop);
    if (!opened->ok && opened->broken)
    {
        // What is in the way goes aside, and a new index is made in its place.
        opened.reset();
        setIndexAside(path);
        opened.emplace(path, true, true, stop);
    }
    auto& index = *opened;
    if (!index.ok)
        return false;

    if (!execute(index.db, "BEGIN IMMEDIATE"))
        return false;
    Statement readBlock(index.db, "SELECT rows FROM blocks WHERE tbl=?1 AND folder=?2 AND block=?3");
    Statement writeBlock(index.db, "INSERT OR REPLACE INTO blocks(tbl, folder, block, rows) VALUES(?1, ?2, ?3, ?4)");
    Statement dropBlock(index.db, "DELETE FROM blocks WHERE tbl=?1 AND folder=?2 AND block=?3");
    Statement verdict(index.db, "INSERT OR REPLACE INTO folders(tbl, folder, whole) VALUES(?1, ?2, ?3)");
    Statement known(index.db, "INSERT OR IGNORE INTO folders(tbl, folder, whole) VALUES(?1, ?2, 0)");
    bool written = readBlock.ok() && writeBlock.ok() && dropBlock.ok() && verdict.ok() && known.ok();
    const auto key = static_cast<std::int64_t>(tableKey);
    for (const auto& change : changes)
    {
        if (!written)
            break;
        const auto folder = change.folder.toStdString();
        // The blocks the changes touch, read, changed and written back whole.
        std::map<int, std::vector<const Row*>> rowsOf;
        std::map<int, std::vector<const std::string*>> goneOf;
        for (const auto& row : change.rows)
            rowsOf[blockOf(row.path)].push_back(&row);
        for (const auto& gone : change.gone)
            goneOf[blockOf(gone)].push_back(&gone);
        std::vector<int> touched;
        for (const auto& [block, rows] : rowsOf)
            touched.push_back(block);
        for (const auto& [block, gone] : goneOf)
            if (rowsOf.count(block) == 0)
                touched.push_back(block);

        for (const auto block : touched)
        {
            readBlock.reset();
            readBlock.bind(1, key);
            readBlock.bind(2, folder);
            readBlock.bind(3, static_cast<std::int64_t>(block));
            std::map<std::string, Row> rows;
            const auto step = readBlock.step();
            if (step == SQLITE_ROW)
            {
                // A block that does not unpack is written anew from what unpacked of it.
                forEachRow(readBlock.blob(0), [&](Row&& row, bool) { rows[row.path] = std::move(row); });
            }
            else if (step != SQLITE_DONE)
            {
                written = false;
                break;
            }
            for (const auto* row : rowsOf[block])
                rows[row->path] = *row;
            for (const auto* gone : goneOf[block])
                rows.erase(*gone);

            std::string packed;
            for (const auto& [path, row] : rows)
                packRow(packed, row);
            auto& statement = rows.empty() ? dropBlock : writeBlock;
            statement.reset();
            statement.bind(1, key);
            statement.bind(2, folder);
            statement.bind(3, static_cast<std::int64_t>(block));
            if (!rows.empty())
                statement.bindBlob(4, packed);
            if (statement.step() != SQLITE_DONE)
            {
                written = false;
                break;
            }
        }
        if (!written)
            break;
        auto& folderRow = change.walked ? verdict : known;
        folderRow.reset();
        folderRow.bind(1, key);
        folderRow.bind(2, folder);
        if (change.walked)
            folderRow.bind(3, change.whole ? 1 : 0);
        written = folderRow.step() == SQLITE_DONE;
    }
    if (!written || !execute(index.db, "COMMIT"))
    {
        const auto error = sqlite3_errcode(index.db);
        execute(index.db, "ROLLBACK");
        index.judge(error);
        if (index.broken)
            setIndexAside(path);
        return false;
    }
    return true;
}
