#include "platform/dbf/undo_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dbf/file_io.h"

namespace qm::dbf::detail {
namespace {

// Layout of a journal: the mark, the header and record lengths, the number
// of records, four spare bytes; the table's header bytes; per record its
// number and its old image; an FNV-1a sum of all that before.
constexpr std::string_view kMark = "QMUNDO1\n";
constexpr std::size_t kPrefix = 24;
constexpr std::size_t kSumBytes = 8;
constexpr std::size_t kBlock = 1 << 20;

struct Sum {
    std::uint64_t h = 14695981039346656037ull;
    void add(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 1099511628211ull;
        }
    }
};

void putU64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint64_t getU64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::uint64_t entryBytes(const TablePlace& t) { return 4ull + t.recordLength; }

}  // namespace

std::filesystem::path journalPathFor(const std::filesystem::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".undo");
}

std::string workFileTemplate(const std::filesystem::path& file) {
    return (file.parent_path() / ("." + file.filename().string() + ".packXXXXXX")).string();
}

void writeJournal(int fd, const TablePlace& table, const std::vector<std::uint32_t>& recnos, mode_t mode,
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
        if (made) ::fchmod(j.fd(), mode & 0666);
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
        unsigned char prefix[kPrefix] = {};
        std::memcpy(prefix, kMark.data(), kMark.size());
        putU32(prefix + 8, table.headerLength);
        putU32(prefix + 12, table.recordLength);
        putU32(prefix + 16, static_cast<std::uint32_t>(recnos.size()));
        out.append(reinterpret_cast<const char*>(prefix), kPrefix);
        const std::size_t headerAt = out.size();
        out.resize(headerAt + table.headerLength);
        if (readAt(fd, out.data() + headerAt, table.headerLength, 0, table.name) != table.headerLength)
            fail(ErrorKind::Truncated, table.name, "the header is cut short");

        // Runs of neighbouring records are read with one read each.
        std::string images;
        for (std::size_t i = 0; i < recnos.size();) {
            std::size_t n = 1;
            while (i + n < recnos.size() && recnos[i + n] == recnos[i] + n &&
                   (n + 1) * table.recordLength <= kBlock)
                ++n;
            images.resize(n * table.recordLength);
            const std::uint64_t offset = table.headerLength + std::uint64_t(recnos[i]) * table.recordLength;
            if (readAt(fd, images.data(), images.size(), offset, table.name) != images.size())
                fail(ErrorKind::RecordRange, table.name, "no record " + std::to_string(recnos[i] + n - 1));
            for (std::size_t k = 0; k < n; ++k) {
                unsigned char number[4];
                putU32(number, recnos[i + k]);
                out.append(reinterpret_cast<const char*>(number), 4);
                out.append(images, k * table.recordLength, table.recordLength);
                spill(false);
            }
            i += n;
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

// What the first bytes of a journal say.
enum class MarkState { Blank, Marked, Other };

MarkState markOf(int j, const std::filesystem::path& name) {
    unsigned char mark[kMark.size()] = {};
    const std::size_t got = readAt(j, mark, sizeof mark, 0, name);
    if (got == sizeof mark && std::all_of(mark, mark + sizeof mark, [](unsigned char c) { return c == 0; }))
        return MarkState::Blank;
    if (got == sizeof mark && std::memcmp(mark, kMark.data(), kMark.size()) == 0) return MarkState::Marked;
    return MarkState::Other;
}

constexpr unsigned char kBlankMark[kMark.size()] = {};
// A journal up to this size stays, blanked, for the next change.
constexpr std::uint64_t kKeptJournalBytes = 1 << 20;

}  // namespace

bool settleJournal(int fd, const TablePlace& table) {
    const std::filesystem::path path = journalPathFor(table.file);
    FileHandle j(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!j.valid()) {
        if (errno == ENOENT) return false;
        throwErrno(errno, table.name, "cannot read the table's undo journal");
    }
    if (markOf(j.fd(), table.name) == MarkState::Blank) return false;  // a finished change's
    const std::uint64_t size = sizeOf(j.fd(), table.name);
    bool whole = false;
    unsigned char prefix[kPrefix] = {};
    // The bytes a longer journal written before left after its end count
    // for nothing.
    if (size >= kPrefix + kSumBytes && readAt(j.fd(), prefix, kPrefix, 0, table.name) == kPrefix &&
        std::memcmp(prefix, kMark.data(), kMark.size()) == 0 && getU32(prefix + 8) == table.headerLength &&
        getU32(prefix + 12) == table.recordLength &&
        size >= kPrefix + table.headerLength + getU32(prefix + 16) * entryBytes(table) + kSumBytes) {
        Sum sum;
        std::string block(kBlock, '\0');
        const std::uint64_t body = kPrefix + table.headerLength + getU32(prefix + 16) * entryBytes(table);
        for (std::uint64_t at = 0; at < body;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, body - at));
            if (readAt(j.fd(), block.data(), n, at, table.name) != n) break;
            sum.add(block.data(), n);
            at += n;
        }
        unsigned char tail[kSumBytes];
        whole = readAt(j.fd(), tail, kSumBytes, body, table.name) == kSumBytes && getU64(tail) == sum.h;
    }
    if (whole) {
        std::string header(table.headerLength, '\0');
        readAt(j.fd(), header.data(), header.size(), kPrefix, table.name);
        const std::uint32_t count = getU32(prefix + 16);
        std::string entry(entryBytes(table), '\0');
        std::uint64_t at = kPrefix + table.headerLength;
        for (std::uint32_t i = 0; i < count; ++i, at += entry.size()) {
            readAt(j.fd(), entry.data(), entry.size(), at, table.name);
            const std::uint32_t recno = getU32(reinterpret_cast<const unsigned char*>(entry.data()));
            writeAt(fd, entry.data() + 4, table.recordLength,
                    table.headerLength + std::uint64_t(recno) * table.recordLength, table.name);
        }
        writeAt(fd, header.data(), header.size(), 0, table.name);
        syncData(fd, table.name);
    }
    // A journal cut short was written before any record was touched.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throwErrno(errno, table.name, "cannot remove the table's undo journal");
    syncFolderOf(path);
    return true;
}

bool finishJournal(WrittenJournal& journal, const TablePlace& table) {
    const int fd = journal.handle.fd();
    if (fd >= 0 && journal.bytes <= kKeptJournalBytes &&
        ::pwrite(fd, kBlankMark, sizeof kBlankMark, 0) == ssize_t(sizeof kBlankMark))
        return true;
    if (::unlink(journal.path.c_str()) == 0 || errno == ENOENT) return false;
    // A journal left whole would undo the change at the next open: spoil it.
    if (fd >= 0 && ::ftruncate(fd, 0) == 0) return false;
    throwErrno(errno, table.name, "cannot remove the table's undo journal");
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
