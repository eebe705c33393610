// The support archive of the first-start demo: the sample members, and for
// every carrier of the demo's master list that none of them serves, the
// sample carrier's tables under that carrier's suffix, so every carrier the
// demo offers installs with its support files.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/database.h"
#include "setup/install_run.h"
#include "support_archive.h"

namespace qm::testsupport {

// `dataFolder` holds the master list MCARRIER.dbf.
inline std::vector<std::pair<std::string, std::string>> demoArchiveMembers(const std::filesystem::path& fixtures,
                                                                            const std::filesystem::path& dataFolder) {
    std::vector<std::pair<std::string, std::string>> members = supportArchiveMembers(fixtures);
    auto suffixOf = [](const std::string& name) { return name.substr(name.rfind('.') + 1); };
    std::set<std::string> served;
    for (const auto& member : members) served.insert(suffixOf(member.first));
    const std::string sample = "AB";
    std::vector<std::pair<std::string, std::string>> sampleTables;
    for (const auto& [name, bytes] : members)
        if (suffixOf(name) == sample && name.find(".dbf.") != std::string::npos) sampleTables.push_back({name, bytes});

    db::Database data(dataFolder);
    const db::RowSet carriers = data.queryAll("SELECT DISTINCT CAR_ABBR FROM MCARRIER");
    for (std::size_t row = 0; row < carriers.rows.size(); ++row) {
        const auto* abbr = std::get_if<std::string>(&carriers.at(row, "CAR_ABBR"));
        if (!abbr || abbr->empty()) continue;
        const std::string suffix = setup::carrierSupportSuffix(*abbr);
        if (!served.insert(suffix).second) continue;
        for (const auto& [name, bytes] : sampleTables) {
            // "ABMATRIX.dbf.AB" becomes "BWMATRIX.dbf.BW".
            std::string copy = *abbr + name.substr(sample.size());
            copy = copy.substr(0, copy.rfind('.') + 1) + suffix;
            members.push_back({copy, bytes});
        }
    }
    return members;
}

}  // namespace qm::testsupport
