// The table codec: opening, live reads, in-place writes, appends, pack, zap.
//
// Every read goes to the file now (pread), so writes made through another
// handle, or another process, are seen at once. A handle also notices when
// the file at its path was replaced (pack writes a new file and renames it
// over the old one) and reopens it.
//
// Writers take the table's write lock (an open-file-description lock, so
// handles in one process exclude each other as well) around each change. A
// statement's read holds the table shared (read_share.h), and the writes
// that change records a reader may be reading (in place, or a new file
// renamed over the table) wait for such reads to end. An append writes the
// record and the end-of-file mark first and raises the header's record count
// afterwards; a reader takes the smaller of the header count and what the
// file length holds, so a crash in the middle of an append loses at most the
// record being written.
#include "platform/dbf/dbf.h"
#include "platform/dbf/written_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/dbf/field_codec.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/memo_file.h"
#include "platform/dbf/read_share.h"
#include "platform/dbf/table_header.h"
#include "platform/dbf/undo_journal.h"
#include "platform/fs/fs.h"

namespace qm::dbf {

// The error numbers are the classic database engine's, which callers and the
// error texts know:
//   NotFound       3024  could not find file
//   Exists         3010  table already exists
//   NotDbf         3049  cannot open database (not a database file / damaged)
//   Corrupt        3049  cannot open database (damaged)
//   Truncated      3049  cannot open database (damaged)
//   NoSuchField    3265  item not found in this collection
//   ValueTooWide   3163  the field is too small to accept the data
//   BadValue       3464  data type mismatch
//   BadDefinition  3259  invalid field data type
//   RecordRange    3021  no current record
//   Locked         3051  the file is in use / needs permission
//   Io             3043  disk or network error
//   LayoutChanged  3043  disk or network error (the file changed under a read)
int errorNumberFor(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::NotFound: return 3024;
    case ErrorKind::Exists: return 3010;
    case ErrorKind::NotDbf: return 3049;
    case ErrorKind::Corrupt: return 3049;
    case ErrorKind::Truncated: return 3049;
    case ErrorKind::NoSuchField: return 3265;
    case ErrorKind::ValueTooWide: return 3163;
    case ErrorKind::BadValue: return 3464;
    case ErrorKind::BadDefinition: return 3259;
    case ErrorKind::RecordRange: return 3021;
    case ErrorKind::Locked: return 3051;
    case ErrorKind::Io: return 3043;
    case ErrorKind::LayoutChanged: return 3043;
    }
    return 3043;
}

using namespace detail;
namespace stdfs = std::filesystem;

namespace {

bool isPermission(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Opens the table file; a file that cannot be written is opened read-only
// (and `mode` says so, and `refusal` why the system refused the writing).
FileHandle openTableFile(const stdfs::path& file, Table::Mode& mode, std::string* refusal = nullptr) {
    int fd = -1;
    if (mode == Table::Mode::ReadWrite) {
        fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        const int err = errno;
        if (fd < 0 && isPermission(err)) {
            mode = Table::Mode::ReadOnly;
            if (refusal) *refusal = errnoText(err, file);
        } else if (fd < 0) {
            throwErrno(err, file, "cannot open the table");
        }
    }
    if (fd < 0) {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throwErrno(errno, file, "cannot open the table");
    }
    FileHandle h(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throwErrno(errno, file, "cannot open the table");
    if (!S_ISREG(st.st_mode)) fail(ErrorKind::NotDbf, file, "not a table file");
    return h;
}

// The path as given when it exists, else the case-blind match in its folder.
stdfs::path resolveTable(const stdfs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) return file;
    if (auto found = fs::findCaseBlind(file.parent_path(), file.filename().string())) return *found;
    fail(ErrorKind::NotFound, file, "could not find the file");
}

// The file a table's bytes live in: the target of a link (the link is the
// user's and stays), else the path itself.
stdfs::path realFileOf(const stdfs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
    std::error_code ec;
    stdfs::path target = stdfs::canonical(file, ec);
    return ec ? file : target;
}

// Whether a file written anew by this process can be given the owner and
// group of the file it replaces.
bool canGiveOwner(const struct stat& st) {
    if (::geteuid() == 0) return true;
    if (st.st_uid != ::geteuid()) return false;
    if (st.st_gid == ::getegid()) return true;
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(n, 0)));
    const int got = n > 0 ? ::getgroups(n, groups.data()) : 0;
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == st.st_gid) return true;
    return false;
}

std::atomic<std::uint64_t> g_changes{0};
std::mutex g_tidiedMutex;
std::map<std::string, std::int64_t> g_tidied;  // table file -> its folder's time when last tidied
// Per file: its count of writes and the records its recent writes changed.
struct RecordRun {
    std::uint64_t write = 0;  // the file's count after the write
    std::uint32_t first = 0, count = 0;
};
struct FileChanges {
    std::uint64_t writes = 0;
    std::uint64_t growth = 0;  // writes that may have changed the record count or layout
    // Writes up to this count are not all in `runs`: a write changed the
    // file otherwise (appended, emptied, wrote it anew), or its runs were
    // let go to keep the list short.
    std::uint64_t knownFrom = 0;
    std::vector<RecordRun> runs;
};
constexpr std::size_t kRunsKept = 8192;
std::mutex g_fileChangesMutex;
std::map<std::pair<std::uint64_t, std::uint64_t>, FileChanges> g_fileChanges;

// What one write of a file changed: some records (`runs`), or, with
// `otherwise`, more than its records.
struct WriteNote {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // first record, count
    bool otherwise = false;
    void records(std::uint32_t first, std::uint32_t count) {
        if (!runs.empty() && runs.back().first + runs.back().second == first)
            runs.back().second += count;
        else
            runs.emplace_back(first, count);
    }
    void clear() {
        runs.clear();
        otherwise = false;
    }
};

void countChangeOf(dev_t dev, ino_t ino, const WriteNote& note) {
    std::lock_guard lock(g_fileChangesMutex);
    FileChanges& f = g_fileChanges[{std::uint64_t(dev), std::uint64_t(ino)}];
    ++f.writes;
    if (note.otherwise || f.runs.size() + note.runs.size() > kRunsKept) {
        f.knownFrom = f.writes;
        f.runs.clear();
        return;
    }
    for (const auto& [first, count] : note.runs) f.runs.push_back({f.writes, first, count});
}
void countChangeOf(dev_t dev, ino_t ino) { countChangeOf(dev, ino, WriteNote{{}, true}); }

// The open handles of this process per table file (a link's target), and the
// tables whose blank journal this process keeps for its next change: the
// last handle of such a table to close removes the journal.
std::mutex g_handlesMutex;
std::map<std::string, int> g_handles;
std::set<std::string> g_keptJournals;

// The work tables of this process's runs, by device, file number and path.
std::mutex g_workTablesMutex;
std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> g_workTables;

// Moves whenever a table may leave the work tables or the tables to flush:
// a handle that noted its table's writes since then need not note them
// again (a table written record by record notes it once).
std::atomic<std::uint64_t> g_tableSetsChanged{1};

void noteWorkTable(dev_t dev, ino_t ino, const stdfs::path& real) {
    std::lock_guard lock(g_workTablesMutex);
    g_workTables.insert({std::uint64_t(dev), std::uint64_t(ino), real.lexically_normal().string()});
    g_tableSetsChanged.fetch_add(1, std::memory_order_relaxed);
}

bool isWorkTable(dev_t dev, ino_t ino, const stdfs::path& real) {
    std::lock_guard lock(g_workTablesMutex);
    return !g_workTables.empty() &&
           g_workTables.count({std::uint64_t(dev), std::uint64_t(ino), real.lexically_normal().string()}) > 0;
}

// The run tables of this process (see markRunTable), by device, file number
// and path, and the tables this process wrote without flushing them since.
std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> g_runTables;
std::mutex g_unflushedMutex;
std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> g_unflushed;

bool isRunTable(dev_t dev, ino_t ino, const stdfs::path& real) {
    std::lock_guard lock(g_workTablesMutex);
    return !g_runTables.empty() &&
           g_runTables.count({std::uint64_t(dev), std::uint64_t(ino), real.lexically_normal().string()}) > 0;
}

// A table removed is no run or work table any more: a file that later
// takes its number at its path is another table.
void forgetTable(dev_t dev, ino_t ino, const stdfs::path& real) {
    std::lock_guard lock(g_workTablesMutex);
    const std::tuple<std::uint64_t, std::uint64_t, std::string> key{std::uint64_t(dev), std::uint64_t(ino),
                                                                    real.lexically_normal().string()};
    g_workTables.erase(key);
    g_runTables.erase(key);
    g_tableSetsChanged.fetch_add(1, std::memory_order_relaxed);
}

void noteUnflushed(dev_t dev, ino_t ino, const stdfs::path& real) {
    std::lock_guard lock(g_unflushedMutex);
    g_unflushed.insert({std::uint64_t(dev), std::uint64_t(ino), real.lexically_normal().string()});
}

// Run tables this process made whose names are not flushed yet (by path):
// the next durable point flushes their folders, so that what it puts on the
// disk of them is found under their names after a power cut.
std::set<std::string> g_unflushedNames;

void forgetUnflushed(dev_t dev, ino_t ino, const stdfs::path& real) {
    std::lock_guard lock(g_unflushedMutex);
    if (!g_unflushed.empty()) g_unflushed.erase({std::uint64_t(dev), std::uint64_t(ino), real.lexically_normal().string()});
    g_tableSetsChanged.fetch_add(1, std::memory_order_relaxed);
}

// The paths at which this process makes its next run or work tables.
std::map<std::string, Keeping> g_nextKeeping;

Keeping takeKeeping(const stdfs::path& file) {
    std::lock_guard lock(g_workTablesMutex);
    if (g_nextKeeping.empty()) return Keeping::Durable;
    const auto it = g_nextKeeping.find(file.lexically_normal().string());
    if (it == g_nextKeeping.end()) return Keeping::Durable;
    const Keeping keeping = it->second;
    g_nextKeeping.erase(it);
    return keeping;
}

void countHandle(const stdfs::path& real) {
    std::lock_guard lock(g_handlesMutex);
    ++g_handles[real.string()];
}

// True when the last handle of `real` is gone and this process kept a
// journal beside it.
bool dropHandle(const stdfs::path& real) {
    std::lock_guard lock(g_handlesMutex);
    const auto it = g_handles.find(real.string());
    if (it == g_handles.end() || --it->second > 0) return false;
    g_handles.erase(it);
    return g_keptJournals.erase(real.string()) > 0;
}

void noteKeptJournal(const stdfs::path& real) {
    std::lock_guard lock(g_handlesMutex);
    g_keptJournals.insert(real.string());
}

// Removes the blank journal kept beside `real` when no writer holds the
// table now (a writer that holds it uses it).
void retireKeptJournal(const stdfs::path& real) {
    FileHandle h(::open(real.c_str(), O_RDWR | O_CLOEXEC));
    if (!h.valid() || !tryLockFile(h.fd())) return;
    removeBlankJournal(real);
    unlockFile(h.fd());
}

// Puts back a journal left beside a table by a change cut short, when the
// table can be written and no writer holds it now (a writer that holds it
// settles it itself).
void settleLeftJournal(const stdfs::path& name, const stdfs::path& real) {
    if (!journalPending(real)) return;
    struct stat st {};
    FileHandle h(::open(real.c_str(), O_RDWR | O_CLOEXEC));
    if (!h.valid() || !tryLockFile(h.fd())) return;
    try {
        const TableLayout l = readLayout(h.fd(), name);
        if (settleJournal(h.fd(), TablePlace{real, name, l.headerLength, l.recordLength}) &&
            ::fstat(h.fd(), &st) == 0) {
            g_changes.fetch_add(1, std::memory_order_relaxed);
            countChangeOf(st.st_dev, st.st_ino);
        }
    } catch (const DbfError&) {
        // Left for the next writer, which reports what is wrong.
    }
    unlockFile(h.fd());
}

std::atomic<std::uint64_t> g_growth{0};

void countGrowthOf(dev_t dev, ino_t ino) {
    std::lock_guard lock(g_fileChangesMutex);
    ++g_fileChanges[{std::uint64_t(dev), std::uint64_t(ino)}].growth;
}

// Moves the growth counters, of all files and of the file written (before and
// after: a write anew gives the table another file), when a write that may
// change a table's record count or layout is over (whether it succeeded or
// not).
struct GrowthMark {
    GrowthMark(const dev_t& dev, const ino_t& ino) : dev_(dev), ino_(ino), wasDev_(dev), wasIno_(ino) {}
    GrowthMark(const GrowthMark&) = delete;
    GrowthMark& operator=(const GrowthMark&) = delete;
    ~GrowthMark() {
        countGrowthOf(wasDev_, wasIno_);
        if (dev_ != wasDev_ || ino_ != wasIno_) countGrowthOf(dev_, ino_);
        g_growth.fetch_add(1, std::memory_order_relaxed);
    }

private:
    const dev_t& dev_;
    const ino_t& ino_;
    dev_t wasDev_;
    ino_t wasIno_;
};

}  // namespace

struct Table::Impl {
    stdfs::path file;
    stdfs::path real;  // where the bytes live: a link's target, else `file`
    Mode mode = Mode::ReadWrite;
    // Why a handle asked for writing was opened read-only: the system's word
    // on the refused open (empty when the caller asked for reading).
    std::string readOnlyBecause;
    FileHandle fd;
    dev_t dev = 0;
    ino_t ino = 0;
    TableLayout layout;
    std::unique_ptr<MemoFile> memo;
    std::optional<DbfError> memoError;  // why the memo file is not available
    int lockDepth = 0;
    bool holding = false;
    std::optional<std::uint32_t> heldCount;  // while holding: the record count, when known
    WriteNote note;                          // what the write under way changed
    bool flushedWrite = false;               // the write under way ended flushed (its file whole)
    std::uint64_t notedAt = 0;               // g_tableSetsChanged when this file's writes were last noted
    // A statement's read under way (nested reads count) and the file it holds shared.
    int readDepth = 0;
    dev_t readDev = 0;
    ino_t readIno = 0;
    // The old images of the records a crash's journal holds, while this
    // handle cannot put them back: reads give them instead of the half
    // change. `overlayStamp` tells the journal they were read from.
    std::map<std::uint32_t, std::string> overlay;
    JournalStamp overlayStamp;
    // Why this handle's reads are refused: a crash's journal lies beside
    // the table that this user may not read, so the change it would put
    // back cannot be told from the records.
    std::optional<DbfError> journalUnreadable;
    // Moves whenever the handle takes a file of another layout (the table
    // was rebuilt under it): what a caller sized or indexed by the layout it
    // saw before no longer fits.
    std::uint64_t layoutGeneration = 0;

    Impl(stdfs::path f, Mode m) : file(std::move(f)), mode(m) { load(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (ino != 0) detachShare(dev, ino);
        if (real.empty() || !dropHandle(real)) return;
        retireKeptJournal(real);
    }

    void load() {
        const stdfs::path target = realFileOf(file);
        settleLeftJournal(file, target);
        Mode m = mode;
        std::string refusal;
        FileHandle h = openTableFile(file, m, &refusal);
        TableLayout l = readLayout(h.fd(), file);
        // A crash's journal this version cannot read keeps the table shut.
        if (journalPending(target)) refuseUnreadableJournal(h.fd(), TablePlace{target, file, l.headerLength, l.recordLength});
        struct stat st {};
        ::fstat(h.fd(), &st);
        std::unique_ptr<MemoFile> mf;
        std::optional<DbfError> merr;
        if (l.hasMemo) {
            try {
                auto found = MemoFile::find(file);
                if (!found) fail(ErrorKind::NotFound, MemoFile::nameFor(file), "could not find the memo file");
                mf = std::make_unique<MemoFile>(*found, m == Mode::ReadWrite);
            } catch (const DbfError& e) {
                merr = e;
            }
        }
        fd = std::move(h);
        if (real != target) {
            countHandle(target);
            if (!real.empty() && dropHandle(real)) retireKeptJournal(real);
        }
        real = target;
        if (m != mode) readOnlyBecause = refusal;
        mode = m;
        holdFileOf(st);
        if (!layout.fields.empty() && !sameLayoutAs(l)) ++layoutGeneration;
        layout = std::move(l);
        memo = std::move(mf);
        memoError = std::move(merr);
        loadOverlay();
    }

    bool sameLayoutAs(const TableLayout& l) const {
        if (l.headerLength != layout.headerLength || l.recordLength != layout.recordLength ||
            l.fields.size() != layout.fields.size())
            return false;
        for (std::size_t i = 0; i < l.fields.size(); ++i) {
            const FieldDef &a = l.fields[i], &b = layout.fields[i];
            if (a.name != b.name || a.type != b.type || a.length != b.length || a.decimals != b.decimals) return false;
        }
        return true;
    }

    // Fails when the handle took a file of another layout since `generation`.
    void checkLayoutSince(std::uint64_t generation) const {
        if (layoutGeneration != generation)
            fail(ErrorKind::LayoutChanged, file,
                 "the table was rebuilt with other fields (" + std::to_string(layout.fields.size()) + " fields of " +
                     std::to_string(layout.recordLength) + " bytes a record) while it was open");
    }

    // The handle now holds the file `st` names: its share of the file's
    // reads and locks moves there with it (the old file's share, and its
    // lock descriptor, go when no handle holds that file).
    void holdFileOf(const struct stat& st) {
        notedAt = 0;
        if (st.st_dev != dev || st.st_ino != ino) {
            attachShare(st.st_dev, st.st_ino);
            if (ino != 0) detachShare(dev, ino);
        }
        dev = st.st_dev;
        ino = st.st_ino;
    }

    // --- a crash's journal this handle cannot put back --------------------

    void loadOverlay() {
        overlay.clear();
        overlayStamp = {};
        journalUnreadable.reset();
        if (!journalPending(real)) return;
        const stdfs::path journal = journalPathFor(real);
        if (::access(journal.c_str(), R_OK) != 0 && isPermission(errno)) {
            overlayStamp = journalStampOf(real);
            journalUnreadable.emplace(ErrorKind::Locked, file,
                                      file.string() + ": a change of this table was cut short, and its journal " +
                                          journal.string() +
                                          " cannot be read by this user: its records may be half changed. Start "
                                          "the program as the user who owns the journal (it puts the change back), "
                                          "or give the journal to the data folder's group.");
            return;
        }
        try {
            overlay = oldImagesOf(fd.fd(), place(), overlayStamp);
        } catch (const DbfError&) {
            overlay.clear();
        }
    }

    // Outside a statement's read the journal may have been put back or
    // removed since: the old images hold while it is unchanged.
    void checkOverlay() {
        if ((overlay.empty() && !journalUnreadable) || readDepth > 0) return;
        if (!(journalStampOf(real) == overlayStamp)) loadOverlay();
    }

    // Refuses a read while a journal this user cannot read lies beside the table.
    void refuseForeignJournal() {
        checkOverlay();
        if (journalUnreadable) throw *journalUnreadable;
    }

    void applyOverlay(std::uint32_t first, std::size_t n, char* out) const {
        const std::size_t len = layout.recordLength;
        for (auto it = overlay.lower_bound(first); it != overlay.end() && it->first - first < n; ++it)
            if (it->second.size() == len) std::memcpy(out + std::size_t(it->first - first) * len, it->second.data(), len);
    }

    // --- a statement's read -----------------------------------------------

    void beginRead() {
        if (readDepth > 0) {
            ++readDepth;
            return;
        }
        for (int attempt = 0;; ++attempt) {
            refresh();
            beginShared(dev, ino, fd.fd(), file);
            struct stat st {};
            // A file renamed over ours before the lock was had is read instead.
            if (::stat(file.c_str(), &st) != 0 || (st.st_dev == dev && st.st_ino == ino) || attempt >= 10) break;
            endShared(dev, ino);
        }
        readDev = dev;
        readIno = ino;
        readDepth = 1;
        loadOverlay();
    }

    void endRead() {
        if (readDepth == 0 || --readDepth > 0) return;
        endShared(readDev, readIno);
    }

    // Reopens when the file at our path is no longer the one we hold; returns
    // the current length of the file we read.
    std::uint64_t refresh() {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) return sizeOf(fd.fd(), file);  // gone: keep what we hold
        if (st.st_dev == dev && st.st_ino == ino) return static_cast<std::uint64_t>(st.st_size);
        load();
        return sizeOf(fd.fd(), file);
    }

    std::uint32_t headerCount() const {
        unsigned char b[4] = {};
        if (readAt(fd.fd(), b, 4, kCountOffset, file) < 4) return 0;
        return getU32(b);
    }

    std::uint32_t countFor(std::uint64_t size) const {
        const std::uint64_t header = layout.headerLength;
        const std::uint64_t held = size < header ? 0 : (size - header) / layout.recordLength;
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(headerCount(), held));
    }

    std::uint64_t recordOffset(std::uint32_t recno) const {
        return layout.headerLength + std::uint64_t(recno) * layout.recordLength;
    }

    [[noreturn]] void outOfRange(std::uint32_t recno, std::uint32_t count) const {
        fail(ErrorKind::RecordRange, file,
             "no record " + std::to_string(recno) + " (the table holds " + std::to_string(count) + ")");
    }

    void checkField(int field) const {
        if (field < 0 || static_cast<std::size_t>(field) >= layout.fields.size())
            fail(ErrorKind::NoSuchField, file, "no field number " + std::to_string(field));
    }

    // One record's image, read now. A file of another layout taken on the
    // way (the table was rebuilt under the handle) fails with LayoutChanged:
    // the caller's field numbers were those of the old layout.
    std::string readImage(std::uint32_t recno) {
        const std::uint64_t generation = layoutGeneration;
        const std::uint32_t count = countFor(refresh());
        checkLayoutSince(generation);
        if (recno >= count) outOfRange(recno, count);
        std::string image(layout.recordLength, '\0');
        char* out = image.data();
        if (readAt(fd.fd(), out, layout.recordLength, recordOffset(recno), file) < layout.recordLength)
            outOfRange(recno, count);
        if ((!overlay.empty() || journalUnreadable) && !holding) {
            refuseForeignJournal();
            applyOverlay(recno, 1, out);
        }
        return image;
    }

    MemoFile& memoFile() {
        if (memo) return *memo;
        if (memoError) throw *memoError;
        fail(ErrorKind::NotFound, MemoFile::nameFor(file), "could not find the memo file");
    }

    Value decode(const char* image, int field) {
        const FieldDef& f = layout.fields[static_cast<std::size_t>(field)];
        std::string_view bytes(image + layout.offsets[static_cast<std::size_t>(field)],
                               static_cast<std::size_t>(f.length));
        if (f.type != FieldType::Memo) return detail::decodeField(f, bytes, file);
        auto block = memoBlock(f, bytes, file);
        if (!block) return std::monostate{};
        std::string text = memoFile().read(*block);
        if (text.empty()) return std::monostate{};
        return text;
    }

    // --- writing --------------------------------------------------------

    // A write on a read-only handle: told with the system's reason when the
    // table was to be written and the system refused it.
    [[noreturn]] void refuseReadOnly() const {
        if (readOnlyBecause.empty()) fail(ErrorKind::Locked, file, "the table is open read-only");
        fail(ErrorKind::Locked, file,
             "the table is open read-only, because it could not be opened for writing: " + readOnlyBecause);
    }

    void acquire() {
        if (mode != Mode::ReadWrite) refuseReadOnly();
        if (lockDepth > 0) {
            ++lockDepth;
            return;
        }
        const std::uint64_t generation = layoutGeneration;
        for (int attempt = 0;; ++attempt) {
            lockFile(fd.fd(), file);
            struct stat st {};
            if (::stat(file.c_str(), &st) != 0) {
                int err = errno;
                unlockFile(fd.fd());
                throwErrno(err, file, "the table file is gone");
            }
            if (st.st_dev == dev && st.st_ino == ino) break;
            // Replaced under us (packed by another handle): take the new file.
            unlockFile(fd.fd());
            if (attempt >= 10) fail(ErrorKind::Locked, file, "the file keeps being replaced");
            load();
            if (mode != Mode::ReadWrite) refuseReadOnly();
        }
        if (layoutGeneration != generation) {
            // The table was rebuilt with other fields: what the caller
            // encoded or numbered for the old ones must not go into it.
            unlockFile(fd.fd());
            checkLayoutSince(generation);
        }
        noteLockHeld(fd.fd());
        lockDepth = 1;
        try {
            // What a crash of an earlier writer left: its journal is put
            // back before anything else is written, its work files go.
            if (settleJournal(fd.fd(), place())) note.otherwise = true;
            overlay.clear();
            tidyFolder();
        } catch (...) {
            lockDepth = 0;
            noteLockDropped(fd.fd());
            unlockFile(fd.fd());
            throw;
        }
    }

    void release() {
        g_changes.fetch_add(1, std::memory_order_relaxed);
        // What was written stays to be flushed at the next point that counts
        // on it (work tables are never flushed).
        if (!flushedWrite && (note.otherwise || !note.runs.empty())) {
            const std::uint64_t now = g_tableSetsChanged.load(std::memory_order_relaxed);
            if (notedAt != now) {
                if (!isWorkTable(dev, ino, real)) noteUnflushed(dev, ino, real);
                notedAt = now;
            }
        }
        flushedWrite = false;
        countChangeOf(dev, ino, note);
        note.clear();
        if (lockDepth > 0 && --lockDepth == 0) {
            noteLockDropped(fd.fd());
            unlockFile(fd.fd());
        }
    }

    // Removes the work files a crash left beside the table: at this
    // process's first write of it, and again whenever the folder changed
    // since (a folder's time moves with every file made or removed in it).
    void tidyFolder() {
        struct stat st {};
        const stdfs::path folder = real.parent_path().empty() ? stdfs::path(".") : real.parent_path();
        if (::stat(folder.c_str(), &st) != 0) return;
        const std::int64_t changed = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        {
            std::lock_guard lock(g_tidiedMutex);
            auto [it, fresh] = g_tidied.try_emplace(real.string(), changed);
            if (!fresh && it->second == changed) return;
            it->second = changed;
        }
        removeStaleWorkFiles(real);
    }

    TablePlace place() const { return TablePlace{real, file, layout.headerLength, layout.recordLength}; }

    // While writes are held, the lock stays taken and the record count is
    // known without asking the file: nobody else can append meanwhile.
    void hold() {
        if (holding) return;
        acquire();
        try {
            heldCount = countFor(sizeOf(fd.fd(), file));
        } catch (...) {
            release();
            throw;
        }
        holding = true;
    }
    void unhold() {
        if (!holding) return;
        holding = false;
        heldCount.reset();
        release();
    }
    // The record count for a writer that holds the lock.
    std::uint32_t lockedCount() const { return heldCount ? *heldCount : countFor(sizeOf(fd.fd(), file)); }
    // Writes a record image (deletion flag first) over record `recno`, all
    // but the deletion flag, with one write. Under the write lock.
    void writeImage(std::uint32_t recno, const char* image) {
        const std::uint32_t count = lockedCount();
        if (recno >= count) outOfRange(recno, count);
        note.records(recno, 1);
        writeAt(fd.fd(), image + 1, layout.recordLength - 1u, recordOffset(recno) + 1, file);
    }

    struct WriteLock {
        Impl& d;
        explicit WriteLock(Impl& impl) : d(impl) { d.acquire(); }
        ~WriteLock() { d.release(); }
        WriteLock(const WriteLock&) = delete;
        WriteLock& operator=(const WriteLock&) = delete;
    };

    // Encodes values into a record image at `out` (recordLength bytes).
    // Everything is checked before any memo text is stored; with
    // `storeMemos` false nothing is stored and memo fields are left blank.
    void encodeInto(const std::vector<Value>& values, char* out, bool storeMemos = true) {
        const auto& fields = layout.fields;
        if (values.size() > fields.size())
            fail(ErrorKind::BadValue, file,
                 std::to_string(values.size()) + " values for " + std::to_string(fields.size()) + " fields");
        static const Value blank;
        out[0] = ' ';
        std::vector<std::pair<std::size_t, std::string>> memos;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Value& v = i < values.size() ? values[i] : blank;
            char* at = out + layout.offsets[i];
            if (fields[i].type == FieldType::Memo) {
                auto text = memoText(fields[i], v, file);
                if (text) memos.emplace_back(i, std::move(*text));
                else encodeMemoBlock(std::nullopt, at);
            } else {
                encodeField(fields[i], v, at, file);
            }
        }
        if (memos.empty() || !storeMemos) return;
        WriteLock lock(*this);
        MemoFile& mf = memoFile();
        for (auto& [i, text] : memos) encodeMemoBlock(mf.append(text), out + layout.offsets[i]);
    }

    // Encodes one field's value into `out` (the field's width), storing memo
    // text when there is some. Call with the write lock held.
    void encodeOne(int field, const Value& v, char* out) {
        const FieldDef& f = layout.fields[static_cast<std::size_t>(field)];
        if (f.type != FieldType::Memo) {
            encodeField(f, v, out, file);
            return;
        }
        auto text = memoText(f, v, file);
        encodeMemoBlock(text ? std::optional<std::uint32_t>(memoFile().append(*text)) : std::nullopt, out);
    }

    // Writes `n` encoded records (followed by the end-of-file mark, all in
    // `bytes`) after the last record, then raises the header count. Returns
    // the first new record's number.
    std::uint32_t appendBlock(const char* bytes, std::size_t size, std::uint32_t n,
                              std::optional<std::uint64_t> encodedFor = std::nullopt) {
        WriteLock lock(*this);
        if (encodedFor) checkLayoutSince(*encodedFor);
        GrowthMark grown(dev, ino);
        const std::uint32_t count = lockedCount();
        if (std::uint64_t(count) + n > 0xFFFFFFFFull) fail(ErrorKind::Io, file, "the table is full");
        heldCount.reset();  // unknown should a write below fail
        note.otherwise = true;
        writeAt(fd.fd(), bytes, size, recordOffset(count), file);
        unsigned char head[7];
        fillDateAndCount(head, count + n);
        writeAt(fd.fd(), head, sizeof head, 1, file);
        if (holding) heldCount = count + n;
        return count;
    }

    // Writes the table anew beside its file and renames the new file over
    // it, so a failure or a crash leaves the old table whole or the new one.
    // `take(recno, image, out)` appends to `out` what the new file holds for
    // record `recno` and says whether it holds anything. Under the write
    // lock; afterwards the handle holds the new file (and its lock).
    template <class Take>
    void rewrite(Take take) {
        heldCount.reset();
        note.otherwise = true;
        countChangeOf(dev, ino);  // the old file's records are no longer the table's
        const int old = fd.fd();
        const std::uint32_t count = countFor(sizeOf(old, file));
        const std::size_t len = layout.recordLength;
        struct stat was {};
        if (::fstat(old, &was) != 0) throwErrno(errno, file, "cannot write the table anew");
        // Written beside the real file (a link's target) and renamed over it.
        std::string tmpl = workFileTemplate(real);
        FileHandle tmp(::mkostemp(tmpl.data(), O_CLOEXEC));
        if (!tmp.valid()) throwErrno(errno, file, "cannot write the table anew");
        const stdfs::path tmpPath = tmpl;
        std::uint32_t kept = 0;
        const bool flush = !isWorkTable(dev, ino, real);
        // What the change may count on is on the disk before it.
        if (flush) flushWrittenTables();
        try {
            std::string header(layout.headerLength, '\0');
            readAt(old, header.data(), header.size(), 0, file);
            std::uint64_t out = header.size();
            const std::uint32_t chunk = std::max<std::uint32_t>(
                1, std::min<std::uint32_t>(count, static_cast<std::uint32_t>((1u << 20) / len)));
            std::string in(static_cast<std::size_t>(chunk) * len, '\0');
            std::string keep;
            keep.reserve(in.size() + 1);
            for (std::uint32_t first = 0; first < count; first += chunk) {
                const std::uint32_t n = std::min(chunk, count - first);
                const std::size_t got = readAt(old, in.data(), n * len, recordOffset(first), file) / len;
                keep.clear();
                for (std::size_t r = 0; r < got; ++r)
                    if (take(first + static_cast<std::uint32_t>(r), std::string_view(in).substr(r * len, len), keep))
                        ++kept;
                writeAt(tmp.fd(), keep.data(), keep.size(), out, file);
                out += keep.size();
                if (got < n) break;
            }
            const char eof = static_cast<char>(kEndOfFile);
            writeAt(tmp.fd(), &eof, 1, out, file);
            fillDateAndCount(reinterpret_cast<unsigned char*>(header.data()) + 1, kept);
            writeAt(tmp.fd(), header.data(), header.size(), 0, file);
            // The new file keeps the old one's owner, group and access rights.
            if (::fchown(tmp.fd(), was.st_uid, was.st_gid) != 0) ::fchown(tmp.fd(), static_cast<uid_t>(-1), was.st_gid);
            ::fchmod(tmp.fd(), was.st_mode & 07777);
            if (flush) syncData(tmp.fd(), file);
            // Hold the new file's lock before it becomes visible at the path.
            lockFile(tmp.fd(), file);
            // Readers of other workstations finish the old file first.
            ExclusiveHold visible(dev, ino, old, file);
            if (::rename(tmpPath.c_str(), real.c_str()) != 0) throwErrno(errno, file, "cannot replace the table");
        } catch (...) {
            ::unlink(tmpPath.c_str());
            throw;
        }
        if (flush) syncFolderOf(real);
        struct stat st {};
        ::fstat(tmp.fd(), &st);
        noteLockDropped(old);
        noteLockHeld(tmp.fd());
        fd = std::move(tmp);  // closing the old file drops its lock; waiters then find the new one
        holdFileOf(st);
        if (!flush) noteWorkTable(dev, ino, real);  // the work table's new file is the work table still
        flushedWrite = flush;
        if (holding) heldCount = kept;
    }

    // Writes the images in place of the records of those numbers, all or
    // none: their old bytes go to the undo journal first, which puts them
    // back when a write fails (or, after a crash, at the next open). Under
    // the write lock; the file and the record count stay.
    void writeInPlace(const std::map<std::uint32_t, std::string>& images) {
        struct stat st {};
        if (::fstat(fd.fd(), &st) != 0) throwErrno(errno, file, "cannot write the table");
        const TablePlace at = place();
        for (const auto& entry : images) note.records(entry.first, 1);
        const bool flush = !isWorkTable(dev, ino, real);
        if (flush) flushWrittenTables();
        WrittenJournal journal;
        writeJournal(fd.fd(), at, images, st.st_mode, flush, journal);
        try {
            // Readers of other workstations see none of it or all of it.
            ExclusiveHold visible(dev, ino, fd.fd(), file);
            // Runs of neighbouring records go with one write each.
            std::string run;
            for (auto it = images.begin(); it != images.end();) {
                const std::uint32_t first = it->first;
                run.clear();
                for (std::uint32_t next = first; it != images.end() && it->first == next && run.size() < (1u << 20);
                     ++it, ++next)
                    run += it->second;
                writeAt(fd.fd(), run.data(), run.size(), recordOffset(first), file);
            }
            if (flush) syncData(fd.fd(), file);
            flushedWrite = flush;
            if (finishJournal(journal, at, flush)) noteKeptJournal(real);
        } catch (...) {
            try {
                settleJournal(fd.fd(), at, true);
            } catch (const DbfError&) {
                // The journal stays; the next open or write puts it back.
            }
            throw;
        }
    }

    // Whether a change of `changed` records out of `count` is written in
    // place: up to half the table, or any change of a table whose owner a
    // file written anew could not keep.
    bool changesInPlace(std::size_t changed, std::uint32_t count) const {
        if (std::uint64_t(changed) * 2 <= count) return true;
        struct stat st {};
        return ::fstat(fd.fd(), &st) == 0 && !canGiveOwner(st);
    }
};

// --- opening ----------------------------------------------------------------

void Table::holdWrites() { d_->hold(); }

void Table::sync() {
    if (d_->mode != Mode::ReadWrite || isWorkTable(d_->dev, d_->ino, d_->real)) return;
    syncData(d_->fd.fd(), d_->file);
    forgetUnflushed(d_->dev, d_->ino, d_->real);
}

bool Table::flushesEachChange() const {
    return d_->mode == Mode::ReadWrite && !isWorkTable(d_->dev, d_->ino, d_->real) &&
           !isRunTable(d_->dev, d_->ino, d_->real);
}

void flushWrittenTables() {
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> tables;
    std::set<std::string> names;
    {
        std::lock_guard lock(g_unflushedMutex);
        tables.swap(g_unflushed);
        names.swap(g_unflushedNames);
        g_tableSetsChanged.fetch_add(1, std::memory_order_relaxed);
    }
    for (const auto& [dev, ino, path] : tables) {
        FileHandle h(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        // A table written anew since was flushed whole before its name.
        if (!h.valid() || ::fstat(h.fd(), &st) != 0 || std::uint64_t(st.st_dev) != dev ||
            std::uint64_t(st.st_ino) != ino)
            continue;
        try {
            syncData(h.fd(), path);
        } catch (...) {
            std::lock_guard lock(g_unflushedMutex);
            g_unflushed.insert({dev, ino, path});
            g_unflushedNames.insert(names.begin(), names.end());
            throw;
        }
    }
    // The names of the run tables made since, once their contents are on the
    // disk: one flush per folder.
    std::set<std::string> folders;
    for (const auto& name : names)
        if (folders.insert(stdfs::path(name).parent_path().string()).second) syncFolderOf(name);
}
void flushWithWrittenTables(const stdfs::path& file, bool made) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const stdfs::path real = realFileOf(file);
    noteUnflushed(st.st_dev, st.st_ino, real);
    if (!made) return;
    std::lock_guard lock(g_unflushedMutex);
    g_unflushedNames.insert(real.lexically_normal().string());
}

void Table::releaseWrites() { d_->unhold(); }

namespace {

// Opens `file` for writing and takes its write lock; an invalid handle when
// it cannot be written (the caller then goes on without the lock).
FileHandle lockedForChange(const stdfs::path& file) {
    FileHandle h(::open(file.c_str(), O_RDWR | O_CLOEXEC));
    if (!h.valid()) return h;
    lockFile(h.fd(), file);
    return h;
}

}  // namespace

void removeTable(const stdfs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) throwErrno(errno, file, "cannot remove the table");
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(file.c_str()) != 0) throwErrno(errno, file, "cannot remove the table");
        return;
    }
    const stdfs::path real = realFileOf(file);
    // A work table stands for nothing, and its removal need not reach the
    // disk: a power cut that brings it back leaves a table its run makes anew.
    const bool work = isWorkTable(st.st_dev, st.st_ino, real);
    // What was written in this process's other tables (a run's rows, the
    // out-box) is on the disk before a table that stands for it goes. (Its
    // own name needs no flush first: its folder is flushed after it goes.)
    {
        std::lock_guard lock(g_unflushedMutex);
        g_unflushedNames.erase(real.lexically_normal().string());
    }
    if (!work) flushWrittenTables();
    FileHandle h = lockedForChange(file);
    if (::unlink(file.c_str()) != 0) throwErrno(errno, file, "cannot remove the table");
    forgetTable(st.st_dev, st.st_ino, real);
    // The table is gone first: a crash here leaves a journal of a file that
    // is no more, which guards nothing at the path.
    ::unlink(journalPathFor(file).c_str());
    removeStaleWorkFiles(file);
    if (!work) syncFolderOf(file);
}

void renameTable(const stdfs::path& from, const stdfs::path& to) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) throwErrno(errno, from, "cannot rename the table");
    FileHandle h;
    if (!S_ISLNK(st.st_mode)) {
        h = lockedForChange(from);
        if (h.valid()) {
            const TableLayout l = readLayout(h.fd(), from);
            settleJournal(h.fd(), TablePlace{from, from, l.headerLength, l.recordLength});
            removeBlankJournal(from);
        }
    }
    if (::rename(from.c_str(), to.c_str()) != 0) throwErrno(errno, from, "cannot rename the table");
    syncFolderOf(to);
}

void markWorkTable(const stdfs::path& file) {
    const stdfs::path real = realFileOf(file);
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) return;
    noteWorkTable(st.st_dev, st.st_ino, real);
    forgetUnflushed(st.st_dev, st.st_ino, real);
}

void keepNextTableAs(const stdfs::path& file, Keeping keeping) {
    std::lock_guard lock(g_workTablesMutex);
    if (keeping == Keeping::Durable) g_nextKeeping.erase(file.lexically_normal().string());
    else g_nextKeeping[file.lexically_normal().string()] = keeping;
}

bool cutShortWhenMade(const stdfs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return static_cast<std::uint64_t>(st.st_size) < kHeaderSize && !journalPending(file);
}

void markRunTable(const stdfs::path& file) {
    const stdfs::path real = realFileOf(file);
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) return;
    std::lock_guard lock(g_workTablesMutex);
    g_runTables.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), real.lexically_normal().string()});
}

std::uint64_t changeCount() { return g_changes.load(std::memory_order_relaxed); }
std::uint64_t growthCount() { return g_growth.load(std::memory_order_relaxed); }
std::uint64_t growthCountOf(std::uint64_t device, std::uint64_t inode) {
    std::lock_guard lock(g_fileChangesMutex);
    const auto it = g_fileChanges.find({device, inode});
    return it == g_fileChanges.end() ? 0 : it->second.growth;
}
std::uint64_t changeCountOf(std::uint64_t device, std::uint64_t inode) {
    std::lock_guard lock(g_fileChangesMutex);
    const auto it = g_fileChanges.find({device, inode});
    return it == g_fileChanges.end() ? 0 : it->second.writes;
}

std::optional<std::vector<std::uint32_t>> recordsChangedSince(std::uint64_t device, std::uint64_t inode,
                                                               std::uint64_t& mark) {
    std::vector<std::uint32_t> out;
    {
        std::lock_guard lock(g_fileChangesMutex);
        const auto it = g_fileChanges.find({device, inode});
        if (it == g_fileChanges.end()) return mark == 0 ? std::optional(std::move(out)) : std::nullopt;
        const FileChanges& f = it->second;
        if (mark > f.writes || mark < f.knownFrom) {
            mark = f.writes;
            return std::nullopt;
        }
        for (auto run = f.runs.rbegin(); run != f.runs.rend() && run->write > mark; ++run)
            for (std::uint32_t r = 0; r < run->count; ++r) out.push_back(run->first + r);
        mark = f.writes;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

Table::Table(std::unique_ptr<Impl> d) : d_(std::move(d)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

Table Table::open(const stdfs::path& file, Mode mode) {
    return Table(std::make_unique<Impl>(resolveTable(file), mode));
}

std::vector<FieldDef> Table::readDefinitions(const stdfs::path& file) {
    const stdfs::path real = resolveTable(file);
    Mode mode = Mode::ReadOnly;
    FileHandle fd = openTableFile(real, mode);
    return readLayout(fd.fd(), real).fields;
}

Table Table::create(const stdfs::path& file, const std::vector<FieldDef>& fields) {
    const std::vector<FieldDef> defs = normalizeDefinitions(fields, file);
    // One table per name, whatever the letter case of a file already there.
    if (fs::findCaseBlind(file.parent_path(), file.filename().string()))
        fail(ErrorKind::Exists, file, "the table already exists");
    // Tables hold claims, patients and passwords: readable by their owner
    // only, or in a data folder shared with a group by the owner and the
    // folder's group (the other workstations open them too).
    // The header is written into a file without a name and flushed, and the
    // file then gets the table's name whole: neither a program ended half-way
    // nor a power cut leaves a table too short to open at its name (the name
    // reaches the disk with the folder's next flush; until then a power cut
    // leaves no table, which is made again). Where the
    // folder's file system has no such files, the table is made in place.
    const Keeping keeping = takeKeeping(file);
    const stdfs::path folder = file.parent_path().empty() ? stdfs::path(".") : file.parent_path();
    // A memo file is whole at its name before the table that names it is.
    std::string headerBytes = buildHeader(defs, 0);
    const bool memo = headerBytes[0] == static_cast<char>(kVersionMemo);
    const stdfs::path memoFile = MemoFile::nameFor(file);
    if (memo) MemoFile::create(memoFile, keeping == Keeping::Durable);
    auto dropMemo = [&] {
        if (memo) ::unlink(memoFile.c_str());
    };
    FileHandle fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool unnamed = fd.valid();
    if (!unnamed) fd = FileHandle(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        const int err = errno;
        dropMemo();
        throwErrno(err, file, "cannot create the table");
    }
    std::string& bytes = headerBytes;
    bytes.push_back(static_cast<char>(kEndOfFile));
    try {
        if (const int err = fs::givePrivateAccess(fd.fd(), folder))
            throwErrno(err, file, "cannot restrict access to the table");
        writeAt(fd.fd(), bytes.data(), bytes.size(), 0, file);
        if (keeping == Keeping::Durable) syncData(fd.fd(), file);
    } catch (...) {
        if (!unnamed) ::unlink(file.c_str());
        dropMemo();
        throw;
    }
    if (unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.fd());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            const int err = errno;
            // Another program made the table meanwhile: its memo file is its own.
            if (err == EEXIST) fail(ErrorKind::Exists, file, "the table already exists");
            dropMemo();
            throwErrno(err, file, "cannot create the table");
        }
    }
    {
        struct stat st {};
        if (::fstat(fd.fd(), &st) == 0) {
            const stdfs::path real = file.lexically_normal();
            // What this process knew of an earlier table of the same number
            // at this path is no longer true.
            forgetTable(st.st_dev, st.st_ino, real);
            if (keeping == Keeping::Work) {
                noteWorkTable(st.st_dev, st.st_ino, real);
            } else if (keeping == Keeping::Run) {
                {
                    std::lock_guard lock(g_workTablesMutex);
                    g_runTables.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), real.string()});
                }
                // Its header and its name go to the disk with the next
                // durable point.
                noteUnflushed(st.st_dev, st.st_ino, real);
                std::lock_guard lock(g_unflushedMutex);
                g_unflushedNames.insert(real.string());
            }
        }
    }
    fd.reset();
    g_growth.fetch_add(1, std::memory_order_relaxed);
    g_changes.fetch_add(1, std::memory_order_relaxed);
    return open(file, Mode::ReadWrite);
}

// --- reading ----------------------------------------------------------------

const stdfs::path& Table::path() const { return d_->file; }
Table::Mode Table::mode() const { return d_->mode; }
const std::vector<FieldDef>& Table::fields() const { return d_->layout.fields; }
int Table::recordLength() const { return d_->layout.recordLength; }

int Table::fieldIndex(std::string_view name) const {
    const auto& fields = d_->layout.fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (equalsCaseBlind(fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

int Table::fieldOffset(int field) const {
    d_->checkField(field);
    return d_->layout.offsets[static_cast<std::size_t>(field)];
}

std::uint32_t Table::recordCount() const {
    const std::uint64_t generation = d_->layoutGeneration;
    const std::uint32_t count = d_->countFor(d_->refresh());
    d_->checkLayoutSince(generation);
    return count;
}

bool Table::isDeleted(std::uint32_t recno) const { return d_->readImage(recno)[0] == '*'; }

Value Table::get(std::uint32_t recno, int field) const {
    d_->checkField(field);
    const std::string image = d_->readImage(recno);
    return d_->decode(image.data(), field);
}

std::vector<Value> Table::getRecord(std::uint32_t recno) const {
    const std::string image = d_->readImage(recno);
    std::vector<Value> out;
    out.reserve(d_->layout.fields.size());
    for (std::size_t i = 0; i < d_->layout.fields.size(); ++i) out.push_back(d_->decode(image.data(), int(i)));
    return out;
}

std::string Table::raw(std::uint32_t recno, int field) const {
    d_->checkField(field);
    const std::string image = d_->readImage(recno);
    const auto i = static_cast<std::size_t>(field);
    return image.substr(static_cast<std::size_t>(d_->layout.offsets[i]),
                        static_cast<std::size_t>(d_->layout.fields[i].length));
}

std::size_t Table::readRecords(std::uint32_t first, std::uint32_t count, char* out, std::size_t outBytes) const {
    Impl& d = *d_;
    if (d.holding && d.heldCount) {
        // Under the held lock nobody else writes, packs or appends: the file
        // and its record count are as this handle knows them.
        const std::size_t len = d.layout.recordLength;
        if (first >= *d.heldCount || count == 0) return 0;
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>({std::uint64_t(count), *d.heldCount - first, std::uint64_t(outBytes / len)}));
        if (n == 0) return 0;
        return readAt(d.fd.fd(), out, n * len, d.recordOffset(first), d.file) / len;
    }
    const std::size_t before = d.layout.recordLength;
    const std::uint64_t size = d.refresh();  // may take a file that replaced ours
    // The count and both lengths in one read: a header rewritten in place
    // (not through this codec) shows here.
    unsigned char head[8] = {};
    const bool whole = readAt(d.fd.fd(), head, sizeof head, kCountOffset, d.file) == sizeof head;
    if (whole && (getU16(head + 4) != d.layout.headerLength || getU16(head + 6) != d.layout.recordLength))
        d.load();
    if (d.layout.recordLength != before)
        fail(ErrorKind::LayoutChanged, d.file,
             "the record length changed from " + std::to_string(before) + " to " +
                 std::to_string(d.layout.recordLength) + " bytes while the table was being read");
    const std::size_t len = before;
    const std::uint64_t header = d.layout.headerLength;
    const std::uint64_t held = size < header ? 0 : (size - header) / len;
    const std::uint64_t total = whole ? std::min<std::uint64_t>(getU32(head), held) : 0;
    if (first >= total || count == 0) return 0;
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>({std::uint64_t(count), total - first, std::uint64_t(outBytes / len)}));
    if (n == 0) return 0;
    const std::size_t got = readAt(d.fd.fd(), out, n * len, d.recordOffset(first), d.file) / len;
    if (!d.overlay.empty() || d.journalUnreadable) {
        d.refuseForeignJournal();
        d.applyOverlay(first, got, out);
    }
    return got;
}

void Table::beginRead() const { d_->beginRead(); }
void Table::endRead() const { d_->endRead(); }

Value Table::decodeField(std::string_view record, int field) const {
    d_->checkField(field);
    if (record.size() < d_->layout.recordLength)
        fail(ErrorKind::BadValue, d_->file, "a record image of " + std::to_string(record.size()) +
                                                " bytes is shorter than the table's records");
    return d_->decode(record.data(), field);
}

// --- writing ----------------------------------------------------------------

void Table::put(std::uint32_t recno, int field, const Value& v) {
    d_->checkField(field);
    Impl::WriteLock lock(*d_);
    const std::uint32_t count = d_->lockedCount();
    if (recno >= count) d_->outOfRange(recno, count);
    const auto i = static_cast<std::size_t>(field);
    std::string bytes(static_cast<std::size_t>(d_->layout.fields[i].length), ' ');
    d_->encodeOne(field, v, bytes.data());
    d_->note.records(recno, 1);
    writeAt(d_->fd.fd(), bytes.data(), bytes.size(), d_->recordOffset(recno) + d_->layout.offsets[i], d_->file);
}

void Table::putRecord(std::uint32_t recno, const std::vector<Value>& values) {
    Impl::WriteLock lock(*d_);
    const std::uint32_t count = d_->lockedCount();
    if (recno >= count) d_->outOfRange(recno, count);
    std::string image(d_->layout.recordLength, ' ');
    d_->encodeInto(values, image.data());
    d_->writeImage(recno, image.data());
}

std::uint32_t Table::append(const std::vector<Value>& values) {
    Impl::WriteLock lock(*d_);
    std::string image(d_->layout.recordLength + 1u, ' ');
    d_->encodeInto(values, image.data());
    image.back() = static_cast<char>(kEndOfFile);
    return d_->appendBlock(image.data(), image.size(), 1);
}

std::string Table::encodeRecord(const std::vector<Value>& values) {
    std::string image(d_->layout.recordLength, ' ');
    d_->encodeInto(values, image.data());
    return image;
}

void Table::checkRecord(const std::vector<Value>& values) const {
    std::string image(d_->layout.recordLength, ' ');
    d_->encodeInto(values, image.data(), false);
}

void Table::setDeleted(std::uint32_t recno, bool deleted) {
    Impl::WriteLock lock(*d_);
    const std::uint32_t count = d_->lockedCount();
    if (recno >= count) d_->outOfRange(recno, count);
    const char flag = deleted ? '*' : ' ';
    d_->note.records(recno, 1);
    writeAt(d_->fd.fd(), &flag, 1, d_->recordOffset(recno), d_->file);
}

void Table::zap() {
    Impl::WriteLock lock(*d_);
    GrowthMark grown(d_->dev, d_->ino);
    ExclusiveHold visible(d_->dev, d_->ino, d_->fd.fd(), d_->file);
    d_->heldCount.reset();
    d_->note.otherwise = true;
    const int fd = d_->fd.fd();
    unsigned char head[7];
    fillDateAndCount(head, 0);
    writeAt(fd, head, sizeof head, 1, d_->file);
    const char eof = static_cast<char>(kEndOfFile);
    writeAt(fd, &eof, 1, d_->layout.headerLength, d_->file);
    if (::ftruncate(fd, d_->layout.headerLength + 1) != 0) throwErrno(errno, d_->file, "cannot empty the table");
    if (d_->layout.hasMemo && d_->memo) d_->memo->reset();
}

void Table::pack() {
    Impl& d = *d_;
    Impl::WriteLock lock(d);
    GrowthMark grown(d.dev, d.ino);
    d.rewrite([](std::uint32_t, std::string_view image, std::string& out) {
        if (image[0] == '*') return false;
        out.append(image);
        return true;
    });
}

void Table::replaceRecords(const std::map<std::uint32_t, std::string>& images) {
    Impl& d = *d_;
    for (const auto& [recno, image] : images)
        if (image.size() != d.layout.recordLength)
            fail(ErrorKind::BadValue, d.file,
                 "a record of " + std::to_string(image.size()) + " bytes for a record length of " +
                     std::to_string(d.layout.recordLength));
    Impl::WriteLock lock(d);
    const std::uint32_t count = d.countFor(sizeOf(d.fd.fd(), d.file));
    if (!images.empty() && images.rbegin()->first >= count) d.outOfRange(images.rbegin()->first, count);
    if (images.empty()) return;
    // Records written in place change neither the count nor the layout.
    if (d.changesInPlace(images.size(), count)) {
        d.writeInPlace(images);
        return;
    }
    GrowthMark grown(d.dev, d.ino);
    auto next = images.begin();
    d.rewrite([&](std::uint32_t recno, std::string_view image, std::string& out) {
        while (next != images.end() && next->first < recno) ++next;
        out.append(next != images.end() && next->first == recno ? std::string_view(next->second) : image);
        return true;
    });
}

void Table::truncate(std::uint32_t count) {
    Impl& d = *d_;
    Impl::WriteLock lock(d);
    GrowthMark grown(d.dev, d.ino);
    d.heldCount.reset();
    d.note.otherwise = true;
    const int fd = d.fd.fd();
    if (count >= d.countFor(sizeOf(fd, d.file))) return;
    ExclusiveHold visible(d.dev, d.ino, fd, d.file);
    // The shorter file alone tells readers the new count (they trust the
    // smaller of the header's count and the length), so the count and the
    // end-of-file mark that follow may fail without harm.
    if (::ftruncate(fd, static_cast<off_t>(d.recordOffset(count))) != 0)
        throwErrno(errno, d.file, "cannot take back the records added");
    try {
        const char eof = static_cast<char>(kEndOfFile);
        writeAt(fd, &eof, 1, d.recordOffset(count), d.file);
        unsigned char head[7];
        fillDateAndCount(head, count);
        writeAt(fd, head, sizeof head, 1, d.file);
    } catch (const DbfError&) {
    }
    if (d.holding) d.heldCount = count;
}

// --- buffered appends -------------------------------------------------------

Table::Appender::Appender(Table& t, std::size_t bufferBytes)
    : t_(t), cap_(std::max<std::size_t>(bufferBytes, std::size_t(t.recordLength()) + 1)) {
    buf_.reserve(cap_ + 1);
}

Table::Appender::~Appender() {
    try {
        flush();
    } catch (...) {
        // A destructor must not throw; call flush() to see the error.
    }
}

std::uint32_t Table::Appender::append(const std::vector<Value>& values) {
    if (pending_ == 0) {
        base_ = t_.recordCount();
        layout_ = t_.d_->layoutGeneration;
    }
    const std::size_t at = buf_.size();
    buf_.resize(at + static_cast<std::size_t>(t_.recordLength()));
    try {
        t_.d_->encodeInto(values, buf_.data() + at);
    } catch (...) {
        buf_.resize(at);
        throw;
    }
    const std::uint32_t recno = base_ + pending_++;
    if (buf_.size() + static_cast<std::size_t>(t_.recordLength()) >= cap_) flush();
    return recno;
}

std::uint32_t Table::Appender::appendRaw(std::string_view record) {
    if (record.size() != static_cast<std::size_t>(t_.recordLength()))
        fail(ErrorKind::BadValue, t_.path(),
             "a record of " + std::to_string(record.size()) + " bytes for a record length of " +
                 std::to_string(t_.recordLength()));
    if (pending_ == 0) {
        base_ = t_.recordCount();
        layout_ = t_.d_->layoutGeneration;
        if (record.size() != static_cast<std::size_t>(t_.recordLength()))
            fail(ErrorKind::LayoutChanged, t_.path(), "the table was rebuilt with other fields while it was open");
    }
    buf_.append(record);
    const std::uint32_t recno = base_ + pending_++;
    if (buf_.size() + record.size() >= cap_) flush();
    return recno;
}

void Table::Appender::flush() {
    if (pending_ == 0) return;
    buf_.push_back(static_cast<char>(kEndOfFile));
    try {
        t_.d_->appendBlock(buf_.data(), buf_.size(), pending_, layout_);
    } catch (const DbfError& e) {
        buf_.pop_back();
        if (e.kind() == ErrorKind::LayoutChanged) {
            // Encoded for fields the table no longer has: they cannot go in.
            buf_.clear();
            pending_ = 0;
        }
        throw;
    } catch (...) {
        buf_.pop_back();
        throw;
    }
    buf_.clear();
    pending_ = 0;
}

void Table::encodeFieldInto(int field, const Value& v, char* record) const {
    d_->checkField(field);
    const FieldDef& f = d_->layout.fields[static_cast<std::size_t>(field)];
    if (f.type == FieldType::Memo) fail(ErrorKind::BadValue, d_->file, "a memo field takes its text through put()");
    detail::encodeField(f, v, record + d_->layout.offsets[static_cast<std::size_t>(field)], d_->file);
}

void Table::storeFieldInto(int field, const Value& v, char* record) {
    d_->checkField(field);
    Impl::WriteLock lock(*d_);
    d_->encodeOne(field, v, record + d_->layout.offsets[static_cast<std::size_t>(field)]);
}

void Table::putImage(std::uint32_t recno, std::string_view record) {
    if (record.size() != static_cast<std::size_t>(d_->layout.recordLength))
        fail(ErrorKind::BadValue, d_->file,
             "a record of " + std::to_string(record.size()) + " bytes for a record length of " +
                 std::to_string(d_->layout.recordLength));
    Impl::WriteLock lock(*d_);
    d_->writeImage(recno, record.data());
}

}  // namespace qm::dbf
