/*
 * Lays out the benchmarks' data folders from the CSV fixtures of the source tree, through table
 * helpers shared with the tests. SampleDataFolder gives a complete folder that goes when the
 * object does; makeIntakeTables and makeAltaPointPractice instead add tables to a folder the
 * caller has made.
 */
#include "data_folder.h"

#include "common/tables/carrier_table.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "tests/support/fixture_tables.h"
#include "tests/support/sample_data_folder.h"

namespace qm::bench {

namespace fsys = std::filesystem;

namespace {

constexpr const char* kAppSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";

// The test fixtures of the source tree (sample tables kept as CSV).
fsys::path fixturesFolder() { return QM_FIXTURES_DIR; }

}  // namespace

// The base class makes the folder before data is set from its path.
SampleDataFolder::SampleDataFolder(const std::string& prefix) : TempFolder(prefix), data(path / "data") {
    fsys::create_directories(data);
    testsupport::makeSampleDataFolder(fixturesFolder(), data);
}

RunSettings::RunSettings(const fsys::path& folder) : reg::Store(folder / "registry") { createKey(kAppSettingsKey); }

void makeIntakeTables(const fsys::path& data) {
    const fsys::path support = fixturesFolder() / "support";
    testsupport::makeTableFromCsv(support / "ANSI_SEG.csv", data, "ANSI_SEG");
    testsupport::makeTableFromCsv(support / "UB92_SEG.csv", data, "UB92_SEG");
    // The columns are declared here, not read from a CSV.
    db::Database(data).createTable("RCVIDS", {{"DESTID", dbf::FieldType::Character, 30, 0},
                                              {"CARABBR", dbf::FieldType::Character, 50, 0},
                                              {"CARRIER_NA", dbf::FieldType::Character, 60, 0}});
    common::tables::CreateCarrierTable(data);
}

void makeAltaPointPractice(const fsys::path& folder) {
    const fsys::path alta = fixturesFolder() / "altapoint";
    // Each table keeps the name of its CSV file: ABC01.csv becomes table ABC01.
    for (const char* table : {"ABC01", "ABC02", "ABC03", "ABC04", "ABC16"})
        testsupport::makeTableFromCsv(alta / "ap5" / (std::string(table) + ".csv"), folder, table);
    testsupport::makeTablesFromFolder(alta / "templates", folder);
}

}  // namespace qm::bench
