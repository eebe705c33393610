// The first intake step for a queued claim file: its untouched copy and its
// working copy in the carrier folder.
//
// Names, in the carrier's folder (CAR_PATH; the data folder's "Mixed/" when
// no carrier has the abbreviation): a stem of the first two characters of the
// input file's name and the date as "yymmdd" (ABELEX.UNC on 12 Dec 2026 gives
// AB261212); the untouched copy takes the first free extension of .UN0 to
// .UN9 and .U10 to .U99; the working copy is <stem>.pef. Both are made
// readable by their owner only (0600), whatever the input file's mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"

namespace qm::intake {

inline constexpr std::string_view kStopText = "{STOP}";
inline constexpr std::string_view kApplicationTitle = "Quillmark";
inline constexpr std::string_view kPartiallyEditedTitle = "Abort processing new file?";
inline constexpr std::string_view kCarrierFolderMissingTitle = "Carrier Folder Not Found";

inline constexpr std::string_view kClaimFileTakenTitle = "Claim File Taken";

// The message for a queued claim file that is no longer in its folder when
// its turn comes (another workstation's run took it since the list was made,
// or it was moved or deleted): nothing is done with it here.
std::string ClaimFileTakenText(std::string_view claimFile);

// The stem of the file names made from `claimFile` on `day`.
std::string WorkingCopyStem(std::string_view claimFile, const common::DateTime& day);

// The extension of untouched copy number 0..99: ".UN0" .. ".UN9", ".U10" .. ".U99".
std::string UntouchedCopyExtension(int number);

// A working copy that a power cut left empty: its rewrite took its name
// before the rewrite's bytes were on the disk. The kept (untouched) copy of
// the same name that holds bytes, when there is one, has taken its place
// (`restored`), so Last File takes its claims up again; otherwise the user
// is told of it and of the kept copies.
struct EmptyWorkingCopy {
    std::string workingCopy;
    std::string keptCopy;  // the kept copy it was made from, or the last one there
    bool restored = false;
};
// Looks at the working copies (<stem>.pef) directly in `folder`: each one of
// no bytes beside a kept copy (<stem>.UN0 .. <stem>.U99) that holds bytes
// takes the bytes of the last such copy (the one made for it); one whose
// kept copies are all empty too is only found. Only while no claim run of
// the data folder is going on. What was found, in name order.
std::vector<EmptyWorkingCopy> RestoreEmptyWorkingCopies(const std::string& folder);
// The start's message of them; "" when there are none.
std::string EmptyWorkingCopiesText(const std::vector<EmptyWorkingCopy>& found);

// Copies a new input file (one whose path ends in "UNC", any letter case) to
// its untouched copy and then moves it, in one rename, to the working copy
// (so that a run ended at any moment leaves it either waiting in its input
// folder or as the working copy Last File takes up); an earlier day's
// working copy in the carrier folder moves to today's name with its list of
// finished carriers (so that no later Last File takes it up again); any
// other file stays where it is and is itself copied to the working copy (not
// when it is the working copy). When another working copy of the same name is there, the
// user chooses between it (Yes), the new file (No: the old working copy is
// replaced) and stopping (Cancel). Sets shared.CurrentClaimFile to the
// working copy's path, or "{STOP}" when the user cancels, the carrier folder
// does not exist (a message says so and nothing is moved) or a step failed
// and the user chose Abort in the common error box ("MoveClaimsFile"). A new
// input file that another workstation takes before it is moved here gets
// ClaimFileTakenText, and no copy of it is left behind ("{STOP}").
//
// When all 100 untouched-copy names are taken, .UN0 is reused, but only at
// the moment the new file is copied there: answering Yes or Cancel keeps it.
void MoveClaimsFile(common::SharedValues& shared, dlg::Prompter& prompter, std::string_view claimFile,
                    std::string_view carrierAbbr);
// The same with the date of the names given (the local date when the call is made, above).
void MoveClaimsFile(common::SharedValues& shared, dlg::Prompter& prompter, std::string_view claimFile,
                    std::string_view carrierAbbr, const common::DateTime& today);

}  // namespace qm::intake
