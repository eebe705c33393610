// The search for claim files waiting to be processed (FoundFileList).
#pragma once

#include <string_view>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"

namespace qm::intake {

// The mode that looks for new input files; every other text looks for the
// working copies an unfinished run left (callers pass "LAST").
inline constexpr std::string_view kSearchNew = "NEW";

// The mixed-payer input file in the data folder.
inline constexpr std::string_view kMixedPayerFileName = "XXELEX.unc";

// Rebuilds shared.FoundFileList (rows 1..n; count() is n) from the CARRIER
// rows of the data folder, in their stored order:
//  - mode "NEW" (exact): the files of MED_PATH matching FILE_IN "." FILE_IN_EX
//    (wildcards, letter case ignored);
//  - any other mode: the files of CAR_PATH matching CAR_ABBR "*.wrk" (the
//    rest of a claim file whose working copy's name a carrier's saved edits
//    took, left by a run that ended; it comes first, as it passes over the
//    saved carrier only while its saved edits are there), then those
//    matching CAR_ABBR "*.pef";
// each a row with column 1 CAR_NAME, 2 CAR_ABBR, 4 the folder (with its
// final '/') and the name as on disk, 5 CAR_PATH as stored. Then, in both
// modes, XXELEX.unc in the data folder (any letter case) as a last row
// "Mixed", "ZZ", column 3 DataFolder, column 4 its path. Missing or empty
// folders give no rows; a carrier with an empty folder value is passed over.
// Failures show the common error box naming "DAOGetClaimsPendingList";
// Abort keeps the rows found so far.
void DAOGetClaimsPendingList(common::SharedValues& shared, dlg::Prompter& prompter, std::string_view mode);

}  // namespace qm::intake
