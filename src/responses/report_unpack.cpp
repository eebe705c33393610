#include "responses/report_unpack.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>
#include <tuple>

#include "common/registry_routines.h"
#include "common/routines.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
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

// The mark an unpacking leaves in its folder until the archive's row is
// gone: the archive's path and the data folder whose reports it lists, and
// once every file is unpacked, the files to register. A later unpacking of the archive that finds it goes on from
// where the earlier one was stopped. Fields end with a NUL (no path holds one).
struct UnpackMark {
    std::string folder;
    bool registering = false;
    std::vector<std::string> files;
};

// The data folder as a mark names it, however the caller spelled it.
std::string dataFolderKey(const stdfs::path& dataFolder) {
    std::string key = dataFolder.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

bool writeMark(const std::string& folder, const std::string& archive, const stdfs::path& dataFolder,
               const std::vector<std::string>* files) {
    std::string bytes = archive + '\0' + dataFolderKey(dataFolder) + '\0';
    if (files) {
        bytes += std::string(kRegisteringMark) + '\0';
        for (const std::string& file : *files) bytes += file + '\0';
    }
    return fs::writeFile(stdfs::path(folder) / kUnpackMark, bytes);
}

// The folder an earlier unpacking of `archive` for the reports of
// `dataFolder` was stopped in (its mark names both), among the unpack folder
// names as far as the first free one.
std::optional<UnpackMark> earlierUnpacking(const std::string& archive, const stdfs::path& dataFolder) {
    for (const std::string& folder : UnzipFolderNames(archive)) {
        const stdfs::path mark = stdfs::path(folder) / kUnpackMark;
        std::error_code ec;
        if (!stdfs::is_directory(stdfs::symlink_status(folder, ec)) ||
            !stdfs::is_regular_file(stdfs::symlink_status(mark, ec)))
            continue;
        const std::optional<std::string> bytes = fs::readFile(mark);
        if (!bytes) continue;
        std::vector<std::string> fields;
        for (std::size_t start = 0, end; (end = bytes->find('\0', start)) != std::string::npos; start = end + 1)
            fields.push_back(bytes->substr(start, end - start));
        if (fields.size() < 2 || fields[0] != archive || fields[1] != dataFolderKey(dataFolder)) continue;
        UnpackMark found{folder, fields.size() > 2 && fields[2] == kRegisteringMark, {}};
        if (found.registering) found.files.assign(fields.begin() + 3, fields.end());
        return found;
    }
    return std::nullopt;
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

}  // namespace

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
    // Every file registered: the archive's row goes, then the mark.
    auto finish = [&](std::vector<std::string> files, std::uint64_t whole) {
        if (progress) progress(whole, whole);
        db::Database(dataFolder).exec("DELETE FROM RPTS WHERE FILE = ?", {archive});
        std::error_code ec;
        stdfs::remove(stdfs::path(out.folder) / kUnpackMark, ec);
        out.files = std::move(files);
        return out;
    };

    // An earlier unpacking stopped (killed) before the archive's row was
    // removed: with every file unpacked, the files it had not registered are
    // registered now, in its folder; stopped while unpacking, its folder
    // goes and the archive is unpacked afresh.
    if (const std::optional<UnpackMark> earlier = earlierUnpacking(archive, dataFolder)) {
        if (!earlier->registering) {
            std::error_code ec;
            stdfs::remove_all(earlier->folder, ec);
        } else {
            out.folder = earlier->folder;
            const std::set<std::string> have = filesWithRows(dataFolder, earlier->files);
            std::vector<std::string> missing;
            for (const std::string& file : earlier->files)
                if (!have.count(file) && fs::exists(file)) missing.push_back(file);
            const std::uint64_t whole = std::max<std::uint64_t>(missing.size() * kRegisterWeight, 1);
            if (auto [code, reason] = registerAll(missing, 0, whole, missing.size()); code != zip::Code::Ok) {
                // The earlier rows and the folder stay for the next try; this try's rows go.
                removeRows(dataFolder, added);
                out.code = code;
                out.reason = std::move(reason);
                return out;
            }
            return finish(std::move(missing), whole);
        }
    }

    auto fail = [&](zip::Code code, std::string reason) {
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
        if (code != zip::Code::NeedsPassword && code != zip::Code::WrongPassword && code != zip::Code::Cancelled)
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

    out.folder = UnzipFolderName(archive);
    if (out.folder.empty())
        return fail(zip::Code::WriteFailed, "Every folder name for unpacking " + archive + " beside it is taken.");
    std::error_code ec;
    if (!stdfs::create_directories(out.folder, ec)) {
        const std::string folder = out.folder;
        out.folder.clear();  // not ours to remove
        return fail(zip::Code::WriteFailed, "The folder " + folder + " cannot be made.");
    }
    if (!writeMark(out.folder, archive, dataFolder, nullptr))
        return fail(zip::Code::WriteFailed, "The folder " + out.folder + " cannot be written.");
    const zip::ExtractResult result = zip::extract(archive, out.folder, "*.*", password, false, limits, unpacking);
    if (result.code != zip::Code::Ok)
        return fail(result.code, result.errors.empty() ? zip::codeText(result.code) : result.errors.front());

    // What would not be listed (hidden names, folders too deep) is not kept.
    out.leftOut = removeUnlisted(out.folder);
    std::vector<std::string> files;
    collectFiles(out.folder, files);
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
    if (!writeMark(out.folder, archive, dataFolder, &files))
        return fail(zip::Code::WriteFailed, "The folder " + out.folder + " cannot be written.");
    if (auto [code, reason] = registerAll(files, expectedBytes, whole, memberFiles); code != zip::Code::Ok)
        return fail(code, std::move(reason));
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
