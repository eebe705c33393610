// The ground of the rule-table and routing maintenance tests: a data folder
// made from tests/fixtures/carriers/rules (RCVIDS, MCARRIER, CARRIER), the
// carrier folder of MC inside it (its matrices, CPT table, list file) and an
// AltaPoint data folder holding the copy RCVIDS.dbf.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"

namespace qm::carriers::testing {

namespace stdfs = std::filesystem;

struct RuleTablesGround {
    testsupport::TempFolder root{"qm_rules"};
    stdfs::path data = root / "data";
    stdfs::path mc = data / "carriers" / "MC";
    stdfs::path alta = root / "alta";

    RuleTablesGround() {
        const stdfs::path rules = stdfs::path(QM_FIXTURES_DIR) / "carriers" / "rules";
        stdfs::create_directories(mc);
        stdfs::create_directories(alta);
        testsupport::makeTablesFromFolder(rules / "data", data);
        testsupport::makeTablesFromFolder(rules / "MC", mc);
        testsupport::makeTablesFromFolder(rules / "alta", alta);
    }

    // One column of a table's rows, as text, in stored order.
    static std::vector<std::string> column(const stdfs::path& folder, const std::string& sql) {
        db::Database db(folder);
        std::vector<std::string> out;
        for (const auto& row : db.queryAll(sql).rows) out.push_back(db::valueText(row[0]));
        return out;
    }
};

}  // namespace qm::carriers::testing
