// Opening received reports from the report list: View (by the report's kind:
// remittances to the ERA viewer, zip archives unpacked and registered,
// failed-transmission notes rewritten, everything else to the viewer
// program), View Claim Batch (the kept copy of the claim file a report
// answers) and the unwrapped copy of a claim file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/shared_values.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"
#include "responses/report_register.h"
#include "responses/selectable_rows.h"

namespace qm::responses {

// The windows a report is handed to.
class ReportHandOvers {
public:
    virtual ~ReportHandOvers() = default;
    // The ERA viewer, modal, on the 835 file of the row being viewed.
    virtual void showEra(const std::string& file) = 0;
    // The program's own notepad on a file.
    virtual void openInNotepad(const std::string& file) = 0;
};

// What the report list's commands work with.
struct ReportListContext {
    common::SharedValues& shared;  // DataFolder, IsAltaPoint, NotepadFile
    reg::Store& settings;          // Reports\OpenWith
    dlg::Prompter& prompter;
    dlg::FileChooser& chooser;
    ReportHandOvers& handOvers;
    common::DateTime today = common::DateTime::now();
};

// The list as the commands see it: the rows and which of them are selected.
struct ReportListState : SelectableRows<ReportListRow> {
    // A command found the list older than RPTS (another workstation or
    // window changed it): the window shows it anew.
    bool stale = false;
};

// The folder a zip archive unpacks into: the path without the file name's
// extension (from its last "."), else, for a name without one, the path +
// "_unzipped"; when taken, the first free name(n) for n from 0 to 32000; ""
// when all are taken.
std::string UnzipFolderName(const std::string& archive);
// The names UnzipFolderName tries, in order, up to and with the first free
// one (the last is taken too when every name is).
std::vector<std::string> UnzipFolderNames(const std::string& archive);

// Opens a file in the viewer program (registry Reports\OpenWith, default
// Qnote.exe: the program's notepad; any other program gets the path as its
// one argument). Throws NumberedError 53 when the program cannot be started.
void openInViewer(const ReportListContext& context, const std::string& file);

// The seven lines that replace a "***" report saying the transmission failed.
std::string failedTransmissionNote();

// View: every row selected when the command starts, in list order. After each
// row, every selected row is marked read. Messages, questions and the
// dialogs go through the context's ports.
void ViewReports(const ReportListContext& context, ReportListState& list);

// Each batch an acknowledgment text answers (its TA101 and AK102 values as
// plain numbers, "000000001" -> "1"), in file order and each once: whether
// its own part of the file (the TA1, or the transaction set of the AK1)
// reports errors (an AK3 or AK4, or a TA104, AK501 or AK901 other than "A")
// and whether that part arrived whole. A part cut short before it named its
// batch is a status of its own, with an empty batch.
struct AckBatchStatus {
    std::string batch;
    bool errors = false;
    bool whole = true;
};
std::vector<AckBatchStatus> acknowledgedBatches(const std::string& text);

// The batch number of an acknowledgment text as a plain number: of a file
// answering several batches, the last one reported with errors, else the
// last; "" when it names none.
std::string acknowledgedBatch(const std::string& text);

// View Claim Batch: the first selected row decides. An acknowledgment sent
// to or by another submitter than this folder's claim file of its batch is
// told, and the claim file opened only on Yes.
void ViewClaimBatch(const ReportListContext& context, ReportListState& list);

// The claim file with a CR LF after every "~" (and one at the end), written
// beside it as <file>_unwrapped.txt; returns that path.
std::filesystem::path writeUnwrappedCopy(const std::filesystem::path& claimFile);

}  // namespace qm::responses
