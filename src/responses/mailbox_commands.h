// The report mailbox's commands on the rows of its list: the preview of the
// first selected report (its kind and batch note recorded, a zipped report
// unpacked into reports of its own), Open Report, View Claim File, the quick
// note, the read mark, the recycle bin, moving reports to a folder, and the
// toolbar's dispatch with the carriers Get Mail offers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "common/shared_values.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "responses/mailbox_list.h"
#include "responses/report_unpack.h"

namespace qm::responses {

// What the program does for the mailbox (the main window implements it).
class MailboxShellPort {
public:
    virtual ~MailboxShellPort() = default;
    // The program's own notepad on a file.
    virtual void openInNotepad(const std::string& file) = 0;
    // Get Mail: the dial-up terminal, modal, for the carrier `carrierAbbr`
    // ("" lets the terminal choose) in a session that only fetches mail
    // (TermCarrierAbbr set, the mail-only mark on while the terminal is open).
    virtual void getMail(const std::string& carrierAbbr) = 0;
};

// What the mailbox hands to other windows.
class MailboxHandOvers : public MailboxShellPort {
public:
    // The 997 detail report window on a 997 file, modal.
    virtual void showAckDetail(const std::string& ackFile) = 0;
};

struct MailboxContext {
    common::SharedValues& shared;  // DataFolder, TempFileList
    dlg::Prompter& prompter;
    dlg::FileChooser& chooser;
    MailboxHandOvers& handOvers;
    common::DateTime today = common::DateTime::now();
    zip::ExtractLimits unpackLimits = reportUnpackLimits();  // what a zipped report may unpack to
    zip::ExtractProgress unpackProgress;                      // the progress of a long unpacking
    std::size_t unpackMaxMembers = kMaxUnpackedMembers;       // more members and a zip is refused

    std::filesystem::path dataFolder() const { return shared.DataFolder; }
};

// ---- preview, kind and unpacking ----

inline constexpr const char* kZipPreviewText =
    "This is a compressed (ZIP) file. Any files within this file will be added automatically to your list of "
    "reports once you double click on this file. You can then view those reports by clicking on them.";
// After the count of an archive's files that were not kept.
inline constexpr const char* kLeftOutNote =
    " file(s) of the archive were not kept: they had hidden names or lay in folders more than 64 deep.";
inline constexpr const char* kTypeAck = "997 Acknowledgement";
// The preview shows at most this much of a report, with a line saying so.
inline constexpr std::size_t kPreviewBytes = 256 * 1024;
inline constexpr const char* kPreviewCutNote =
    "\r\n\r\n[Only the first 256 KB of this report are shown here. Open Report shows the whole report.]\r\n";
inline constexpr const char* kTypeClaimFile = "Claim File";

// The note of a 997 or TA1 (its text as read) for batch n: "Errors Reported
// on Batch n!" when it reports segment errors (AK3, AK4) or a TA104, AK501 or
// AK901 holds a code other than "A"; else "Claim Batch n OK". An
// acknowledgment that is not whole (checkEnvelope) is never OK: "Incomplete
// Report on Batch n!", or the error note followed by kIncompleteNoteSuffix;
// one cut before it named a batch (n 0) says "an Unknown Batch" for "Batch n".
// A file answering several batches leads with the batches that need a look
// and counts the others ("Errors Reported on Batches 1003, 1014; 12 others
// OK"; "Errors Reported on Batch 101 (Incomplete Report)"; "Incomplete Report
// on an Unknown Batch"; all OK: "Claim Batches 101, 102 OK"); `batch` is then
// not used. The note never passes kNoteWidth: a list too long is cut with
// kNoteCut after the count of its batches ("40 Batches: 1001, 1002, …"), and
// the preview lists them all (ackBatchListing).
std::string ackBatchNote(const std::string& text, std::int64_t batch);
// The width of RPTS's NOTE, and the mark of a list cut to fit it (an
// ellipsis, in the program's Windows-1252 text).
inline constexpr std::size_t kNoteWidth = 254;
inline constexpr const char* kNoteCut = "\x85";
// For the preview of a file answering several batches: each batch on a line
// of its own under what the file says of it; "" for one batch.
std::string ackBatchListing(const std::string& text);
inline constexpr const char* kIncompleteNoteSuffix = " (Incomplete Report)";
inline constexpr const char* kUnknownBatch = "an Unknown Batch";

struct PreviewOutcome {
    bool clearFirst = false;          // a row before the first selected one empties the pane first
    std::optional<std::string> text;  // what the pane shows now; nullopt: it keeps what it shows
};

// Previews the first selected row: a 997 shows its translation and gets the
// type "997 Acknowledgement" and its batch note; a claim file gets "Claim
// File" (the pane keeps what it showed); a zipped report is unpacked beside
// it (each file, also of its sub-folders, a new report in the InBox, the
// zip's row removed; when that fails nothing it made stays, the zip's row
// shows the reason, and the zip is not unpacked again); anything
// else shows as text, a large report only its first kPreviewBytes. The type
// and note are written only into empty cells (and their RPTS columns). A row
// whose report is gone from the mailbox (deleted, on this or another
// workstation, after the list was read) is told, in a box for a click, and
// dropped (the list is then stale); a listed report whose file is missing is
// named in the pane.
// `automatic`: the preview a refill runs, which does not try again a zip
// that has a type (one that could not be unpacked).
PreviewOutcome PreviewReport(const MailboxContext& context, MailboxList& list, bool automatic = false);

// ---- opening ----

// Open Report: each selected report in list order: a 997 reporting segment
// errors in the detail report, another 997 as its translation, another X12
// file one segment per line ("<path>_unwrapped.txt"), anything else as it
// is; each shown report is marked read.
void OpenReports(const MailboxContext& context, MailboxList& list);

// View Claim File: the kept claim file of each selected report's batch
// (ClaimFiles/<batch>.txt, a batch of digits only), or one the user picks,
// shown one segment per line from "<file>_unwrapped.txt", which joins
// TempFileList. An acknowledgment sent to or by another submitter than the
// kept claim file of its batch is told, and that file shown only on Yes.
void ViewClaimFiles(const MailboxContext& context, MailboxList& list);

// The claim file's text one segment per line (terminator: its 106th
// character), written beside it as "<file>_unwrapped.txt"; returns that path.
std::filesystem::path writeClaimFileUnwrapped(const std::filesystem::path& claimFile);

// ---- notes, read marks, recycle bin, moving ----

void AddNote(const MailboxContext& context, MailboxList& list);
void MarkRead(const MailboxContext& context, MailboxList& list);
// Files the selected reports in Deleted Items (the caller refills the list).
void DeleteReports(const MailboxContext& context, const MailboxList& list);
// Deletes every report of Deleted Items with its file.
void EmptyRecycleBin(const MailboxContext& context);
// Files the selected reports in the folder `folderKey`.
void MoveReports(const MailboxContext& context, const MailboxList& list, const std::string& folderKey);

// ---- toolbar ----

struct MailCarrier {
    std::string abbr;
    std::string name;
};

// The carriers Get Mail offers: CARRIER's rows other than "ZZ", in table order
// (none without a CARRIER table).
std::vector<MailCarrier> mailCarriers(const std::filesystem::path& dataFolder);
// One carrier: its abbreviation; several: ", " before each.
std::string mailCarrierList(const std::vector<MailCarrier>& carriers);

enum class MailboxCommand {
    None, AddReport, GetMail, OpenReport, Mark, Delete, ViewClaimFile, Properties, NewFolder, DeleteFolder,
    EmptyRecycle,
};

struct ToolbarAction {
    MailboxCommand command = MailboxCommand::None;
    std::string carrier;  // Get Mail's carrier ("" lets the terminal choose)
    bool operator==(const ToolbarAction&) const = default;
};

ToolbarAction toolbarButtonAction(std::string_view key, std::string_view carrierList);
ToolbarAction toolbarMenuAction(std::string_view key, std::string_view carrierList);

}  // namespace qm::responses
