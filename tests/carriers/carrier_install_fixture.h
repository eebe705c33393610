// The ground of the carrier installation tests: the carrier setup's data
// folder (CARRIER with ZZ, MC, BS and CU; the master list of five carriers),
// the receiver-ID routing table, the licence file, and the support archive
// built on demand with the classic password.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "carriers/carrier_setup_fixture.h"
#include "support/fixture_tables.h"
#include "support/support_archive.h"

namespace qm::carriers::testing {

class CarrierInstallTest : public CarrierSetupTest {
protected:
    void SetUp() override {
        CarrierSetupTest::SetUp();
        testsupport::makeTableFromCsv(stdfs::path(QM_FIXTURES_DIR) / "support" / "RCVIDS.csv", data_, "RCVIDS");
        stdfs::copy_file(stdfs::path(QM_FIXTURES_DIR) / "carriers" / "Q5_License.txt", data_ / "Q5_License.txt",
                         stdfs::copy_options::overwrite_existing);
    }

    void makeSupportZip(std::vector<std::pair<std::string, std::string>> members = {}) {
        if (members.empty()) members = testsupport::supportArchiveMembers(QM_FIXTURES_DIR);
        ASSERT_TRUE(testsupport::makeSupportArchive(data_, classicArchivePassword(), members));
    }
    stdfs::path home() const { return tmp_.path() / "home"; }

    // Rows of a table as "COL=value" joined by '|', in stored order.
    std::vector<std::string> rows(const stdfs::path& folder, const std::string& sql, const db::Params& params = {}) {
        db::Database db(folder);
        auto set = db.queryAll(sql, params);
        std::vector<std::string> out;
        for (auto& row : set.rows) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) {
                std::string text;
                if (auto* s = std::get_if<std::string>(&row[i])) text = *s;
                else if (auto* n = std::get_if<std::int64_t>(&row[i])) text = std::to_string(*n);
                else if (auto* d = std::get_if<double>(&row[i])) text = std::to_string(static_cast<std::int64_t>(*d));
                else text = "<null>";
                line += (i ? "|" : "") + text;
            }
            out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> carrierAbbrs() { return rows(data_, "SELECT CAR_ABBR FROM CARRIER"); }
};

}  // namespace qm::carriers::testing
