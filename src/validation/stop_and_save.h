// Ending a carrier's check early: the question "Save Edits Thus Far?", the
// partially edited file (<abbr><yymmdd>.pef in the carrier folder), the
// exclusion of the carrier's unfinished claims, the stop row of the error
// log, and the common end of a stopped carrier.
#pragma once

#include <filesystem>
#include <string>

#include "common/date_time.h"
#include "validation/engine_context.h"

namespace qm::validation {

inline constexpr const char* kSaveEditsTitle = "Save Edits Thus Far?";
// The four lines of the question, joined by CR LF.
std::string saveEditsText();

// The application's own title, for boxes that have no title of their own.
inline constexpr const char* kEngineAppTitle = "Quillmark";

// <abbr> followed by the date as yymmdd and ".pef" (AB060307.pef).
std::string partiallyEditedFileName(const std::string& carrierAbbr, const common::DateTime& day);

// The reply "{Stop}". Yes saves the partially edited file; Yes and No mark
// the carrier's unfinished claims excluded in HIST_TMP, log the stop row and
// end the carrier (EndCarrier). Cancel returns RestartRow: the rule that
// raised the error is applied again from its first step, on the record as
// corrected so far (descriptor and ErrorDecision "{Stop}" are kept).
StepResult StopCarrierCheck(EngineContext& ctx);

// Writes the carrier's work table, one segment per line (RAWDATA followed by
// RAWDATA2, CR LF), the rows marked EXCLUDED left out (a merged service
// line, an excluded claim or loop, a never-sent segment), so that the file
// taken up again carries the amounts and exclusions of the stop, into the
// carrier folder as the
// partially edited file of today. This carrier's earlier partially edited
// files (<abbr> + six digits + ".pef") hold claims in no finished file (an
// earlier stop's saved edits, another claim file's working copy): each is
// moved to a name of its own (<stem>-<n>.wrk) with its list of finished
// carriers, for Last File, never deleted; other .pef files of the folder
// stay. The file is readable by its owner only. Leaves the
// work-table cursor past its last row. Returns the file written.
// When the file to be written is the claim file's working copy itself
// (CurrentClaimFile names it), the working copy is first moved to the same
// name with the extension kApartWorkingCopyExtension, with its list of
// finished carriers and the saved carrier added to it, and CurrentClaimFile
// names it: the finishing of the file's later carriers works on that one
// (Last File takes it up should the run end before), and the saved file
// stays for Last File.
inline constexpr const char* kApartWorkingCopyExtension = ".wrk";
std::filesystem::path SavePartiallyEditedFile(EngineContext& ctx);

// Marks the carrier's HIST_TMP rows without a finished file (ELEXFXD blank)
// excluded; the carrier is the abbreviation in field 2 of its out-box row
// (CurrentCarrierAbbr when the row is gone).
void ExcludeUnfinishedClaims(EngineContext& ctx);

// The common end of a stopped carrier: empties the descriptor, closes the
// carrier's cursors, removes its out-box row (unloading the out-box window
// when the list is then empty). Returns EndCarrier.
StepResult EndStoppedCarrier(EngineContext& ctx);

// Closes the work-table and matrix cursors and drops the CARRIER row.
void closeCarrierCursors(EngineContext& ctx);

// The write-back of the working text into the current work-table row
// (RAWDATA = first 250 characters, RAWDATA2 = the rest) when it changed.
void writeBackWorkingText(EngineContext& ctx);

}  // namespace qm::validation
