// The name of a generated claim file: <abbr><yymmdd> with the first free
// extension of .UN0 to .UN9, then .U10 to .U99, in the carrier folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/date_time.h"

namespace qm::altapoint {

// nullopt when all 100 names of the day are taken (nothing is deleted; the
// carrier is not generated).
std::optional<std::filesystem::path> ChooseClaimFileName(const std::filesystem::path& carrierFolder,
                                                         const std::string& carrierAbbr,
                                                         const common::DateTime& day);

// A claim file is written under its name and this suffix, and takes its
// name when it is whole.
inline constexpr std::string_view kPartSuffix = ".part";
std::filesystem::path PartNameOf(const std::filesystem::path& claimFile);

// The claim file's path with its four-character extension replaced by ".pef".
std::filesystem::path PefNameOf(const std::filesystem::path& claimFile);

std::string AllClaimFileNamesTakenMessage(const std::string& carrierAbbr, const std::filesystem::path& folder);

}  // namespace qm::altapoint
