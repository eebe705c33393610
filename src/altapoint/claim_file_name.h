// The name of a generated claim file: <abbr><yymmdd> with the first free
// extension of .UN0 to .UN9, then .U10 to .U99, in the carrier folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/date_time.h"

namespace qm::altapoint {

// nullopt when all 100 names of the day are taken (nothing is deleted; the
// carrier is not generated).
std::optional<std::filesystem::path> ChooseClaimFileName(const std::filesystem::path& carrierFolder,
                                                         const std::string& carrierAbbr,
                                                         const common::DateTime& day);

// The claim file's path with its four-character extension replaced by ".pef".
std::filesystem::path PefNameOf(const std::filesystem::path& claimFile);

std::string AllClaimFileNamesTakenMessage(const std::string& carrierAbbr, const std::filesystem::path& folder);

}  // namespace qm::altapoint
