/*
 * Opens what the user picked in the report list. ViewReports takes each selected report, lets the
 * user locate a lost file, judges the kind from the content, and then shows it as an ERA, unpacks
 * it into new rows or opens it in the viewer. ViewClaimBatch opens the claim file that the first
 * selected row answers; when the row has no batch yet, acknowledgedBatch picks one from those
 * acknowledgedBatches reads out of the X12 text. Both change the caller's ReportListState in
 * place, and ViewReports writes to RPTS as well, so the list and the register have to be kept in
 * step.
 */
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
#include "responses/claim_file_match.h"
#include "responses/file_kind.h"
#include "responses/report_unpack.h"
#include "responses/x12_envelope.h"

namespace qm::responses {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kTextFilter = "Text Files (*.txt)|*.txt|All Files(*.*)|*.*";
// Looked for anywhere in a report, but only in one whose text starts with "***".
constexpr const char* kFailedTransmission = "TRANSMIT FAILED. NO BATCHES FOR TRANSMISSION";

// Cuts after the last slash or backslash, so both path styles work: "C:\in\a.txt" gives "a.txt". A
// path without either comes back whole, and one that ends in a separator gives an empty name.
std::string nameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// True only for a file: an empty path and a folder both count as missing, so callers can go on to
// read the path.
bool exists(const std::string& path) { return !path.empty() && fs::exists(path) && !fs::isFolder(path); }

// Runs the Mark as Read command over every selected row.
void markSelectedRead(const ReportListContext& context, ReportListState& list) {
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        // Takes in the selected rows ViewReports has yet to reach, since it calls this after each
        // report and not once at the end.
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
    // Called for each file while the unpacking is still running, so that unpackReport can take the
    // rows back if a later file fails.
    auto registerFile = [&](const std::string& file) { return AddReportByHand(context.shared.DataFolder, file); };
    ReportUnpack unpacked = unpackReport(context.shared.DataFolder, archive, limits, registerFile);
    // NeedsPassword leaves no mark on the archive's row, which is why the same archive can be
    // handed in a second time. There is one question only: a wrong password falls through to the
    // failure message below.
    if (unpacked.code == zip::Code::NeedsPassword) {
        const std::optional<std::string> password = context.prompter.inputBox(
            "The file " + archive +
                " is a zip file which requires a password. Please enter the password, or leave blank to cancel "
                "unzip operation.",
            "Password required to decrypt zip file", "", true);
        // Cancel and a blank answer are the same. The archive's row stays in the list, and the
        // false also ends the command for the reports selected after it.
        if (!password || password->empty()) return false;
        unpacked = unpackReport(context.shared.DataFolder, archive, limits, registerFile, *password);
    }
    if (unpacked.gone) {
        // A list read before another workstation or window unpacked it: the
        // user is told and the list is shown anew (by the window).
        context.prompter.messageBox(unpacked.reason, "Report already unpacked", dlg::Buttons::OKOnly,
                                    dlg::Icon::Information);
        list.stale = true;
        return false;
    }
    // Has to come before the test of code: a busy archive carries WriteFailed, and would otherwise
    // be reported as a failed unpacking.
    if (unpacked.busy) {
        context.prompter.messageBox(unpacked.reason, "Report being unpacked", dlg::Buttons::OKOnly,
                                    dlg::Icon::Information);
        return false;
    }
    if (unpacked.code != zip::Code::Ok) {
        failure(context, unpacked);
        return false;
    }
    // unpackReport removed the archive's row once its reports were listed.
    for (const std::string& file : unpacked.files) list.append(listRowOfFile(file));
    // The index was taken before the new rows were appended, so this relies on append not putting
    // a row ahead of the archive's.
    list.remove(index);
    return true;
}

}  // namespace

// Gives the names in the order they are tried. Every name but the last exists already; the last is
// free, unless all the numbers are used up. With /in/rep taken, /in/rep.zip gives "/in/rep" and
// "/in/rep(0)".
std::vector<std::string> UnzipFolderNames(const std::string& archive) {
    // Only the file name's own extension is dropped; a dot in a folder of
    // the path, or one that starts the name, is no extension.
    const std::size_t nameStart = archive.find_last_of('/') == std::string::npos ? 0 : archive.find_last_of('/') + 1;
    const std::size_t dot = archive.find_last_of('.');
    // "/in.d/rep" has its last dot before the name, and "/in/.rep" has it at the name's start, so
    // both keep their text and get "_unzipped". The suffix also keeps the folder from having the
    // archive's own path.
    const std::string base =
        dot != std::string::npos && dot > nameStart ? archive.substr(0, dot) : archive + "_unzipped";
    std::vector<std::string> names{base};
    // Each pass tests the name added last and adds another only if that one exists. Numbering
    // starts at (0) and ends at (32000), which bounds the search.
    for (int n = 0; n <= 32000 && fs::exists(names.back()); ++n) names.push_back(base + "(" + std::to_string(n) + ")");
    return names;
}

// Empty when even the last numbered name exists, so a caller must test for that before making the
// folder.
std::string UnzipFolderName(const std::string& archive) {
    const std::vector<std::string> names = UnzipFolderNames(archive);
    return fs::exists(names.back()) ? std::string() : names.back();
}

// Throws error 53 when an outside viewer does not start, and the message names the viewer program,
// not the report. ViewReports lets that reach its guarded step, while ViewClaimBatch swallows it.
void openInViewer(const ReportListContext& context, const std::string& file) {
    const batch::ViewerCommand viewer = batch::OutBoxViewFile(context.settings, context.shared.DataFolder);
    if (viewer.ownNotepad) {
        context.handOvers.openInNotepad(file);
        return;
    }
    const proc::StartResult started = proc::start(viewer.program, {file});
    if (!started.started) throw NumberedError(53, "File not found: " + viewer.program);
}

// Written over the report file itself by ViewReports. It does not start with "***", so a report
// replaced once is shown as it is the next time.
std::string failedTransmissionNote() {
    return "There were no report files available in your Blue Cross mailbox. \r\n"
           "This may be due to the fact that Blue Cross has you listed \r\n"
           "as wanting these reports mailed to you (which is the default).\r\n"
           "or it may just mean you had no mail THIS TIME. If you get this \r\n"
           "message once in a while, it is completely normal. If you get it\r\n"
           "every single time, you will want contact Blue Cross at 800-227-3983\r\n"
           "ext 1 to have this feature turned on.\r\n";
}

// Works through the selection in list order. Each return below ends the whole command, so a report
// that is missing, empty or not unpacked also keeps the later ones from being shown.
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
        // A row that left the list or lost its selection since the paths were gathered is passed
        // over, without ending the command.
        if (index == list.rows.size()) continue;
        // The next search starts at this position and not one past it, because unpacking removes
        // the row. With a zip at 0 and a report at 1 both selected, the report stands at 0 once
        // the zip's row is gone.
        searchFrom = index;
        // Refers into list.rows, which unpack appends to and removes from, so row must not be used
        // after the step below has run.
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
            // Cancelling, or choosing something that is not a file, leaves both the register and
            // the row with the old path.
            if (!chosen || !exists(*chosen)) return;
            // The register follows the file to where it was found.
            db::Database(context.shared.DataFolder)
                .exec("UPDATE RPTS SET FILE = ? WHERE FILE = ?", {*chosen, row.fileWithPath});
            // The row changes only after the UPDATE, which needs the old path for its WHERE. If
            // exec throws, list and register still agree on the old path.
            row.reportFile = nameOf(*chosen);
            row.fileWithPath = *chosen;
            path = *chosen;
        }
        const std::optional<std::uintmax_t> size = fs::fileSize(path);
        // A file whose size cannot be read is treated as empty too. Two bytes, such as a lone line
        // break, are refused; three are shown.
        if (!size || *size < 3) {
            context.prompter.messageBox(
                "The report file you selected contains no valuable information (empty file). It will not be "
                "displayed",
                "", dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        // A return inside the lambda would leave only the lambda, so a false from unpack is
        // carried out through this flag.
        bool endCommand = false;
        guard.step(10, [&] {
            std::string text = fs::readFile(path).value_or("");
            const std::string kind = AutoDetectFileType(text);
            // The kind is taken from the text, whatever the file's extension. With IsAltaPoint
            // set, an ERA goes on to the viewer like any other text.
            if (kind == kKindEra && !context.shared.IsAltaPoint) {
                context.handOvers.showEra(path);
            } else if (AutoDetectFileType(text) == kKindZip) {
                if (!unpack(context, list, index)) endCommand = true;
            } else {
                // A report of a failed transmission is overwritten with the note before the viewer
                // opens it, so its former text is gone. If the write fails, the throw keeps the
                // viewer from opening.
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

// Gives one entry per batch number, and an entry with an empty batch where the file breaks off
// before naming one. A first pass finds the sets that name a batch, a second charges cuts and
// error segments to batches, and a third, run only for a faulty envelope, looks for interchanges
// that were not closed.
std::vector<AckBatchStatus> acknowledgedBatches(const std::string& text) {
    NormalisedAck ack = normaliseAck(text);
    const char element = ack.separators.element.empty() ? '\0' : ack.separators.element[0];
    const char terminator = ack.separators.terminator.empty() ? '\0' : ack.separators.terminator[0];
    // A part cut short and followed by another interchange: its cut segment
    // gives only its whole elements.
    std::vector<std::size_t> cut = splitCutInterchanges(ack.lines, element);
    // The positions in cut, in envelope.sets and in the loops below all count lines of ack.lines
    // as it stands after the split, so no line may be added or removed from here on.
    const EnvelopeCheck envelope = checkEnvelope(ack.lines, element, terminator);
    // A cutSegment at or past the end means that no segment was cut.
    if (envelope.cutSegment < ack.lines.size()) cut.push_back(envelope.cutSegment);
    // Elements are counted after the segment name: in "AK1*HC*17" number 2 is "17", the batch. A
    // TA1 has its number in element 1 and its status in element 4.
    auto code = [&](const std::string& line, int n) { return Get997Value(ack.separators, n, 0, line, true); };
    auto lineAt = [&](std::size_t i) {
        // Of a cut segment only the whole elements are read.
        return std::find(cut.begin(), cut.end(), i) != cut.end() ? wholeElementsOf(ack.lines[i], element) : ack.lines[i];
    };
    // Null for a line outside every transaction set, such as ISA or TA1. The pointers lead into
    // envelope.sets, so two lines of the same set give the same pointer, and the search in named
    // relies on that.
    auto setOf = [&](std::size_t i) -> const EnvelopeCheck::Set* {
        for (const EnvelopeCheck::Set& set : envelope.sets)
            if (set.first <= i && i <= set.last) return &set;
        return nullptr;
    };
    // The sets whose AK1 names its batch.
    std::vector<const EnvelopeCheck::Set*> named;
    for (std::size_t i = 0; i < ack.lines.size(); ++i)
        if (const std::string line = lineAt(i); line.starts_with("AK1") && !code(line, 2).empty())
            if (const EnvelopeCheck::Set* set = setOf(i)) named.push_back(set);

    std::vector<AckBatchStatus> batches;
    // The largest value means that no batch is current, as it fails every test against
    // batches.size(). An index is kept because a pointer would not survive the vector growing.
    std::size_t current = static_cast<std::size_t>(-1);
    // Once set, later cuts add no further nameless batch, and the pass over the interchanges is
    // skipped.
    bool unknownCut = false;
    for (std::size_t i = 0; i < ack.lines.size(); ++i) {
        const std::string line = lineAt(i);
        if (std::find(cut.begin(), cut.end(), i) != cut.end() && !unknownCut) {
            // Cut inside a part before it named its batch (a transaction
            // set whose AK1 names none, or a TA1 cut before its number): a
            // batch the file does not say. A cut of the envelope around the
            // parts stands against the batch named before it.
            const EnvelopeCheck::Set* set = setOf(i);
            // A number that was cut is not trusted: "AK1*HC*12" may have been going to say 123.
            // Only "AK1*HC" is read of it, so the set counts as one that names no batch.
            const bool unnamedPart = (line.starts_with("TA1") && code(line, 1).empty()) ||
                                     (set && std::find(named.begin(), named.end(), set) == named.end());
            if (unnamedPart) {
                unknownCut = true;
                batches.push_back(AckBatchStatus{"", false, false});
                // Without this, the AK3 to AK9 segments after the cut would be charged to the
                // batch named before it.
                current = static_cast<std::size_t>(-1);
            } else if (!set && !line.starts_with("TA1")) {
                // A cut of the envelope: against the batch named before it,
                // else a batch the file does not say.
                if (current < batches.size()) {
                    batches[current].whole = false;
                } else {
                    unknownCut = true;
                    batches.push_back(AckBatchStatus{"", false, false});
                }
            }
        }
        const bool ta1 = line.starts_with("TA1");
        if (ta1 || line.starts_with("AK1")) {
            const std::string numbered = code(line, ta1 ? 1 : 2);
            if (numbered.empty()) continue;
            // Going through a number drops leading zeros, so a TA1 with "000000017" and an AK1
            // with "17" meet in the same entry, "17".
            const std::string batch = common::CStr(common::Val(numbered));
            // A number that comes again reuses its entry, so faults add up: a later clean part
            // does not clear errors or an incomplete mark from an earlier one.
            auto known = std::find_if(batches.begin(), batches.end(),
                                      [&](const AckBatchStatus& b) { return b.batch == batch; });
            if (known == batches.end()) known = batches.insert(batches.end(), AckBatchStatus{batch});
            current = static_cast<std::size_t>(known - batches.begin());
            // Its part of the file is the transaction set the AK1 stands in;
            // a TA1 stands in the interchange.
            std::string problem = envelope.envelopeProblem;
            // An AK1 outside every set keeps the envelope's problem, as a TA1 does.
            if (!ta1)
                if (const EnvelopeCheck::Set* set = setOf(i)) problem = set->problem;
            if (std::find(cut.begin(), cut.end(), i) != cut.end() && problem.empty()) problem = envelope.problem;
            if (!problem.empty()) known->whole = false;
            if (ta1) {
                const std::string status = code(line, 4);
                // An empty status is not counted as an error; each status other than "A" is,
                // including one that accepts with errors.
                if (!status.empty() && status != "A") known->errors = true;
            }
            continue;
        }
        // Segments before the first named batch, or after a cut that left none current, belong to
        // no known batch and are ignored.
        if (current >= batches.size()) continue;
        if (line.starts_with("AK3") || line.starts_with("AK4")) {
            // These segments report a fault by being there at all, so no code in them is read.
            batches[current].errors = true;
        } else if (line.starts_with("AK5") || line.starts_with("AK9")) {
            const std::string status = code(line, 1);
            if (!status.empty() && status != "A") batches[current].errors = true;
        }
    }
    // An interchange not closed before the next begins (or the file ends):
    // the batches it names are incomplete; one that names none is a batch
    // the file does not say.
    if (!envelope.whole() && !unknownCut) {
        struct Interchange {
            std::vector<std::string> named;
            bool closed = false;
            std::size_t firstBatch = 0;  // where its batches stand in `batches`
        };
        std::vector<Interchange> interchanges;
        for (std::size_t i = 0; i < ack.lines.size(); ++i) {
            const std::string line = lineAt(i);
            if (line.starts_with("ISA")) {
                interchanges.push_back({});
            } else if (interchanges.empty()) {
                continue;
            } else if (line.starts_with("IEA")) {
                // An IEA that was itself cut does not close its interchange.
                interchanges.back().closed = std::find(cut.begin(), cut.end(), i) == cut.end();
            } else if (line.starts_with("TA1") || line.starts_with("AK1")) {
                const std::string numbered = code(line, line.starts_with("TA1") ? 1 : 2);
                // Brought to the same form as the entries in batches, without leading zeros, or
                // the search below would not find them.
                if (!numbered.empty()) interchanges.back().named.push_back(common::CStr(common::Val(numbered)));
            }
        }
        bool attributed = false;
        std::size_t insertAt = 0;
        for (const Interchange& x : interchanges) {
            // The nameless entry goes where its interchange stands in the file. If the first
            // interchange names 17, the second breaks off unnamed and the third names 18, insertAt
            // is 1 and the result is 17, "", 18.
            if (!x.closed && x.named.empty()) {
                batches.insert(batches.begin() + static_cast<std::ptrdiff_t>(std::min(insertAt, batches.size())),
                               AckBatchStatus{"", false, false});
                attributed = true;
                ++insertAt;
            }
            for (const std::string& b : x.named) {
                // Searched afresh for each number, because the insert above moves the entries and
                // makes older iterators invalid.
                auto it = std::find_if(batches.begin(), batches.end(), [&](const AckBatchStatus& s) { return s.batch == b; });
                if (it == batches.end()) continue;
                if (!x.closed) {
                    it->whole = false;
                    attributed = true;
                }
                // Takes the larger value so that a number already seen in an earlier interchange
                // does not move the insert position back.
                insertAt = std::max(insertAt, static_cast<std::size_t>(it - batches.begin()) + 1);
            }
        }
        // A fault of the envelope nothing above explains stands against the last batch.
        if (!attributed && !batches.empty() &&
            std::all_of(batches.begin(), batches.end(), [](const AckBatchStatus& b) { return b.whole; }))
            batches.back().whole = false;
    }
    return batches;
}

// The last named batch with errors wins, else the last named one. With errors in 17 and none in 18
// the answer is "17"; with none in either it is "18". Incomplete batches get no preference, and
// the result is empty when the file names no batch.
std::string acknowledgedBatch(const std::string& text) {
    const std::vector<AckBatchStatus> batches = acknowledgedBatches(text);
    if (batches.empty()) return {};
    for (auto b = batches.rbegin(); b != batches.rend(); ++b)
        if (b->errors && !b->batch.empty()) return b->batch;
    for (auto b = batches.rbegin(); b != batches.rend(); ++b)
        if (!b->batch.empty()) return b->batch;
    return {};
}

// Only the first selected row counts. Without a row, or without a batch for it, the user is asked
// whether to browse; when the batch is known but its file is missing, the file dialog follows the
// message without a question.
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
        // Only a starting point for the dialog; the file need not exist.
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
    // A batch the row already has is kept and the report is not read again. One found here is put
    // in the list row only, not written to RPTS.
    if (row.batch.empty() && exists(row.fileWithPath)) {
        const std::string text = fs::readFile(row.fileWithPath).value_or("");
        // A quick test that spares other reports the full parse. A file that cannot be read gives
        // an empty text and fails here too, which leads to the question below.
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
    // Needed even when the batch names no claim file, since both the message and the file dialog
    // below show a path.
    const std::string shownPath =
        claimFile ? claimFile->string() : (dataFolder / "ClaimFiles" / (row.batch + ".txt")).string();
    if (claimFile && exists(claimFile->string())) {
        // An acknowledgment from or to another submitter answers another
        // office's batch of the same number: said before this one is shown.
        if (const std::optional<std::string> other = anotherSubmittersBatchOfReport(row.fileWithPath, row.batch, *claimFile);
            other && context.prompter.messageBox(*other + kOpenAnotherSubmittersBatch + row.batch + ".txt anyway?",
                                                 kAnotherSubmittersBatchTitle, dlg::Buttons::YesNo,
                                                 dlg::Icon::None) != dlg::UserReply::Yes)
            return;
        try {
            openInViewer(context, claimFile->string());
        } catch (const std::exception&) {
        }
        // Also reached when the viewer did not start: that error is swallowed, and the message
        // about a missing file would be wrong here.
        return;
    }
    context.prompter.messageBox("The following claim file: \r\n\"" + shownPath +
                                    "\"\r\n does not exist in the expected location on this computer. This can "
                                    "occur if you sent the file from another computer, or have deleted it since it "
                                    "was created.",
                                "File Not Found!", dlg::Buttons::OKOnly, dlg::Icon::None);
    browseAndOpen(shownPath);
}

// Writes a copy with a line break after each "~" and leaves the claim file as it is. The copy's
// name is added to the full name: "17.txt" becomes "17.txt_unwrapped.txt". Throws error 53 when
// the file cannot be read and 75 when the copy cannot be written.
stdfs::path writeUnwrappedCopy(const stdfs::path& claimFile) {
    std::string error;
    const std::optional<std::string> text = fs::readFile(claimFile, &error);
    if (!text) throw NumberedError(53, "File not found: " + claimFile.string());
    std::string out;
    // Room for two more bytes per segment as long as segments average about 16 bytes; with shorter
    // ones the string simply grows.
    out.reserve(text->size() + text->size() / 8);
    for (char c : *text) {
        out += c;
        // The terminator is fixed here, not read from the file, so a text that uses another one
        // gets no breaks. "A~B~" becomes two lines, and the break added after the loop leaves an
        // empty one at the end.
        if (c == '~') out += "\r\n";
    }
    out += "\r\n";
    const stdfs::path copy = claimFile.string() + "_unwrapped.txt";
    if (!fs::writeFile(copy, out, false, &error)) throw NumberedError(75, "Path/File access error: " + copy.string());
    return copy;
}

}  // namespace qm::responses
