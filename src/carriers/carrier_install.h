// Installing carriers from the master list and removing installed ones: the
// two lists of the add or remove carriers window and its Apply, which makes
// the CARRIER table agree with them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::carriers {

// One row of either list. The abbreviation is the only value Apply reads.
struct InstallListRow {
    std::string name;        // "Carrier Name": CAR_NAME, or MCARRIER.CAR_ABBRNM
    std::string contractor;  // "Contractor": CONTRACTOR, or CAR_FULLNM
    std::string submitterId; // "Submitter ID" (installed list)
    std::string states;      // "State(s)" (available list)
    std::string phone;       // "Carrier Phone"
    std::string bbsPhone;    // "BBS Phone"
    std::string abbr;        // "Carrier Abbreviation"
};

struct InstallLists {
    std::vector<InstallListRow> installed;  // CARRIER rows other than "ZZ", stored order
    std::vector<InstallListRow> available;  // master carriers without a CARRIER row, stored order
};

InstallLists LoadInstallLists(const std::filesystem::path& dataFolder);

// The carrier table file that is compacted at the end of a run in which the
// window was opened.
inline constexpr std::string_view kCarrierTableFile = "Carrier.dbf";
inline constexpr std::string_view kRemoveWarningTitle = "WARNING! WARNING!";
std::string RemoveWarning(const std::string& carrierName);

// Incomplete: a carrier of the installed list was left out (Ignore in the
// error box), so Apply has more to do and stays available.
enum class ApplyOutcome { Done, Incomplete, Aborted };

// cmdApply_Click: first every CARRIER row whose abbreviation stands in
// `available` (exact comparison) is removed after the warning (Yes removes,
// No keeps), in table order; then every abbreviation of `installed` that
// has no CARRIER row is installed from its MCARRIER row: the carrier folder
// (the data folder + the last folder name of CAR_PATH) is made, the support
// files unpacked, and the row appended. A master value longer than its
// CARRIER column is reported, naming the carrier and the column, and that
// carrier is not added (nothing of it is made). Failures go to the error
// box "in cmdApply_Click"; Abort stops where Apply is (Aborted). A carrier
// whose support files cannot all be unpacked gets no row, and what was
// unpacked for it is removed, so it can be installed again.
ApplyOutcome ApplyCarrierChanges(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                                 const std::filesystem::path& placesRoot, const std::vector<std::string>& installed,
                                 const std::vector<std::string>& available);

}  // namespace qm::carriers
