/*
 * Compares the program file's write time with the seconds kept in the registry and, after a
 * rebuild, stores that time so the next comparison finds nothing newer. The check only reads,
 * while the upgrade changes the table, the registry and the data folder in turn. Both take the
 * time from programSeconds, so its unit and epoch must stay the same or recorded values no longer
 * compare.
 */
#include "shell/carrier_upgrade.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/registry_routines.h"
#include "common/tables/carrier_table.h"
#include "platform/fs/fs.h"

namespace qm::shell {

namespace {

std::optional<std::int64_t> programSeconds(const std::filesystem::path& programFile) {
    if (programFile.empty())
        return std::nullopt;
    auto written = fs::lastWriteTime(programFile);
    if (!written)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(written->time_since_epoch()).count();
}

// The whole text must parse as a number: "" or "1700x" gives 0, which makes a program file written
// after 1970 count as newer.
std::int64_t recordedSeconds(reg::Store& store) {
    const std::string text =
        common::RegistryRoutines::at(store, common::kApplicationSettings).getText(kProgramDateValue, "");
    std::int64_t seconds = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size())
        return 0;
    return seconds;
}

}  // namespace

CarrierUpgradeReasons carrierUpgradeReasons(reg::Store& store, const std::filesystem::path& dataFolder,
                                            const std::filesystem::path& programFile, bool commandLineAsked) {
    CarrierUpgradeReasons reasons;
    if (auto seconds = programSeconds(programFile))
        reasons.programNewer = *seconds > recordedSeconds(store);
    reasons.flagFile = fs::exists(dataFolder / kCarrierUpgradeFlagName);
    reasons.commandLine = commandLineAsked;
    return reasons;
}

std::string upgradeCarrierTable(reg::Store& store, const std::filesystem::path& dataFolder,
                                const std::filesystem::path& programFile) {
    // Comes first because it may throw: the date and flag are then untouched, and the next start
    // finds the same reasons again.
    common::tables::UpdateCarrierStructure(dataFolder);
    if (auto seconds = programSeconds(programFile))
        common::RegistryRoutines::at(store, common::kApplicationSettings)
            .SetRegistryValue(kProgramDateValue, std::to_string(*seconds), reg::ValueType::String);
    std::string error;
    // The fallback text keeps a failed deletion from returning "", which callers read as success.
    if (auto flag = fs::findCaseBlind(dataFolder, kCarrierUpgradeFlagName); flag && !fs::removeFile(*flag, &error))
        return error.empty() ? flag->string() + " could not be deleted" : error;
    return {};
}

}  // namespace qm::shell
