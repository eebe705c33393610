#include "platform/dbf/undo_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/dbf/file_io.h"

namespace qm::dbf::detail {
namespace {

// Layout of a journal: a prefix (the mark; the header and record lengths;
// the number of records; which of the file's generation and birth time are
// known; the file's device, number, size, generation and birth time), the
// table's header bytes, per record its number, its old image and a sum of
// its new image, and an FNV-1a sum of all that before.
constexpr std::string_view kMark = "QMUNDO2\n";
constexpr std::size_t kPrefix = 64;
// The journal of earlier versions: the mark, the header and record lengths,
// the number of records and four spare bytes; the table's header bytes; per
// record its number and its old image (no sum of the new one); an FNV-1a sum
// of all that before. It names no file: it guards the table whose header it
// holds.
constexpr std::string_view kEarlierMark = "QMUNDO1\n";
constexpr std::size_t kEarlierPrefix = 24;
constexpr std::size_t kSumBytes = 8;
constexpr std::size_t kBlock = 1 << 20;
// The disk's smallest unit of writing: a crash may leave a record written
// up to such a boundary and old after it.
constexpr std::uint64_t kSector = 512;
constexpr std::uint32_t kGenerationKnown = 1;
constexpr std::uint32_t kBirthKnown = 2;

struct Sum {
    std::uint64_t h = 14695981039346656037ull;
    void add(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 1099511628211ull;
        }
    }
};

std::uint64_t sumOf(std::string_view bytes) {
    Sum s;
    s.add(bytes.data(), bytes.size());
    return s.h;
}

void putU64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint64_t getU64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::uint64_t entryBytes(const TablePlace& t) { return 4ull + t.recordLength + 8; }

// What names a table file: its number, size, and where the file system
// tells them its generation (which a number used again gets anew) and
// birth time.
struct FileIdentity {
    std::uint64_t dev = 0, ino = 0, size = 0, generation = 0, birth = 0;
    std::uint32_t known = 0;
};

FileIdentity identityOf(int fd, const std::filesystem::path& name) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throwErrno(errno, name, "cannot read the table's file number");
    FileIdentity id;
    id.dev = std::uint64_t(st.st_dev);
    id.ino = std::uint64_t(st.st_ino);
    id.size = std::uint64_t(st.st_size);
    long generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
        id.generation = static_cast<std::uint32_t>(generation);
        id.known |= kGenerationKnown;
    }
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        id.birth = std::uint64_t(sx.stx_btime.tv_sec) * 1000000000ull + sx.stx_btime.tv_nsec;
        id.known |= kBirthKnown;
    }
    return id;
}

// Sequential reads of a journal in large blocks.
class JournalReader {
public:
    JournalReader(int fd, std::uint64_t at, const std::filesystem::path& name) : fd_(fd), at_(at), name_(name) {}
    // False at the end of the file.
    bool read(char* out, std::size_t n) {
        while (n > 0) {
            if (pos_ == buf_.size()) {
                buf_.resize(kBlock);
                buf_.resize(readAt(fd_, buf_.data(), kBlock, at_, name_));
                at_ += buf_.size();
                pos_ = 0;
                if (buf_.empty()) return false;
            }
            const std::size_t k = std::min(n, buf_.size() - pos_);
            std::memcpy(out, buf_.data() + pos_, k);
            pos_ += k;
            out += k;
            n -= k;
        }
        return true;
    }

private:
    int fd_;
    std::uint64_t at_;
    const std::filesystem::path& name_;
    std::string buf_;
    std::size_t pos_ = 0;
};

}  // namespace

std::filesystem::path journalPathFor(const std::filesystem::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".undo");
}

std::string workFileTemplate(const std::filesystem::path& file) {
    return (file.parent_path() / ("." + file.filename().string() + ".packXXXXXX")).string();
}

void writeJournal(int fd, const TablePlace& table, const std::map<std::uint32_t, std::string>& images, mode_t mode,
                  bool flush, WrittenJournal& journal) {
    journal.path = journalPathFor(table.file);
    const std::filesystem::path& path = journal.path;
    // The journal a finished change left is written over; else one is made.
    // One this user may not write (another workstation's user kept it) or a
    // link is removed first: under the table's lock it holds nothing to put
    // back.
    bool made = false;
    FileHandle j(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    const int openError = j.valid() ? 0 : errno;
    const bool foreign = openError == EACCES || openError == EPERM || openError == ELOOP;
    if (foreign) ::unlink(path.c_str());
    if (openError == ENOENT || foreign) {
        j.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        made = j.valid();
    }
    if (!j.valid()) throwErrno(errno, table.name, "cannot write the table's undo journal");
    try {
        if (made) {
            // Whoever may read the table may read its journal: a reader that
            // cannot put a crash's change back reads the old records from it.
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_gid != ::getegid() && ::fchown(j.fd(), uid_t(-1), st.st_gid) != 0) {
                // Not of the table's group: the journal keeps this user's.
            }
            ::fchmod(j.fd(), mode & 0666);
        }
        Sum sum;
        std::string out;
        out.reserve(kBlock + kPrefix + table.headerLength + entryBytes(table));
        std::uint64_t at = 0;
        const auto spill = [&](bool all) {
            if (out.empty() || (!all && out.size() < kBlock)) return;
            sum.add(out.data(), out.size());
            writeAt(j.fd(), out.data(), out.size(), at, table.name);
            at += out.size();
            out.clear();
        };
        const FileIdentity id = identityOf(fd, table.name);
        unsigned char prefix[kPrefix] = {};
        std::memcpy(prefix, kMark.data(), kMark.size());
        putU32(prefix + 8, table.headerLength);
        putU32(prefix + 12, table.recordLength);
        putU32(prefix + 16, static_cast<std::uint32_t>(images.size()));
        putU32(prefix + 20, id.known);
        putU64(prefix + 24, id.dev);
        putU64(prefix + 32, id.ino);
        putU64(prefix + 40, id.size);
        putU64(prefix + 48, id.generation);
        putU64(prefix + 56, id.birth);
        out.append(reinterpret_cast<const char*>(prefix), kPrefix);
        const std::size_t headerAt = out.size();
        out.resize(headerAt + table.headerLength);
        if (readAt(fd, out.data() + headerAt, table.headerLength, 0, table.name) != table.headerLength)
            fail(ErrorKind::Truncated, table.name, "the header is cut short");

        // Runs of neighbouring records are read with one read each.
        std::string olds;
        for (auto it = images.begin(); it != images.end();) {
            const std::uint32_t first = it->first;
            std::size_t n = 1;
            for (auto next = std::next(it);
                 next != images.end() && next->first == first + n && (n + 1) * table.recordLength <= kBlock; ++next)
                ++n;
            olds.resize(n * table.recordLength);
            const std::uint64_t offset = table.headerLength + std::uint64_t(first) * table.recordLength;
            if (readAt(fd, olds.data(), olds.size(), offset, table.name) != olds.size())
                fail(ErrorKind::RecordRange, table.name, "no record " + std::to_string(first + n - 1));
            for (std::size_t k = 0; k < n; ++k, ++it) {
                unsigned char number[4];
                putU32(number, it->first);
                out.append(reinterpret_cast<const char*>(number), 4);
                out.append(olds, k * table.recordLength, table.recordLength);
                unsigned char newSum[8];
                putU64(newSum, sumOf(it->second));
                out.append(reinterpret_cast<const char*>(newSum), 8);
                spill(false);
            }
        }
        spill(true);
        unsigned char tail[kSumBytes];
        putU64(tail, sum.h);
        writeAt(j.fd(), tail, sizeof tail, at, table.name);
        journal.bytes = at + kSumBytes;
        if (flush) syncData(j.fd(), table.name);
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
    if (made && flush) syncFolderOf(path);
    journal.handle = std::move(j);
}

namespace {

// What the first bytes of a journal say: blank (a finished change's), this
// version's mark, an earlier version's, cut short before its mark was whole,
// or something this version cannot read.
enum class MarkState { Blank, Marked, Earlier, Short, Other };

MarkState markOf(int j, const std::filesystem::path& name) {
    unsigned char mark[kMark.size()] = {};
    const std::size_t got = readAt(j, mark, sizeof mark, 0, name);
    if (got < sizeof mark) return MarkState::Short;
    if (std::all_of(mark, mark + sizeof mark, [](unsigned char c) { return c == 0; })) return MarkState::Blank;
    if (std::memcmp(mark, kMark.data(), kMark.size()) == 0) return MarkState::Marked;
    if (std::memcmp(mark, kEarlierMark.data(), kEarlierMark.size()) == 0) return MarkState::Earlier;
    return MarkState::Other;
}

constexpr unsigned char kBlankMark[kMark.size()] = {};
// A journal up to this size stays, blanked, for the next change.
constexpr std::uint64_t kKeptJournalBytes = 1 << 20;

// Unreadable: a journal this version cannot read, or an earlier version's
// that does not fit the table; it is neither put back nor removed.
enum class Verdict { Nothing, Torn, Foreign, Whole, Unreadable };

// True when the journal's sum, written after its first `body` bytes, is the
// sum of those bytes: the journal was written whole.
bool sumMatches(int j, std::uint64_t body, const std::filesystem::path& name) {
    Sum sum;
    std::string block(kBlock, '\0');
    for (std::uint64_t at = 0; at < body;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, body - at));
        if (readAt(j, block.data(), n, at, name) != n) return false;
        sum.add(block.data(), n);
        at += n;
    }
    unsigned char tail[kSumBytes];
    return readAt(j, tail, kSumBytes, body, name) == kSumBytes && getU64(tail) == sum.h;
}

// The same for a journal of earlier versions: Whole when it is whole and
// holds the table's header as it is now, with records the table holds.
Verdict examineEarlier(int j, int fd, const TablePlace& table, std::map<std::uint32_t, std::string>* olds,
                       std::string& header) {
    const std::uint64_t size = sizeOf(j, table.name);
    unsigned char prefix[kEarlierPrefix] = {};
    if (size < kEarlierPrefix + kSumBytes || readAt(j, prefix, kEarlierPrefix, 0, table.name) != kEarlierPrefix)
        return Verdict::Torn;
    const std::uint64_t headerLength = getU32(prefix + 8), recordLength = getU32(prefix + 12);
    const std::uint64_t count = getU32(prefix + 16);
    // The bytes a longer journal written before left after its end count
    // for nothing.
    const std::uint64_t body = kEarlierPrefix + headerLength + count * (4 + recordLength);
    if (size < body + kSumBytes) return Verdict::Torn;
    if (!sumMatches(j, body, table.name)) return Verdict::Torn;
    // Whole: it guards the table whose header it holds, and no other.
    if (headerLength != table.headerLength || recordLength != table.recordLength) return Verdict::Unreadable;
    header.assign(table.headerLength, '\0');
    readAt(j, header.data(), header.size(), kEarlierPrefix, table.name);
    std::string current(table.headerLength, '\0');
    if (readAt(fd, current.data(), current.size(), 0, table.name) != current.size() || current != header)
        return Verdict::Unreadable;
    const std::uint64_t records = (sizeOf(fd, table.name) - table.headerLength) / table.recordLength;
    JournalReader entries(j, kEarlierPrefix + table.headerLength, table.name);
    std::string entry(4 + table.recordLength, '\0');
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!entries.read(entry.data(), entry.size())) return Verdict::Torn;
        const std::uint32_t recno = getU32(reinterpret_cast<const unsigned char*>(entry.data()));
        if (recno >= records) return Verdict::Unreadable;
        if (olds) olds->insert_or_assign(recno, entry.substr(4));
    }
    return Verdict::Whole;
}

// Reads the journal `j` of the table at `fd`: Whole when it is whole and
// guards this very file as it is now (its file, size, header, and every
// record old or new, or cut at a sector between them), then `olds` holds its
// old images when asked for. `trusted`: the journal was written by this
// handle a moment ago (a failed write puts it back), so the file is not
// questioned.
Verdict examine(int j, int fd, const TablePlace& table, bool trusted, std::map<std::uint32_t, std::string>* olds,
                std::string& header) {
    const MarkState mark = markOf(j, table.name);
    if (mark == MarkState::Blank) return Verdict::Nothing;
    // Made and cut short before its first bytes were written: no record
    // was touched yet.
    if (mark == MarkState::Short) return Verdict::Torn;
    if (mark == MarkState::Other) return Verdict::Unreadable;
    if (mark == MarkState::Earlier) return trusted ? Verdict::Unreadable : examineEarlier(j, fd, table, olds, header);
    const std::uint64_t size = sizeOf(j, table.name);
    unsigned char prefix[kPrefix] = {};
    if (size < kPrefix + kSumBytes || readAt(j, prefix, kPrefix, 0, table.name) != kPrefix) return Verdict::Torn;
    if (getU32(prefix + 8) != table.headerLength || getU32(prefix + 12) != table.recordLength)
        return Verdict::Foreign;
    const std::uint32_t count = getU32(prefix + 16);
    // The bytes a longer journal written before left after its end count
    // for nothing.
    const std::uint64_t body = kPrefix + table.headerLength + std::uint64_t(count) * entryBytes(table);
    if (size < body + kSumBytes) return Verdict::Torn;
    if (!sumMatches(j, body, table.name)) return Verdict::Torn;
    header.assign(table.headerLength, '\0');
    readAt(j, header.data(), header.size(), kPrefix, table.name);
    if (!trusted) {
        // The file it names: its number (the journal lies in the table's
        // folder, on its file system, whose device number a restart may
        // change), its size, generation and birth time where both know them.
        const FileIdentity now = identityOf(fd, table.name);
        const std::uint32_t known = getU32(prefix + 20) & now.known;
        if (getU64(prefix + 32) != now.ino || getU64(prefix + 40) != now.size) return Verdict::Foreign;
        if ((known & kGenerationKnown) && getU64(prefix + 48) != now.generation) return Verdict::Foreign;
        if ((known & kBirthKnown) && getU64(prefix + 56) != now.birth) return Verdict::Foreign;
        std::string current(table.headerLength, '\0');
        if (readAt(fd, current.data(), current.size(), 0, table.name) != current.size() || current != header)
            return Verdict::Foreign;
    }
    if (trusted && !olds) return Verdict::Whole;
    JournalReader entries(j, kPrefix + table.headerLength, table.name);
    std::string entry(entryBytes(table), '\0');
    std::string current(table.recordLength, '\0');
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!entries.read(entry.data(), entry.size())) return Verdict::Torn;
        const auto* raw = reinterpret_cast<const unsigned char*>(entry.data());
        const std::uint32_t recno = getU32(raw);
        const std::string_view old(entry.data() + 4, table.recordLength);
        if (!trusted) {
            // Each record holds its old image or its new one; a crash may
            // have cut one at a sector boundary, which only a record across
            // one can show.
            const std::uint64_t offset = table.headerLength + std::uint64_t(recno) * table.recordLength;
            if (readAt(fd, current.data(), current.size(), offset, table.name) != current.size())
                return Verdict::Foreign;
            const bool across = offset / kSector != (offset + table.recordLength - 1) / kSector;
            if (current != old && sumOf(current) != getU64(raw + 4 + table.recordLength) && !across)
                return Verdict::Foreign;
        }
        if (olds) olds->emplace_hint(olds->end(), recno, std::string(old));
    }
    return Verdict::Whole;
}

void removeJournal(const std::filesystem::path& path, const TablePlace& table) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throwErrno(errno, table.name, "cannot remove the table's undo journal");
    syncFolderOf(path);
}

[[noreturn]] void refuse(const std::filesystem::path& path, const TablePlace& table) {
    fail(ErrorKind::Corrupt, table.name,
         "a crash left a change of the table unfinished, and its undo journal " + path.string() +
             " was written by another version of the program or does not fit the table: the change can "
             "neither be put back nor kept safely. Restore the table from a backup, or move the journal "
             "away to keep the table as it is now");
}

}  // namespace

bool settleJournal(int fd, const TablePlace& table, bool trusted) {
    const std::filesystem::path path = journalPathFor(table.file);
    FileHandle j(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!j.valid()) {
        if (errno == ENOENT) return false;
        // A link where the journal goes is none of ours: it guards nothing.
        if (errno == ELOOP) {
            removeJournal(path, table);
            return false;
        }
        throwErrno(errno, table.name, "cannot read the table's undo journal");
    }
    std::map<std::uint32_t, std::string> olds;
    std::string header;
    const Verdict verdict = examine(j.fd(), fd, table, trusted, &olds, header);
    if (verdict == Verdict::Nothing) return false;  // a finished change's
    if (verdict == Verdict::Unreadable) refuse(path, table);
    if (verdict == Verdict::Whole) {
        // Runs of neighbouring records go back with one write each.
        std::string run;
        for (auto it = olds.begin(); it != olds.end();) {
            const std::uint32_t first = it->first;
            run.clear();
            for (std::uint32_t next = first; it != olds.end() && it->first == next && run.size() < kBlock; ++it, ++next)
                run += it->second;
            writeAt(fd, run.data(), run.size(), table.headerLength + std::uint64_t(first) * table.recordLength,
                    table.name);
        }
        writeAt(fd, header.data(), header.size(), 0, table.name);
        syncData(fd, table.name);
    }
    // A journal cut short was written before any record was touched; one of
    // another file guards nothing here.
    removeJournal(path, table);
    return verdict == Verdict::Whole;
}

bool settleJournal(int fd, const TablePlace& table) { return settleJournal(fd, table, false); }

std::map<std::uint32_t, std::string> oldImagesOf(int fd, const TablePlace& table, JournalStamp& stamp) {
    std::map<std::uint32_t, std::string> olds;
    stamp = journalStampOf(table.file);
    FileHandle j(::open(journalPathFor(table.file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!j.valid()) return olds;
    std::string header;
    try {
        if (examine(j.fd(), fd, table, false, &olds, header) != Verdict::Whole) olds.clear();
    } catch (const DbfError&) {
        olds.clear();
    }
    return olds;
}

JournalStamp journalStampOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(journalPathFor(file).c_str(), &st) != 0) return {};
    return {std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
            std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

bool finishJournal(WrittenJournal& journal, const TablePlace& table, bool flush) {
    // The change is done once its end is on the disk: until then a power
    // cut leaves the marked journal, which the next open would put back.
    const int fd = journal.handle.fd();
    const auto flushed = [&] {
        if (!flush) return true;
        try {
            syncData(fd, table.name);
            return true;
        } catch (const DbfError&) {
            return false;
        }
    };
    if (fd >= 0 && journal.bytes <= kKeptJournalBytes &&
        ::pwrite(fd, kBlankMark, sizeof kBlankMark, 0) == ssize_t(sizeof kBlankMark) && flushed())
        return true;
    if (::unlink(journal.path.c_str()) == 0 || errno == ENOENT) {
        if (flush) syncFolderOf(journal.path);
        return false;
    }
    // A journal left whole would undo the change at the next open: spoil it.
    if (fd >= 0 && ::ftruncate(fd, 0) == 0 && flushed()) return false;
    throwErrno(errno, table.name, "cannot remove the table's undo journal");
}

void refuseUnreadableJournal(int fd, const TablePlace& table) {
    const std::filesystem::path path = journalPathFor(table.file);
    FileHandle j(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!j.valid()) return;  // none, or a link that guards nothing
    const MarkState mark = markOf(j.fd(), table.name);
    if (mark != MarkState::Earlier && mark != MarkState::Other) return;
    std::string header;
    if (examine(j.fd(), fd, table, false, nullptr, header) == Verdict::Unreadable) refuse(path, table);
}

bool journalPending(const std::filesystem::path& file) {
    FileHandle j(::open(journalPathFor(file).c_str(), O_RDONLY | O_CLOEXEC));
    if (!j.valid()) return errno != ENOENT;
    try {
        return markOf(j.fd(), file) != MarkState::Blank;
    } catch (const DbfError&) {
        return true;
    }
}

void removeBlankJournal(const std::filesystem::path& file) {
    const std::filesystem::path path = journalPathFor(file);
    FileHandle j(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!j.valid()) return;
    try {
        if (markOf(j.fd(), file) == MarkState::Blank) ::unlink(path.c_str());
    } catch (const DbfError&) {
        // Left for the next writer, which settles it.
    }
}

void removeStaleWorkFiles(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    const std::string prefix = "." + file.filename().string() + ".pack";
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix) stale.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : stale) ::unlink((folder / name).c_str());
}

}  // namespace qm::dbf::detail
