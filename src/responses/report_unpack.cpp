#include "responses/report_unpack.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include <algorithm>
#include <map>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <tuple>

#include "common/registry_routines.h"
#include "common/routines.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "responses/report_register.h"
#include "responses/report_view.h"

namespace qm::responses {
namespace {

namespace stdfs = std::filesystem;

// The widest text RPTS holds in FILE and NOTE.
constexpr std::size_t kFileWidth = 254;
// Rows registered at a time between two reports of progress.
constexpr std::size_t kRegisterRun = 100;
// What registering one file weighs against unpacking a byte in the progress.
constexpr std::uint64_t kRegisterWeight = 16 * 1024;

constexpr std::string_view kErrorSuffixStart = " (error ";

// The mark of an unpacking in its folder (hidden: never listed) and the
// word that says its files are all unpacked.
constexpr const char* kUnpackMark = ".unpacking";
constexpr const char* kRegisteringMark = "registering";

// The note of a refusal: the reason and the code, within the column's width.
std::string refusalNote(const std::string& reason, zip::Code code) {
    const std::string suffix = std::string(kErrorSuffixStart) + std::to_string(static_cast<int>(code)) + ")";
    const std::size_t room = kFileWidth - std::string_view(kNoteZipNotUnpacked).size() - suffix.size();
    return kNoteZipNotUnpacked + reason.substr(0, room) + suffix;
}

// The code a refusal note names (ArchiveUnreadable when it names none) and
// its reason.
std::pair<zip::Code, std::string> refusalOf(const std::string& note) {
    std::string reason = std::string_view(note).starts_with(kNoteZipNotUnpacked)
                             ? note.substr(std::string_view(kNoteZipNotUnpacked).size())
                             : note;
    zip::Code code = zip::Code::ArchiveUnreadable;
    const std::size_t at = reason.rfind(kErrorSuffixStart);
    if (at != std::string::npos && reason.ends_with(")")) {
        const std::string number = reason.substr(at + kErrorSuffixStart.size(),
                                                 reason.size() - 1 - at - kErrorSuffixStart.size());
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos && number.size() < 4) {
            code = static_cast<zip::Code>(std::stoi(number));
            reason.resize(at);
        }
    }
    return {code, reason};
}

// Writes the type and note where the archive's row has none.
void markNotUnpacked(const stdfs::path& dataFolder, const std::string& archive, const std::string& reason,
                     zip::Code code) {
    try {
        db::Database db(dataFolder);
        db.exec("UPDATE RPTS SET TYPE = ? WHERE FILE = ? AND (TYPE IS NULL OR TYPE = '')",
                {std::string(kTypeZipNotUnpacked), archive});
        db.exec("UPDATE RPTS SET NOTE = ? WHERE FILE = ? AND (NOTE IS NULL OR NOTE = '')",
                {refusalNote(reason, code), archive});
    } catch (const std::exception&) {
        // The mark only spares a second try; the failure itself is reported.
    }
}

// Folders below the unpack folder deeper than this hold no reports.
constexpr std::size_t kMaxDepth = 64;

// Every file of `folder`, then of each sub-folder in name order, one
// listing per folder. Hidden names are skipped; a link is never followed
// (unpacking makes none: one found here is not ours).
void collectFiles(const stdfs::path& folder, std::vector<std::string>& files, std::size_t depth = 0) {
    std::vector<stdfs::path> folders;
    for (const fs::Entry& entry : fs::list(folder, "*.*", fs::ListKind::Both)) {
        if (entry.isLink) continue;
        if (entry.isFolder) folders.push_back(entry.path);
        else files.push_back(common::EndingSlash(folder.string()) + entry.name);
    }
    if (depth >= kMaxDepth) return;
    for (const stdfs::path& sub : folders) collectFiles(sub, files, depth + 1);
}

// The files below `path` (itself when it is a file), links not followed.
std::size_t filesIn(const stdfs::path& path) {
    std::error_code ec;
    if (!stdfs::is_directory(stdfs::symlink_status(path, ec))) return 1;
    std::size_t n = 0;
    for (auto it = stdfs::recursive_directory_iterator(path, ec); !ec && it != stdfs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) ++n;
    return n;
}

// Renames the file `from` to `to`; false with `why` when it cannot.
bool renameTo(const std::string& from, const std::string& to, std::string* why) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (why) *why = to + ": " + std::strerror(errno);
    return false;
}

// The path a member's file is kept at (giveKeptNames) when no other file
// took its kept name.
std::string keptPath(const std::string& file) {
    const stdfs::path path(file);
    return (path.parent_path() / keptReportName(path.filename().string())).string();
}

// The path the file takes under its kept name, free in its folder.
std::string freeKeptPath(const std::string& file) {
    const stdfs::path path(file);
    return (path.parent_path() / nextFreeReportName(path.parent_path(), path.filename().string())).string();
}

// Gives every file of `files` whose name RPTS would not keep (blanks at its
// end) its kept name, free in its folder; false with `why` when a rename
// fails. The files are renamed before the unpacking's mark lists them.
bool giveKeptNames(std::vector<std::string>& files, std::string* why) {
    for (std::string& file : files) {
        if (keptPath(file) == file) continue;
        const std::string kept = freeKeptPath(file);
        if (!renameTo(file, kept, why)) return false;
        file = kept;
    }
    return true;
}

// After an unpacking stopped was unpacked again over its folder: each file
// under a name RPTS would not keep replaces the file its mark lists under
// its kept name (or takes a free one).
bool keepNamesOver(const std::string& folder, const std::vector<std::string>& listed, std::string* why) {
    std::vector<std::string> files;
    collectFiles(folder, files);
    for (const std::string& file : files) {
        const std::string kept = keptPath(file);
        if (kept == file) continue;
        const bool listedThere = std::find(listed.begin(), listed.end(), kept) != listed.end();
        if (!renameTo(file, listedThere ? kept : freeKeptPath(file), why)) return false;
    }
    return true;
}

// Removes what collectFiles does not list (hidden names, folders deeper
// than it goes), so that nothing of the archive stays unseen; the files
// removed. The unpacking's own mark stays.
std::size_t removeUnlisted(const stdfs::path& folder, std::size_t depth = 0) {
    std::size_t removed = 0;
    std::error_code ec;
    std::vector<stdfs::path> gone, folders;
    for (auto it = stdfs::directory_iterator(folder, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool link = it->is_symlink(ec);
        const bool isFolder = !link && it->is_directory(ec);
        if (depth == 0 && name == kUnpackMark) continue;
        if (!link && name.starts_with(".")) gone.push_back(it->path());
        else if (isFolder && depth >= kMaxDepth) gone.push_back(it->path());
        else if (isFolder) folders.push_back(it->path());
    }
    for (const stdfs::path& path : gone) {
        removed += filesIn(path);
        stdfs::remove_all(path, ec);
    }
    for (const stdfs::path& sub : folders) removed += removeUnlisted(sub, depth + 1);
    return removed;
}

// What tells one archive from another at the same path: its file (device
// and inode), size and time of last change, and a digest of its last 64 KB
// (where a zip keeps its directory). "" when it cannot be read.
std::string archiveIdentity(const std::string& archive) {
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    std::string identity;
    if (::fstat(fd, &st) == 0) {
        constexpr off_t kTail = 64 * 1024;
        const off_t from = st.st_size > kTail ? st.st_size - kTail : 0;
        std::string tail(static_cast<std::size_t>(st.st_size - from), '\0');
        const ssize_t got = ::pread(fd, tail.data(), tail.size(), from);
        tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        std::uint64_t digest = 1469598103934665603ull;  // FNV-1a
        for (unsigned char c : tail) digest = (digest ^ c) * 1099511628211ull;
        identity = "id:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
                   std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                   std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(digest);
    }
    ::close(fd);
    return identity;
}

// Where a write failed and why ("<path>: <reason>"), into `why` when the
// caller asks and it holds no earlier failure; false.
bool failedAt(const stdfs::path& path, int error, std::string* why) {
    if (why && why->empty()) *why = path.string() + ": " + std::strerror(error);
    return false;
}

// Writes the file or folder at `path` through to the disk.
bool flushToDisk(const stdfs::path& path, bool folder, std::string* why = nullptr) {
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return failedAt(path, errno, why);
    const bool ok = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    return ok || failedAt(path, error, why);
}

// Every file below `folder` and every folder of it, `folder` itself and the
// folder that holds it, written through to the disk: what a mark or a row
// will name is on the disk before them.
bool flushTree(const stdfs::path& folder, std::string* why = nullptr) {
    std::error_code ec;
    bool ok = true;
    for (auto it = stdfs::recursive_directory_iterator(folder, ec); !ec && it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        const bool link = it->is_symlink(ec);
        if (link) continue;
        if (it->is_directory(ec)) ok = flushToDisk(it->path(), true, why) && ok;
        else if (it->is_regular_file(ec)) ok = flushToDisk(it->path(), false, why) && ok;
    }
    if (ec) return failedAt(folder, ec.value(), why);
    ok = flushToDisk(folder, true, why) && ok;
    return flushToDisk(folder.parent_path(), true, why) && ok;
}

// Writes `bytes` as the file `path`, anew, through to the disk, with no
// temporary file beside it.
bool writeThrough(const stdfs::path& path, const std::string& bytes, std::string* why = nullptr) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return failedAt(path, errno, why);
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0 || failedAt(path, n < 0 ? errno : ENOSPC, why);
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = (::fsync(fd) == 0 || failedAt(path, errno, why)) && ok;
    ok = (::close(fd) == 0 || failedAt(path, errno, why)) && ok;
    return ok;
}

// The mark an unpacking leaves in its folder until the archive's row is
// gone: the archive's path, the data folder whose reports it lists, the
// archive's identity, and once every file is unpacked, the files to
// register. A later unpacking of the archive that finds it goes on from
// where the earlier one was stopped. Fields end with a NUL (no path holds
// one). A mark of an earlier build has no identity.
struct UnpackMark {
    std::string folder;
    std::string identity;  // "" in a mark of an earlier build
    bool registering = false;
    std::vector<std::string> files;
};

// The data folder as a mark names it, however the caller spelled it.
std::string dataFolderKey(const stdfs::path& dataFolder) {
    std::string key = dataFolder.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

std::string markBytes(const std::string& archive, const stdfs::path& dataFolder, const std::string& identity,
                      const std::vector<std::string>* files) {
    std::string bytes = archive + '\0' + dataFolderKey(dataFolder) + '\0' + identity + '\0';
    if (files) {
        bytes += std::string(kRegisteringMark) + '\0';
        for (const std::string& file : *files) bytes += file + '\0';
    }
    return bytes;
}

// Replaces the mark of `folder`: the new one is on the disk, under its
// name, before this returns true.
bool writeMark(const std::string& folder, const std::string& archive, const stdfs::path& dataFolder,
               const std::string& identity, const std::vector<std::string>* files, std::string* why = nullptr) {
    const stdfs::path mark = stdfs::path(folder) / kUnpackMark;
    const stdfs::path next = stdfs::path(folder) / (std::string(kUnpackMark) + ".next");
    if (!writeThrough(next, markBytes(archive, dataFolder, identity, files), why)) {
        std::error_code ec;
        stdfs::remove(next, ec);
        return false;
    }
    if (::rename(next.c_str(), mark.c_str()) != 0) return failedAt(mark, errno, why);
    return flushToDisk(folder, true, why);
}

// The mark in `folder`, when it names `archive` (any archive when empty)
// and the reports of `dataFolder`.
std::optional<UnpackMark> readMark(const std::string& folder, const std::string& archive,
                                   const stdfs::path& dataFolder, std::string* namedArchive = nullptr) {
    const stdfs::path mark = stdfs::path(folder) / kUnpackMark;
    std::error_code ec;
    if (!stdfs::is_directory(stdfs::symlink_status(folder, ec)) ||
        !stdfs::is_regular_file(stdfs::symlink_status(mark, ec)))
        return std::nullopt;
    const std::optional<std::string> bytes = fs::readFile(mark);
    if (!bytes) return std::nullopt;
    std::vector<std::string> fields;
    for (std::size_t start = 0, end; (end = bytes->find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(bytes->substr(start, end - start));
    if (fields.size() < 2 || (!archive.empty() && fields[0] != archive) || fields[1] != dataFolderKey(dataFolder))
        return std::nullopt;
    if (namedArchive) *namedArchive = fields[0];
    UnpackMark found{folder, {}, false, {}};
    std::size_t at = 2;
    if (at < fields.size() && fields[at].starts_with("id:")) found.identity = fields[at++];
    found.registering = at < fields.size() && fields[at] == kRegisteringMark;
    if (found.registering) found.files.assign(fields.begin() + static_cast<std::ptrdiff_t>(at + 1), fields.end());
    return found;
}

// The folders earlier unpackings of `archive` for the reports of
// `dataFolder` were stopped in (their marks name both), among the unpack
// folder names as far as the first free one.
std::vector<UnpackMark> earlierUnpackings(const std::string& archive, const stdfs::path& dataFolder) {
    std::vector<UnpackMark> found;
    for (const std::string& folder : UnzipFolderNames(archive))
        if (std::optional<UnpackMark> mark = readMark(folder, archive, dataFolder)) found.push_back(std::move(*mark));
    return found;
}

// The prefix of the hidden folder an unpacking of `archive` makes beside
// it, with its mark, before it gives it its name; one left by a kill is
// removed by the next unpacking of the archive.
std::string stagingPrefix(const std::string& archive) {
    return ".qm-unpack." + stdfs::path(archive).filename().string() + ".";
}

void removeStaging(const std::string& archive) {
    const stdfs::path parent = stdfs::path(archive).parent_path();
    const std::string prefix = stagingPrefix(archive);
    std::error_code ec;
    std::vector<stdfs::path> gone;
    for (auto it = stdfs::directory_iterator(parent, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec))
        if (it->path().filename().string().starts_with(prefix) && !it->is_symlink(ec)) gone.push_back(it->path());
    for (const stdfs::path& path : gone) stdfs::remove_all(path, ec);
}

// Makes the unpack folder `folder` with its first mark in it, under its name
// only once the mark is on the disk: a kill leaves either no folder or one
// with its mark, never an empty one.
bool makeMarkedFolder(const std::string& folder, const std::string& archive, const stdfs::path& dataFolder,
                      const std::string& identity, std::string& reason) {
    const stdfs::path parent = stdfs::path(folder).parent_path();
    std::random_device random;
    const stdfs::path staging = parent / (stagingPrefix(archive) + std::to_string(::getpid()) + "." +
                                          std::to_string(random()));
    std::error_code ec;
    std::string why;
    // The unpack folder takes the permissions a folder made there gets: in a
    // data folder shared with a group, its group, which may write in it.
    if (!fs::makeFolders(staging, &why)) {
        reason = "The folder " + folder + " cannot be made: " + why + ".";
        return false;
    }
    const bool marked = writeMark(staging.string(), archive, dataFolder, identity, nullptr, &why);
    const bool named =
        marked && (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) == 0 ||
                   failedAt(folder, errno, &why));
    if (!named || !flushToDisk(parent, true, &why)) {
        if (named) ::rename(folder.c_str(), staging.c_str());
        stdfs::remove_all(staging, ec);
        reason = std::string("The folder ") + folder + (marked ? " cannot be made: " : " cannot be written: ") + why +
                 ".";
        return false;
    }
    return true;
}

// An unpacking holds its archive locked, so that a second program that
// asks for the same archive is told instead of unpacking it twice.
class ArchiveHold {
public:
    explicit ArchiveHold(const std::string& archive) : fd_(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) busy_ = errno == EWOULDBLOCK;
    }
    ~ArchiveHold() {
        if (fd_ >= 0) ::close(fd_);
    }
    ArchiveHold(const ArchiveHold&) = delete;
    ArchiveHold& operator=(const ArchiveHold&) = delete;
    bool busy() const { return busy_; }

private:
    int fd_ = -1;
    bool busy_ = false;
};

// The files of `files` RPTS has a row for.
std::set<std::string> filesWithRows(const stdfs::path& dataFolder, const std::vector<std::string>& files) {
    std::set<std::string> have;
    db::Database db(dataFolder);
    for (std::size_t at = 0; at < files.size(); at += kRegisterRun) {
        const std::size_t n = std::min(kRegisterRun, files.size() - at);
        std::string sql = "SELECT FILE FROM RPTS WHERE FILE IN (";
        db::Params params;
        for (std::size_t i = 0; i < n; ++i) {
            sql += i ? ", ?" : "?";
            params.push_back(files[at + i]);
        }
        db::Rows rows = db.query(sql + ")", params);
        while (rows.next())
            if (!rows.isNull(0)) have.insert(rows.text(0));
    }
    return have;
}

// Removes the rows of `files`, a run at a time.
void removeRows(const stdfs::path& dataFolder, const std::vector<std::string>& files) {
    try {
        db::Database db(dataFolder);
        for (std::size_t at = 0; at < files.size(); at += kRegisterRun) {
            const std::size_t n = std::min(kRegisterRun, files.size() - at);
            std::string sql = "DELETE FROM RPTS WHERE FILE IN (";
            db::Params params;
            for (std::size_t i = 0; i < n; ++i) {
                sql += i ? ", ?" : "?";
                params.push_back(files[at + i]);
            }
            db.exec(sql + ")", params);
        }
    } catch (const std::exception&) {
    }
}

// Whether RPTS still has the archive's row. A data folder without RPTS
// has no list to be stale: the archive counts as listed.
bool archiveListed(const stdfs::path& dataFolder, const std::string& archive) {
    if (!fs::findCaseBlind(dataFolder, "RPTS.dbf")) return true;
    db::Database db(dataFolder);
    db::Rows rows = db.query("SELECT FILE FROM RPTS WHERE FILE = ?", {archive});
    return rows.next();
}

}  // namespace

void settleFinishedUnpackings(const stdfs::path& dataFolder, const std::vector<std::string>& reports) {
    std::set<std::string> folders;
    for (const std::string& report : reports) {
        const std::string folder = stdfs::path(report).parent_path().string();
        if (!folder.empty()) folders.insert(folder);
    }
    for (const std::string& folder : folders) {
        std::string archive;
        const std::optional<UnpackMark> mark = readMark(folder, {}, dataFolder, &archive);
        if (!mark || !mark->registering) continue;
        try {
            // One unpacking of an archive at a time: one running now is left to finish.
            const ArchiveHold hold(archive);
            if (hold.busy() || archiveListed(dataFolder, archive)) continue;
            // Its row is gone: every file was registered before it went.
            const std::set<std::string> have = filesWithRows(dataFolder, mark->files);
            bool all = true;
            for (const std::string& file : mark->files)
                if (!have.count(file) && fs::exists(file)) all = false;
            if (!all) continue;
            std::error_code ec;
            stdfs::remove(stdfs::path(folder) / kUnpackMark, ec);
            flushToDisk(folder, true);
        } catch (const std::exception&) {
            // Settled by a later listing.
        }
    }
}

zip::ExtractLimits reportUnpackLimits(std::uint64_t maxMegabytes) {
    zip::ExtractLimits limits;
    limits.maxMemberSize = (maxMegabytes > 0 ? maxMegabytes : kDefaultMaxUnpackedMegabytes) * 1024 * 1024;
    limits.maxRatio = kMaxUnpackRatio;
    limits.maxTotalSize = limits.maxMemberSize;
    return limits;
}

zip::ExtractLimits reportUnpackLimits(reg::Store& settings) {
    std::int32_t megabytes = static_cast<std::int32_t>(kDefaultMaxUnpackedMegabytes);
    try {
        megabytes = common::RegistryRoutines::at(settings, common::kReports)
                        .getNumber(kMaxUnpackedSetting, static_cast<std::int32_t>(kDefaultMaxUnpackedMegabytes));
    } catch (const std::exception&) {
    }
    return reportUnpackLimits(megabytes > 0 ? static_cast<std::uint64_t>(megabytes) : kDefaultMaxUnpackedMegabytes);
}

bool refusedBefore(const std::string& type, const std::string& note) {
    return type == kTypeZipNotUnpacked || std::string_view(note).starts_with(kNoteZipNotUnpacked);
}

StoredKind storedKind(const stdfs::path& dataFolder, const std::string& file) {
    StoredKind kind;
    try {
        if (!fs::findCaseBlind(dataFolder, "RPTS.dbf")) return kind;
        db::Database db(dataFolder);
        db::Rows rows = db.query("SELECT TYPE, NOTE FROM RPTS WHERE FILE = ?", {file});
        if (rows.next()) kind = {rows.text(0), rows.text(1)};
    } catch (const std::exception&) {
    }
    return kind;
}

std::string unpackFailureText(const ReportUnpack& unpack) {
    std::string text = zip::codeText(unpack.code);
    if (!unpack.reason.empty() && unpack.reason != text) text += "\r\n" + unpack.reason;
    return text;
}

ReportUnpack unpackReports(const stdfs::path& dataFolder, const std::string& archive, const zip::ExtractLimits& limits,
                           const RegisterReports& registerReports, std::string_view password,
                           const zip::ExtractProgress& progress, std::size_t maxMembers) {
    ReportUnpack out;
    // Refused before: the reason stands, nothing is written again.
    if (const StoredKind stored = storedKind(dataFolder, archive); refusedBefore(stored.type, stored.note)) {
        std::tie(out.code, out.reason) = refusalOf(stored.note);
        if (out.reason.empty()) out.reason = zip::codeText(out.code);
        out.remembered = true;
        return out;
    }
    // One unpacking of an archive at a time, whichever program asks.
    const ArchiveHold hold(archive);
    if (hold.busy()) {
        out.code = zip::Code::WriteFailed;
        out.busy = true;
        out.reason = "Another program is unpacking " + archive + " now. Try again when it is done.";
        return out;
    }
    std::vector<std::string> added;  // the rows this unpacking wrote
    // Registers `files` a run at a time; the reason it stopped ("" when done).
    auto registerAll = [&](const std::vector<std::string>& files, std::uint64_t before, std::uint64_t whole,
                           std::uint64_t memberFiles) -> std::pair<zip::Code, std::string> {
        for (std::size_t at = 0; at < files.size(); at += kRegisterRun) {
            const std::uint64_t done = before + std::min<std::uint64_t>(at, memberFiles) * kRegisterWeight;
            if (progress && !progress(std::min(done, whole), whole))
                return {zip::Code::Cancelled, "The unpacking was cancelled while its reports were listed."};
            const std::vector<std::string> run(
                files.begin() + static_cast<std::ptrdiff_t>(at),
                files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), at + kRegisterRun)));
            try {
                registerReports(run, added);
            } catch (const std::exception& error) {
                return {zip::Code::WriteFailed, std::string("The reports of ") + out.folder +
                                                    " cannot be listed: " + error.what()};
            }
        }
        return {zip::Code::Ok, {}};
    };
    // The files of a finished unpacking's mark that have no row yet.
    auto unregistered = [&](const UnpackMark& mark) {
        const std::set<std::string> have = filesWithRows(dataFolder, mark.files);
        std::vector<std::string> missing;
        for (const std::string& file : mark.files)
            if (!have.count(file) && fs::exists(file)) missing.push_back(file);
        return missing;
    };
    // An unpacking whose files were all unpacked and whose archive is no
    // longer this one (or whose row is gone): its files that have no row
    // yet are registered, and its mark goes. false when they could not be.
    auto settle = [&](const UnpackMark& mark) {
        out.folder = mark.folder;
        const std::vector<std::string> missing = unregistered(mark);
        if (registerAll(missing, 0, 1, missing.size()).first != zip::Code::Ok) {
            removeRows(dataFolder, added);
            added.clear();
            return false;
        }
        added.clear();
        std::error_code ec;
        stdfs::remove(stdfs::path(mark.folder) / kUnpackMark, ec);
        flushToDisk(mark.folder, true);
        return true;
    };

    // Unpacked before from a list read earlier (another workstation or
    // window unpacked it since) or removed meanwhile: the archive has no row
    // to replace. Nothing is unpacked again; an unpacking stopped right after
    // it removed the row is settled.
    if (!archiveListed(dataFolder, archive)) {
        for (const UnpackMark& earlier : earlierUnpackings(archive, dataFolder)) {
            if (earlier.registering) {
                settle(earlier);
            } else {
                std::error_code ec;
                stdfs::remove_all(earlier.folder, ec);
            }
        }
        removeStaging(archive);
        out.folder.clear();
        out.code = zip::Code::NoMatch;
        out.gone = true;
        out.reason = "The report " + archive +
                     " is no longer in the list of reports: another workstation or window has unpacked or "
                     "removed it since this list was shown. The list is shown anew.";
        return out;
    }

    const std::string identity = archiveIdentity(archive);
    // Every file registered: the archive's row goes, then the mark.
    auto finish = [&](std::vector<std::string> files, std::uint64_t whole) {
        if (progress) progress(whole, whole);
        db::Database(dataFolder).exec("DELETE FROM RPTS WHERE FILE = ?", {archive});
        std::error_code ec;
        stdfs::remove(stdfs::path(out.folder) / kUnpackMark, ec);
        flushToDisk(out.folder, true);
        out.files = std::move(files);
        return out;
    };

    // Left-overs of kills: hidden folders made before they got their name.
    removeStaging(archive);
    // An earlier unpacking stopped (killed) before the archive's row was
    // removed. Of another archive that stood at this path: its files, all
    // unpacked, are registered and its mark goes; one stopped while
    // unpacking goes whole. Of this archive: with every file unpacked (and
    // each as long as the archive says), the files it had not registered
    // are registered now, in its folder; stopped while unpacking, or with a
    // file the archive does not match (a power cut kept it short), its
    // folder's files are unpacked again over them.
    std::optional<UnpackMark> resume;
    for (const UnpackMark& earlier : earlierUnpackings(archive, dataFolder)) {
        const bool same = earlier.identity.empty() || earlier.identity == identity;
        if (same && !resume) {
            resume = earlier;
        } else if (earlier.registering) {
            if (!settle(earlier)) {
                out.code = zip::Code::WriteFailed;
                out.reason = "The reports unpacked before into " + earlier.folder + " cannot be listed.";
                return out;
            }
        } else {
            std::error_code ec;
            stdfs::remove_all(earlier.folder, ec);
        }
    }
    out.folder.clear();
    if (resume && resume->registering) {
        // Each file as long as its member: else unpacked again, over it.
        bool whole = true;
        if (const auto members = zip::list(archive)) {
            std::map<std::string, std::uint64_t> sizes;
            for (const zip::Entry& member : *members)
                if (!member.name.empty() && member.name.back() != '/')
                    sizes[keptPath(common::EndingSlash(resume->folder) + member.name)] = member.size;
            for (const std::string& file : resume->files) {
                const auto size = sizes.find(file);
                const std::optional<std::uintmax_t> onDisk = fs::fileSize(file);
                if (size != sizes.end() && (!onDisk || *onDisk != size->second)) whole = false;
            }
        }
        out.folder = resume->folder;
        if (!whole) {
            const zip::ExtractResult again =
                zip::extract(archive, out.folder, "*.*", password, true, limits, {});
            if (again.code != zip::Code::Ok) {
                out.code = again.code;
                out.reason = again.errors.empty() ? zip::codeText(again.code) : again.errors.front();
                return out;
            }
            removeUnlisted(out.folder);
            if (std::string why; !keepNamesOver(out.folder, resume->files, &why)) {
                out.code = zip::Code::WriteFailed;
                out.reason = "The unpacked report " + why + " cannot be renamed.";
                return out;
            }
            if (std::string why; !flushTree(out.folder, &why)) {
                out.code = zip::Code::WriteFailed;
                out.reason = "The reports unpacked into " + out.folder + " cannot be written to the disk: " + why + ".";
                return out;
            }
        }
        const std::vector<std::string> missing = unregistered(*resume);
        const std::uint64_t whole2 = std::max<std::uint64_t>(missing.size() * kRegisterWeight, 1);
        if (auto [code, reason] = registerAll(missing, 0, whole2, missing.size()); code != zip::Code::Ok) {
            // The earlier rows and the folder stay for the next try; this try's rows go.
            removeRows(dataFolder, added);
            out.code = code;
            out.reason = std::move(reason);
            return out;
        }
        return finish(missing, whole2);
    }
    if (resume) {
        std::error_code ec;
        stdfs::remove_all(resume->folder, ec);
    }

    // `refusal`: the archive itself is at fault (it would fail again). A
    // folder or file that could not be written (a full disk, a folder the
    // user cannot write, a failing disk) is no refusal of the archive: the
    // next try unpacks it afresh.
    auto fail = [&](zip::Code code, std::string reason, bool refusal = true) {
        out.code = code;
        out.reason = std::move(reason);
        // Everything this unpacking made goes again: its rows, then its folder.
        removeRows(dataFolder, added);
        out.files.clear();
        if (!out.folder.empty()) {
            std::error_code ec;
            stdfs::remove_all(out.folder, ec);
        }
        // A password asked for or mistyped, or a cancel, is no refusal of the archive.
        if (refusal && code != zip::Code::NeedsPassword && code != zip::Code::WrongPassword &&
            code != zip::Code::Cancelled)
            markNotUnpacked(dataFolder, archive, out.reason, code);
        return out;
    };

    // The members are counted before anything is written.
    std::uint64_t expectedBytes = 0;
    std::uint64_t memberFiles = 0;
    if (const auto members = zip::list(archive)) {
        if (members->size() > maxMembers)
            return fail(zip::Code::TooLarge, "refused: the archive holds " + std::to_string(members->size()) +
                                                 " files and folders, more than the limit of " +
                                                 std::to_string(maxMembers) + " for a report archive.");
        for (const zip::Entry& member : *members) {
            expectedBytes += member.size;
            if (!member.name.empty() && member.name.back() != '/') ++memberFiles;
        }
        if (limits.maxTotalSize > 0) expectedBytes = std::min(expectedBytes, limits.maxTotalSize);
    }
    // The progress runs through the unpacking (bytes) and then the listing
    // of each file as a report.
    const std::uint64_t whole = std::max<std::uint64_t>(expectedBytes + memberFiles * kRegisterWeight, 1);
    zip::ExtractProgress unpacking;
    if (progress)
        unpacking = [&](std::uint64_t written, std::uint64_t) {
            return progress(std::min(written, expectedBytes), whole);
        };

    const std::string folder = UnzipFolderName(archive);
    if (folder.empty())
        return fail(zip::Code::WriteFailed, "Every folder name for unpacking " + archive + " beside it is taken.",
                    false);
    if (std::string reason; !makeMarkedFolder(folder, archive, dataFolder, identity, reason))
        return fail(zip::Code::WriteFailed, reason, false);  // nothing of ours to remove
    out.folder = folder;
    const zip::ExtractResult result = zip::extract(archive, out.folder, "*.*", password, false, limits, unpacking);
    if (result.code != zip::Code::Ok)
        return fail(result.code, result.errors.empty() ? zip::codeText(result.code) : result.errors.front(),
                    result.code != zip::Code::WriteFailed);

    // What would not be listed (hidden names, folders too deep) is not kept.
    out.leftOut = removeUnlisted(out.folder);
    std::vector<std::string> files;
    collectFiles(out.folder, files);
    if (std::string why; !giveKeptNames(files, &why))
        return fail(zip::Code::WriteFailed, "The unpacked report " + why + " cannot be renamed.", false);
    if (files.empty())
        return fail(zip::Code::NoMatch, "refused: the archive holds no report file (" +
                                            std::to_string(result.extracted.size()) +
                                            " files under hidden names or in folders more than " +
                                            std::to_string(kMaxDepth) + " deep).");
    for (const std::string& file : files) {
        if (file.size() > kFileWidth)
            return fail(zip::Code::WriteFailed, "The unpacked file " + file.substr(out.folder.size() + 1) +
                                                    " has a path longer than " + std::to_string(kFileWidth) +
                                                    " characters: " + file);
    }
    // The files are on the disk before the mark and the rows that name them.
    if (std::string why; !flushTree(out.folder, &why))
        return fail(zip::Code::WriteFailed,
                    "The reports unpacked into " + out.folder + " cannot be written to the disk: " + why + ".", false);
    if (std::string why; !writeMark(out.folder, archive, dataFolder, identity, &files, &why))
        return fail(zip::Code::WriteFailed, "The folder " + out.folder + " cannot be written: " + why + ".", false);
    if (auto [code, reason] = registerAll(files, expectedBytes, whole, memberFiles); code != zip::Code::Ok)
        return fail(code, std::move(reason), false);
    return finish(std::move(files), whole);
}

ReportUnpack unpackReport(const stdfs::path& dataFolder, const std::string& archive, const zip::ExtractLimits& limits,
                          const std::function<bool(const std::string& file)>& registerFile,
                          std::string_view password, const zip::ExtractProgress& progress, std::size_t maxMembers) {
    return unpackReports(
        dataFolder, archive, limits,
        [&](const std::vector<std::string>& files, std::vector<std::string>& added) {
            for (const std::string& file : files) {
                try {
                    if (registerFile(file)) added.push_back(file);
                } catch (const std::exception&) {
                    added.push_back(file);  // a row may be half written: it goes too
                    throw;
                }
            }
        },
        password, progress, maxMembers);
}

}  // namespace qm::responses
