/*
 * Makes the support tables first, since the carrier paths can only be put under `data` once
 * CARRIER exists, then the folders, and last the rule tables, sorted by the first two letters of
 * their file names.
 */
#include "sample_data_folder.h"

#include <string>

#include "fixture_tables.h"
#include "platform/db/database.h"

namespace qm::testsupport {

void makeSampleDataFolder(const std::filesystem::path& fixtures, const std::filesystem::path& data) {
    namespace stdfs = std::filesystem;
    makeTablesFromFolder(fixtures / "support", data);
    const std::string prefix = data.string() + "/";
    db::Database(data).exec("UPDATE CARRIER SET CAR_PATH = ? || CAR_PATH, MED_PATH = ? || MED_PATH",
                            {prefix, prefix});
    for (const char* folder : {"carriers/MC", "carriers/BS", "Mixed", "input/mc", "input/bs", "input/zz", "ClaimFiles"})
        stdfs::create_directories(data / folder);
    for (const auto& entry : stdfs::directory_iterator(fixtures / "validation/carrier")) {
        if (entry.path().extension() != ".csv") continue;
        const std::string table = entry.path().stem().string();
        const std::string abbr = table.substr(0, 2);
        // MCMATRIX.csv gives "MC" and lands in carriers/MC; a table with another prefix stays in
        // `data` itself.
        const stdfs::path folder = abbr == "MC" || abbr == "BS" ? data / "carriers" / abbr : data;
        makeTableFromCsv(entry.path(), folder, table);
    }
}

}  // namespace qm::testsupport
