#include "finishing/run_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/tables/history_tables.h"
#include "platform/dbf/dbf.h"
#include "temp_folder.h"

namespace qm::finishing {
namespace {

namespace fsys = std::filesystem;

constexpr const char* kName = "MC261212.F01";
constexpr const char* kBatch = "57";
constexpr const char* kFolder = "/data/carriers/MC/";

struct Row {
    std::int64_t ucn;
    const char* abbr;
    const char* named;  // ELEXFXD before the stamps (nullptr: blank)
    const char* path;   // CAR_PATH before the stamps (nullptr: blank)
    bool deleted;
    bool nulPadded;  // LNAME padded with NULs instead of blanks
    bool getsName;   // ELEXFXD and BATCH stamped
    bool getsPath;   // CAR_PATH stamped
};

const Row kRows[] = {
    {1, "MC", nullptr, nullptr, false, false, true, true},
    {2, "mc", nullptr, kFolder, false, false, true, false},      // the folder is there already
    {3, "BS", nullptr, nullptr, false, false, false, false},     // another carrier
    {4, "BS", "mc261212.f01", "/old/", false, false, false, true},  // named earlier, another letter case
    {5, "MC", "MC261211.F00", nullptr, false, false, false, false},  // an earlier file
    {6, "MC", nullptr, nullptr, false, true, true, true},
    {7, "MC", nullptr, nullptr, true, false, false, false},     // deleted
    {8, "", nullptr, nullptr, false, true, false, false},       // no carrier
};

class StampFinishedFile : public testing::Test {
protected:
    void SetUp() override {
        fsys::create_directories(fast_);
        fsys::create_directories(reference_);
        common::tables::CreateTempHXTable(fast_);
        dbf::Table table = dbf::Table::open(fast_ / "HIST_TMP.dbf");
        const auto at = [&](const char* name) { return static_cast<std::size_t>(table.fieldIndex(name)); };
        for (const Row& row : kRows) {
            std::vector<dbf::Value> values(table.fields().size());
            values[at("UCN")] = row.ucn;
            values[at("CAR_ABBR")] = std::string(row.abbr);
            values[at("LNAME")] = std::string("DOE");
            values[at("CHARGE")] = 125.5;
            values[at("DOS1")] = std::string("20261201");
            if (row.named) values[at("ELEXFXD")] = std::string(row.named);
            if (row.path) values[at("CAR_PATH")] = std::string(row.path);
            const std::uint32_t recno = table.append(values);
            if (row.deleted) table.setDeleted(recno, true);
        }
        // NULs after a name, as some writers pad: a record written anew
        // reads its text and pads it with blanks.
        const std::size_t length = static_cast<std::size_t>(table.recordLength());
        const std::size_t header = fsys::file_size(table.path()) - 1 - std::size(kRows) * length;
        const std::size_t lname = static_cast<std::size_t>(table.fieldOffset(table.fieldIndex("LNAME")));
        for (std::size_t r = 0; r < std::size(kRows); ++r)
            if (kRows[r].nulPadded)
                testsupport::patchBytes(table.path(), header + r * length + lname + 3, std::string(5, '\0'));
        fsys::copy_file(fast_ / "HIST_TMP.dbf", reference_ / "HIST_TMP.dbf");
    }

    // The reference table stamped the plain way: the records of `stamps`
    // (record number -> name stamped, folder stamped) read as values and
    // written anew with the stamps.
    void stampReference(const std::vector<std::pair<bool, bool>>& stamps) {
        dbf::Table reference = dbf::Table::open(reference_ / "HIST_TMP.dbf");
        const auto at = [&](const char* name) { return static_cast<std::size_t>(reference.fieldIndex(name)); };
        for (std::uint32_t r = 0; r < stamps.size(); ++r) {
            const auto [getsName, getsPath] = stamps[r];
            if (!getsName && !getsPath) continue;
            std::vector<dbf::Value> values = reference.getRecord(r);
            if (getsName) {
                values[at("ELEXFXD")] = std::string(kName);
                values[at("BATCH")] = std::string(kBatch);
            }
            if (getsPath) values[at("CAR_PATH")] = std::string(kFolder);
            reference.putRecord(r, values);
        }
    }

    std::vector<std::pair<bool, bool>> rowStamps() const {
        std::vector<std::pair<bool, bool>> stamps;
        for (const Row& row : kRows) stamps.emplace_back(row.getsName, row.getsPath);
        return stamps;
    }

    testsupport::TempFolder temp_;
    fsys::path fast_ = temp_.path() / "fast";
    fsys::path reference_ = temp_.path() / "reference";
};

// The stamps land on the rows the two statements pick, and each stamped
// record holds what writing its decoded values anew gives, byte for byte.
TEST_F(StampFinishedFile, WritesWhatWritingTheRecordsAnewWrites) {
    EXPECT_EQ(RunHistory(fast_).stampFinishedFile(kName, kBatch, "MC", kFolder), 4u);
    stampReference(rowStamps());
    const std::string stamped = testsupport::readBytes(fast_ / "HIST_TMP.dbf");
    EXPECT_EQ(stamped, testsupport::readBytes(reference_ / "HIST_TMP.dbf"));
    EXPECT_NE(stamped.find("DOE" + std::string(5, '\0')), std::string::npos);  // the unstamped row's NULs stay

    // Stamping again finds nothing left to do.
    EXPECT_EQ(RunHistory(fast_).stampFinishedFile(kName, kBatch, "MC", kFolder), 0u);
}

// Hundreds of stamped rows, more than one reading of the file holds, each
// with a name of its own: every record lands where it belongs.
TEST_F(StampFinishedFile, ManyRowsEachKeepTheirOwnFields) {
    std::vector<std::pair<bool, bool>> stamps = rowStamps();
    {
        dbf::Table table = dbf::Table::open(fast_ / "HIST_TMP.dbf");
        const auto at = [&](const char* name) { return static_cast<std::size_t>(table.fieldIndex(name)); };
        for (int i = 0; i < 700; ++i) {
            std::vector<dbf::Value> values(table.fields().size());
            values[at("UCN")] = std::int64_t{100 + i};
            values[at("CAR_ABBR")] = std::string(i % 3 == 0 ? "BS" : "MC");
            values[at("LNAME")] = "PATIENT " + std::to_string(i);
            table.append(values);
            stamps.emplace_back(i % 3 != 0, i % 3 != 0);
        }
    }
    fsys::copy_file(fast_ / "HIST_TMP.dbf", reference_ / "HIST_TMP.dbf", fsys::copy_options::overwrite_existing);

    EXPECT_EQ(RunHistory(fast_).stampFinishedFile(kName, kBatch, "MC", kFolder), 4u + 466u);
    stampReference(stamps);
    EXPECT_EQ(testsupport::readBytes(fast_ / "HIST_TMP.dbf"), testsupport::readBytes(reference_ / "HIST_TMP.dbf"));
}

// A name too wide for ELEXFXD fails before any row is written.
TEST_F(StampFinishedFile, ANameTooWideWritesNothing) {
    const std::string before = testsupport::readBytes(fast_ / "HIST_TMP.dbf");
    EXPECT_THROW(RunHistory(fast_).stampFinishedFile("MC261212.F01X", kBatch, "MC", kFolder), dbf::DbfError);
    EXPECT_EQ(testsupport::readBytes(fast_ / "HIST_TMP.dbf"), before);
}

}  // namespace
}  // namespace qm::finishing
