#include "responses/report_unpack.h"

#include <algorithm>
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

// Every file of `folder`, then of each sub-folder in name order, one
// listing per folder. Hidden names are skipped; a link is never followed
// (unpacking makes none: one found here is not ours).
void collectFiles(const stdfs::path& folder, std::vector<std::string>& files, std::size_t depth = 0) {
    constexpr std::size_t kMaxDepth = 64;
    std::vector<stdfs::path> folders;
    for (const fs::Entry& entry : fs::list(folder, "*.*", fs::ListKind::Both)) {
        if (entry.isLink) continue;
        if (entry.isFolder) folders.push_back(entry.path);
        else files.push_back(common::EndingSlash(folder.string()) + entry.name);
    }
    if (depth >= kMaxDepth) return;
    for (const stdfs::path& sub : folders) collectFiles(sub, files, depth + 1);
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
    std::vector<std::string> added;  // the rows this unpacking wrote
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
    const zip::ExtractResult result = zip::extract(archive, out.folder, "*.*", password, false, limits, unpacking);
    if (result.code != zip::Code::Ok)
        return fail(result.code, result.errors.empty() ? zip::codeText(result.code) : result.errors.front());

    std::vector<std::string> files;
    collectFiles(out.folder, files);
    if (files.empty())
        return fail(zip::Code::NoMatch, "refused: the archive holds no report file (" +
                                            std::to_string(result.extracted.size()) + " hidden files).");
    for (const std::string& file : files) {
        if (file.size() > kFileWidth)
            return fail(zip::Code::WriteFailed, "The unpacked file " + file.substr(out.folder.size() + 1) +
                                                    " has a path longer than " + std::to_string(kFileWidth) +
                                                    " characters: " + file);
    }
    for (std::size_t at = 0; at < files.size(); at += kRegisterRun) {
        const std::uint64_t done = expectedBytes + std::min<std::uint64_t>(at, memberFiles) * kRegisterWeight;
        if (progress && !progress(std::min(done, whole), whole))
            return fail(zip::Code::Cancelled, "The unpacking was cancelled while its reports were listed.");
        const std::vector<std::string> run(files.begin() + static_cast<std::ptrdiff_t>(at),
                                           files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), at + kRegisterRun)));
        try {
            registerReports(run, added);
        } catch (const std::exception& error) {
            return fail(zip::Code::WriteFailed, "The reports of " + out.folder + " cannot be listed: " + error.what());
        }
    }
    if (progress) progress(whole, whole);
    out.files = std::move(files);
    return out;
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
