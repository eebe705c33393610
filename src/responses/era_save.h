// Saving an 835 remittance as .era files for autoposting: one file for the
// whole report, or one per check. The text is rewritten on the way: one
// envelope around every transaction set (the first ISA and GS, the last GE
// and IEA, their counts matching the content), the account number qualifier
// of an ACH or BOP payment filled in, and the rewrites the INI file's [ERAs]
// section switches on (RemoveNPI, CheckCLP, CheckPR45).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "responses/era_summary.h"

namespace qm::responses {

inline constexpr const char* kEraFileFilter = "ERA Files (*.era)|*.era|All Files(*.*)|*.*";
inline constexpr const char* kEraSection = "ERAs";

struct EraSaveContext {
    std::filesystem::path dataFolder;  // Quillmark.INI [ERAs]
    std::string& ERAText;              // the window's text
    dlg::Prompter& prompter;
    dlg::FileChooser& chooser;
};

enum class EraSaveOutcome { Saved, Cancelled, Declined, Failed };

// Asks for a name (proposing `proposedFile`, titled `title` when not empty),
// asks before replacing an existing file, remembers the folder in
// DefaultSaveDir and writes `text` (ERAText when empty) rewritten, owner-only,
// replacing the old file only once the new one is complete. Failures show the
// error box "in SaveERAFile".
EraSaveOutcome SaveERAFile(const std::string& proposedFile, const std::string& title, const std::string& text,
                           EraSaveContext& context);

// One .era file per check of `checks` (element 0 unused) holding the
// transaction sets of that check (its number, payer and date: EraCheck) in
// the interchange and group envelope of its first set, each named after the
// report file and the check number (followed, for a number that another check
// has too, by what tells them apart: the payer's name, else its identifier,
// else the date), numbered "(m)" when taken in the folder the dialog opens in
// or proposed before in this run. The dialog's title names the check's payer
// and payee. Leaves ERAText in its line form (a CR LF after every segment).
// Returns the outcome of each save made.
std::vector<EraSaveOutcome> SplitNSaveERAFIle(const std::string& reportFile, const std::vector<EraCheck>& checks,
                                               EraSaveContext& context);
// The same for checks known by number alone: a file holds every set of its number.
std::vector<EraSaveOutcome> SplitNSaveERAFIle(const std::string& reportFile,
                                               const std::vector<std::string>& ERACheckNumbers,
                                               EraSaveContext& context);

// The rewrite of SaveERAFile's steps on a text: line breaks by the save rule,
// envelope segments kept only at the ends, REF*TJ dropped when removeNpi,
// BPR14 "DA" for ACH/BOP payments with an empty BPR14.
std::string eraEnvelopeText(const std::string& text, bool removeNpi);

// SE01, GE01, GE02, IEA01 and IEA02 set from the content: segments of each
// transaction set, sets of each group, the group's GS06, groups of the
// interchange and its ISA13. A text without separators comes back unchanged.
std::string fixEraControlCounts(const std::string& text);

// The free name for a check's file: `name` itself, else name minus ".era"
// plus "(m).era" for the first free m of 1..998. nullopt when the first free
// number would be 999 (the limit); `name` when none of them is free.
std::optional<std::string> numberedEraName(const std::string& name);

// The question asked before an incomplete remittance is saved as .era
// file(s); `problem` says what is missing. No is the default.
std::string incompleteEraSaveQuestion(const std::string& problem);
inline constexpr const char* kIncompleteEraTitle = "Incomplete ERA file";
// Asks it; true when the user answers Yes.
bool confirmIncompleteEraSave(const std::string& problem, dlg::Prompter& prompter);

inline constexpr const char* kEraFileLimitMessage =
    "You have reached the limit of files by having a THOUSAND files with the same name. You will need to "
    "delete some to continue";

}  // namespace qm::responses
