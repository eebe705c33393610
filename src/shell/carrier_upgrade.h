// When the start-up rebuilds the carrier table to the current layout: the
// program file is newer than the program date recorded at the last rebuild,
// the data folder holds the flag file UpdateCar.flg (an installer or update
// leaves it), or "/UPCAR" stood on the command line.
//
// The program date is the registry text value ProgramDate under Application
// Settings: the program file's last-modified time in seconds since
// 1970-01-01 UTC, written after each rebuild. Without it the program file
// counts as newer.
#pragma once

#include <filesystem>
#include <string>

#include "platform/registry/registry.h"

namespace qm::shell {

inline constexpr const char* kProgramDateValue = "ProgramDate";
inline constexpr const char* kCarrierUpgradeFlagName = "UpdateCar.flg";

struct CarrierUpgradeReasons {
    bool programNewer = false;
    bool flagFile = false;
    bool commandLine = false;
    bool any() const { return programNewer || flagFile || commandLine; }
};

// An empty or missing program file is never newer.
CarrierUpgradeReasons carrierUpgradeReasons(reg::Store& store, const std::filesystem::path& dataFolder,
                                            const std::filesystem::path& programFile, bool commandLineAsked);

// Rebuilds CARRIER (UpdateCarrierStructure), then records the program date
// and deletes UpdateCar.flg. Throws what the rebuild throws; the old table is
// then still in place and nothing is recorded. Returns why the flag file
// could not be deleted ("" when it was, or was not there): every start then
// rebuilds the table again.
std::string upgradeCarrierTable(reg::Store& store, const std::filesystem::path& dataFolder,
                         const std::filesystem::path& programFile);

}  // namespace qm::shell
