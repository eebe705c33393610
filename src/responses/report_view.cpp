#include "responses/report_view.h"

#include <algorithm>

#include "batch/outbox.h"
#include "common/error_guard.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/process/process.h"
#include "platform/zip/zip.h"
#include "responses/ack_detail_report.h"
#include "responses/ack_translation.h"
#include "responses/file_kind.h"
#include "responses/report_unpack.h"

namespace qm::responses {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kTextFilter = "Text Files (*.txt)|*.txt|All Files(*.*)|*.*";
constexpr const char* kFailedTransmission = "TRANSMIT FAILED. NO BATCHES FOR TRANSMISSION";

std::string nameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool exists(const std::string& path) { return !path.empty() && fs::exists(path) && !fs::isFolder(path); }

// Runs the Mark as Read command over every selected row.
void markSelectedRead(const ReportListContext& context, ReportListState& list) {
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        if (list.isSelected(i)) markReportRead(context.shared.DataFolder, list.rows[i], context.today);
    }
}

void failure(const ReportListContext& context, const ReportUnpack& unpacked) {
    context.prompter.messageBox("Error unzipping file: " + unpackFailureText(unpacked),
                                "Error " + std::to_string(static_cast<int>(unpacked.code)) + " unzipping the report file.",
                                dlg::Buttons::OKOnly, dlg::Icon::None);
}

// Unpacks the archive of row `index`; false ends the command. A failed
// unpacking leaves nothing it made behind.
bool unpack(const ReportListContext& context, ReportListState& list, std::size_t index) {
    const std::string archive = list.rows[index].fileWithPath;
    const zip::ExtractLimits limits = reportUnpackLimits(context.settings);
    auto registerFile = [&](const std::string& file) { return AddReportByHand(context.shared.DataFolder, file); };
    ReportUnpack unpacked = unpackReport(context.shared.DataFolder, archive, limits, registerFile);
    if (unpacked.code == zip::Code::NeedsPassword) {
        const std::optional<std::string> password = context.prompter.inputBox(
            "The file " + archive +
                " is a zip file which requires a password. Please enter the password, or leave blank to cancel "
                "unzip operation.",
            "Password required to decrypt zip file", "", true);
        if (!password || password->empty()) return false;
        unpacked = unpackReport(context.shared.DataFolder, archive, limits, registerFile, *password);
    }
    if (unpacked.code != zip::Code::Ok) {
        failure(context, unpacked);
        return false;
    }
    // unpackReport removed the archive's row once its reports were listed.
    for (const std::string& file : unpacked.files) list.append(listRowOfFile(file));
    list.remove(index);
    return true;
}

}  // namespace

std::vector<std::string> UnzipFolderNames(const std::string& archive) {
    // Only the file name's own extension is dropped; a dot in a folder of
    // the path, or one that starts the name, is no extension.
    const std::size_t nameStart = archive.find_last_of('/') == std::string::npos ? 0 : archive.find_last_of('/') + 1;
    const std::size_t dot = archive.find_last_of('.');
    const std::string base =
        dot != std::string::npos && dot > nameStart ? archive.substr(0, dot) : archive + "_unzipped";
    std::vector<std::string> names{base};
    for (int n = 0; n <= 32000 && fs::exists(names.back()); ++n) names.push_back(base + "(" + std::to_string(n) + ")");
    return names;
}

std::string UnzipFolderName(const std::string& archive) {
    const std::vector<std::string> names = UnzipFolderNames(archive);
    return fs::exists(names.back()) ? std::string() : names.back();
}

void openInViewer(const ReportListContext& context, const std::string& file) {
    const batch::ViewerCommand viewer = batch::OutBoxViewFile(context.settings, context.shared.DataFolder);
    if (viewer.ownNotepad) {
        context.handOvers.openInNotepad(file);
        return;
    }
    const proc::StartResult started = proc::start(viewer.program, {file});
    if (!started.started) throw NumberedError(53, "File not found: " + viewer.program);
}

std::string failedTransmissionNote() {
    return "There were no report files available in your Blue Cross mailbox. \r\n"
           "This may be due to the fact that Blue Cross has you listed \r\n"
           "as wanting these reports mailed to you (which is the default).\r\n"
           "or it may just mean you had no mail THIS TIME. If you get this \r\n"
           "message once in a while, it is completely normal. If you get it\r\n"
           "every single time, you will want contact Blue Cross at 800-227-3983\r\n"
           "ext 1 to have this feature turned on.\r\n";
}

void ViewReports(const ReportListContext& context, ReportListState& list) {
    // The rows selected now, by position; a row removed or added while the
    // command runs does not move the ones still to come.
    std::vector<std::string> pendingPaths;
    for (std::size_t i = 0; i < list.rows.size(); ++i)
        if (list.isSelected(i)) pendingPaths.push_back(list.rows[i].fileWithPath);
    std::size_t searchFrom = 0;
    common::ErrorGuard guard(context.prompter, "cmdView_Click");
    for (const std::string& wanted : pendingPaths) {
        // The row still in the list under that path (at or after the last one).
        std::size_t index = list.rows.size();
        for (std::size_t i = std::min(searchFrom, list.rows.size()); i < list.rows.size(); ++i)
            if (list.rows[i].fileWithPath == wanted && list.isSelected(i)) {
                index = i;
                break;
            }
        if (index == list.rows.size()) continue;
        searchFrom = index;
        ReportListRow& row = list.rows[index];
        std::string path = row.fileWithPath;

        if (!exists(path)) {
            const dlg::UserReply answer = context.prompter.messageBox(
                "The file named '" + path +
                    "' could not be located. This can occur if you have deleted the file from your hard drive, or "
                    "if the file name was created, but no file was downloaded (in other words, you canceled a "
                    "download, or one was interrupted). Would you like to browse for the file?",
                "File Not Found. Would you like to locate it yourself?", dlg::Buttons::YesNo, dlg::Icon::None);
            if (answer != dlg::UserReply::Yes) return;
            const std::optional<std::string> chosen = context.chooser.openFile({"", kTextFilter, "", ""});
            if (!chosen || !exists(*chosen)) return;
            // The register follows the file to where it was found.
            db::Database(context.shared.DataFolder)
                .exec("UPDATE RPTS SET FILE = ? WHERE FILE = ?", {*chosen, row.fileWithPath});
            row.reportFile = nameOf(*chosen);
            row.fileWithPath = *chosen;
            path = *chosen;
        }
        const std::optional<std::uintmax_t> size = fs::fileSize(path);
        if (!size || *size < 3) {
            context.prompter.messageBox(
                "The report file you selected contains no valuable information (empty file). It will not be "
                "displayed",
                "", dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        bool endCommand = false;
        guard.step(10, [&] {
            std::string text = fs::readFile(path).value_or("");
            const std::string kind = AutoDetectFileType(text);
            if (kind == kKindEra && !context.shared.IsAltaPoint) {
                context.handOvers.showEra(path);
            } else if (AutoDetectFileType(text) == kKindZip) {
                if (!unpack(context, list, index)) endCommand = true;
            } else {
                if (text.starts_with("***")) {
                    const std::string again = fs::readFile(path).value_or("");
                    if (again.find(kFailedTransmission) != std::string::npos &&
                        !fs::writeFile(path, failedTransmissionNote()))
                        throw NumberedError(75, "Path/File access error: " + path);
                }
                context.shared.NotepadFile = path;
                openInViewer(context, path);
            }
        });
        if (endCommand || guard.aborted()) return;
        markSelectedRead(context, list);
    }
}

std::string acknowledgedBatch(const std::string& text) {
    const NormalisedAck ack = normaliseAck(text);
    std::string batch;
    for (const std::string& line : ack.lines) {
        std::string named;
        if (line.starts_with("TA1")) named = Get997Value(ack.separators, 1, 0, line, true);
        else if (line.starts_with("AK1")) named = Get997Value(ack.separators, 2, 0, line, true);
        else continue;
        // A batch segment the end of a cut file left without its number
        // names none: the batch known before it stands.
        const bool cut = &line == &ack.lines.back() && !ack.separators.terminator.empty() &&
                         !line.ends_with(ack.separators.terminator);
        if (!cut || !named.empty()) batch = named;
    }
    if (batch.empty()) return {};
    return common::CStr(common::Val(batch));
}

void ViewClaimBatch(const ReportListContext& context, ReportListState& list) {
    const stdfs::path dataFolder = context.shared.DataFolder;
    const dlg::FileRequest request{"", kTextFilter, "", ""};
    auto browseAndOpen = [&](const std::string& startName) {
        dlg::FileRequest r = request;
        r.fileName = startName;
        const std::optional<std::string> chosen = context.chooser.openFile(r);
        if (!chosen) return;
        try {
            openInViewer(context, *chosen);
        } catch (const std::exception&) {
            // A viewer that cannot start is passed over without a message.
        }
    };
    auto askToBrowse = [&](const std::string& question) {
        if (context.prompter.messageBox(question, "Batch Number Unknown!", dlg::Buttons::YesNo, dlg::Icon::None) !=
            dlg::UserReply::Yes)
            return;
        browseAndOpen((dataFolder / "ClaimFiles" / "01.txt").string());
    };

    std::size_t index = list.rows.size();
    for (std::size_t i = 0; i < list.rows.size(); ++i)
        if (list.isSelected(i)) {
            index = i;
            break;
        }
    if (index == list.rows.size()) {
        askToBrowse(
            "Since you did not select a report, we do not know which claim file you would like to open. Would you "
            "like to browse for the claim file to open?");
        return;
    }
    ReportListRow& row = list.rows[index];
    if (row.batch.empty() && exists(row.fileWithPath)) {
        const std::string text = fs::readFile(row.fileWithPath).value_or("");
        if (text.starts_with("ISA") &&
            (text.find("AK1") != std::string::npos || text.find("TA1") != std::string::npos))
            row.batch = acknowledgedBatch(text);
    }
    if (row.batch.empty()) {
        askToBrowse(
            "The report you have selected does not have a claim batch number associated with it. If this report is "
            "an ANSI 997 report, you may obtain the batch number automatically by simply viewing the report. If "
            "this report is NOT a 997 report, then you may browse for the claim file if you know the batch number. "
            "Would you like to locate the file yourself?");
        return;
    }
    // Only a batch of digits names a file in ClaimFiles.
    const std::optional<stdfs::path> claimFile = claimFileOfBatch(dataFolder, row.batch);
    const std::string shownPath =
        claimFile ? claimFile->string() : (dataFolder / "ClaimFiles" / (row.batch + ".txt")).string();
    if (claimFile && exists(claimFile->string())) {
        try {
            openInViewer(context, claimFile->string());
        } catch (const std::exception&) {
        }
        return;
    }
    context.prompter.messageBox("The following claim file: \r\n\"" + shownPath +
                                    "\"\r\n does not exist in the expected location on this computer. This can "
                                    "occur if you sent the file from another computer, or have deleted it since it "
                                    "was created.",
                                "File Not Found!", dlg::Buttons::OKOnly, dlg::Icon::None);
    browseAndOpen(shownPath);
}

stdfs::path writeUnwrappedCopy(const stdfs::path& claimFile) {
    std::string error;
    const std::optional<std::string> text = fs::readFile(claimFile, &error);
    if (!text) throw NumberedError(53, "File not found: " + claimFile.string());
    std::string out;
    out.reserve(text->size() + text->size() / 8);
    for (char c : *text) {
        out += c;
        if (c == '~') out += "\r\n";
    }
    out += "\r\n";
    const stdfs::path copy = claimFile.string() + "_unwrapped.txt";
    if (!fs::writeFile(copy, out, false, &error)) throw NumberedError(75, "Path/File access error: " + copy.string());
    return copy;
}

}  // namespace qm::responses
