#include "responses/report_unpack.h"

#include <system_error>

#include "common/registry_routines.h"
#include "common/routines.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "responses/report_view.h"

namespace qm::responses {
namespace {

namespace stdfs = std::filesystem;

// The widest text RPTS holds in FILE.
constexpr std::size_t kFileWidth = 254;

// Writes the type and note where the archive's row has none.
void markNotUnpacked(const stdfs::path& dataFolder, const std::string& archive, const std::string& reason) {
    try {
        db::Database db(dataFolder);
        const std::string note = (kNoteZipNotUnpacked + reason).substr(0, kFileWidth);
        db.exec("UPDATE RPTS SET TYPE = ? WHERE FILE = ? AND (TYPE IS NULL OR TYPE = '')",
                {std::string(kTypeZipNotUnpacked), archive});
        db.exec("UPDATE RPTS SET NOTE = ? WHERE FILE = ? AND (NOTE IS NULL OR NOTE = '')", {note, archive});
    } catch (const std::exception&) {
        // The mark only spares a second try; the failure itself is reported.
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
    return type == kTypeZipNotUnpacked && std::string_view(note).starts_with(kNoteZipNotUnpacked);
}

std::string unpackFailureText(const ReportUnpack& unpack) {
    std::string text = zip::codeText(unpack.code);
    if (!unpack.reason.empty() && unpack.reason != text) text += "\r\n" + unpack.reason;
    return text;
}

ReportUnpack unpackReport(const stdfs::path& dataFolder, const std::string& archive, const zip::ExtractLimits& limits,
                          const std::function<bool(const std::string& file)>& registerFile,
                          std::string_view password, const zip::ExtractProgress& progress) {
    ReportUnpack out;
    std::vector<std::string> added;  // the rows this unpacking wrote
    out.folder = UnzipFolderName(archive);
    auto fail = [&](zip::Code code, std::string reason) {
        out.code = code;
        out.reason = std::move(reason);
        // Everything this unpacking made goes again: its rows, then its folder.
        if (!added.empty()) {
            try {
                db::Database db(dataFolder);
                for (const std::string& file : added) db.exec("DELETE FROM RPTS WHERE FILE = ?", {file});
            } catch (const std::exception&) {
            }
        }
        out.files.clear();
        if (!out.folder.empty()) {
            std::error_code ec;
            stdfs::remove_all(out.folder, ec);
        }
        if (code != zip::Code::NeedsPassword && code != zip::Code::Cancelled)
            markNotUnpacked(dataFolder, archive, out.reason);
        return out;
    };
    if (out.folder.empty()) {
        out.code = zip::Code::WriteFailed;
        out.reason = "Every folder name for unpacking " + archive + " beside it is taken.";
        markNotUnpacked(dataFolder, archive, out.reason);
        return out;
    }
    std::error_code ec;
    if (!stdfs::create_directories(out.folder, ec)) {
        const std::string folder = out.folder;
        out.folder.clear();  // not ours to remove
        return fail(zip::Code::WriteFailed, "The folder " + folder + " cannot be made.");
    }
    const zip::ExtractResult result = zip::extract(archive, out.folder, "*.*", password, false, limits, progress);
    if (result.code != zip::Code::Ok)
        return fail(result.code, result.errors.empty() ? zip::codeText(result.code) : result.errors.front());

    const std::vector<fs::Entry> entries = fs::list(out.folder, "*.*", fs::ListKind::Files);
    std::vector<std::string> files;
    for (const fs::Entry& entry : entries) {
        std::string file = common::EndingSlash(out.folder) + entry.name;
        if (file.size() > kFileWidth)
            return fail(zip::Code::WriteFailed, "The unpacked file " + entry.name + " has a path longer than " +
                                                    std::to_string(kFileWidth) + " characters: " + file);
        files.push_back(std::move(file));
    }
    for (const std::string& file : files) {
        try {
            if (registerFile(file)) added.push_back(file);
        } catch (const std::exception& error) {
            added.push_back(file);  // a row may be half written: it goes too
            return fail(zip::Code::WriteFailed, "The report " + file + " cannot be listed: " + error.what());
        }
    }
    out.files = std::move(files);
    return out;
}

}  // namespace qm::responses
