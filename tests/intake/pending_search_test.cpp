/*
 * Checks which files DAOGetClaimsPendingList puts into shared_.FoundFileList, and in what order.
 * Each test lays out small files with touch() below a temporary data folder, whose CARRIER table
 * says where to look, then runs the search and compares the list with rows from carrierRow() and
 * mixedRow(). Mode "NEW" finds input files and other modes find working copies, and both finish
 * with the mixed file in the data folder itself. Files and table changes must be in place before
 * the search is called.
 */
#include "intake/pending_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixture_tables.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "temp_folder.h"

namespace qm::intake {
namespace {

namespace fsys = std::filesystem;

class PendingSearch : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = tmp_.path() / "data";
        fsys::create_directories(data_);
        testsupport::makeTableFromCsv(fsys::path(QM_FIXTURES_DIR) / "support" / "CARRIER.csv", data_, "CARRIER");
        // The fixture's folders are relative to the data folder.
        const std::string prefix = data_.string() + "/";
        // Makes the stored folders absolute, so the search finds them whatever directory the tests
        // run in.
        db::Database(data_).exec("UPDATE CARRIER SET CAR_PATH = ? || CAR_PATH, MED_PATH = ? || MED_PATH",
                                 {prefix, prefix});
        shared_.DataFolder = data_.string();  // without its final '/'
    }
    void touch(const fsys::path& file) {
        fsys::create_directories(file.parent_path());
        ASSERT_TRUE(fs::writeFile(file, "ISA"));
    }
    // Gives the absolute path as a string, the form in which the list holds its paths.
    std::string at(const char* relative) const { return (data_ / relative).string(); }

    testsupport::TempFolder tmp_;
    fsys::path data_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
};

// A carrier's row names its folder in carrierFolder and leaves folder at its default; the mixed
// file's row does the reverse. Rows are compared whole, so a value in the wrong one of the two
// fails the test.
common::ClaimFileRow carrierRow(std::string name, std::string abbr, std::string path, std::string folder) {
    common::ClaimFileRow row;
    row.carrierName = std::move(name);
    row.carrierAbbr = std::move(abbr);
    row.fullPath = std::move(path);
    row.carrierFolder = std::move(folder);
    return row;
}

common::ClaimFileRow mixedRow(std::string dataFolder, std::string path) {
    common::ClaimFileRow row;
    row.carrierName = "Mixed";
    row.carrierAbbr = "ZZ";
    row.folder = std::move(dataFolder);
    row.fullPath = std::move(path);
    return row;
}

TEST_F(PendingSearch, NewFilesOfEveryCarrierInStoredOrderThenTheMixedFile) {
    touch(data_ / "input/mc/mcelex.unc");   // FILE_IN MCELEX, FILE_IN_EX UNC: letter case ignored
    touch(data_ / "input/mc/MCELEX.BAK");   // another extension
    touch(data_ / "input/bs/BSELEX.UNC");   // FILE_IN BS*: two files of one carrier
    touch(data_ / "input/bs/bs2.unc");
    touch(data_ / "input/bs/.BS3.UNC");     // hidden
    fsys::create_directories(data_ / "input/bs/BS4.UNC");  // a folder
    // ZZ's input location does not exist.
    touch(data_ / "xxelex.UNC");

    DAOGetClaimsPendingList(shared_, prompter_, "NEW");

    // MC comes before BS because the table's order counts, not the alphabet. Within BS the names
    // are ordered without regard to case: "2" sorts before "E", whereas by byte value the capital
    // B of BSELEX.UNC would put it first.
    common::ClaimFileList expected;
    expected.add(carrierRow("Medicare", "MC", at("input/mc/mcelex.unc"), at("carriers/MC")));
    expected.add(carrierRow("Blue Shield", "BS", at("input/bs/bs2.unc"), at("carriers/BS")));
    expected.add(carrierRow("Blue Shield", "BS", at("input/bs/BSELEX.UNC"), at("carriers/BS")));
    expected.add(mixedRow(shared_.DataFolder, at("xxelex.UNC")));
    EXPECT_EQ(shared_.FoundFileList, expected);
    // ZZ's missing input folder must pass without a message box.
    EXPECT_TRUE(prompter_.calls().empty());
}

TEST_F(PendingSearch, NothingFoundLeavesAnEmptyListAndEveryCallStartsAfresh) {
    // A row left from an earlier search; the count of 0 below shows that the list is emptied even
    // when nothing new is found.
    shared_.FoundFileList.add(carrierRow("Old", "OL", "/old", "/old"));
    DAOGetClaimsPendingList(shared_, prompter_, "NEW");
    EXPECT_EQ(shared_.FoundFileList.count(), 0);
}

TEST_F(PendingSearch, LastModeListsWorkingCopiesByAbbreviationAndTheMixedFile) {
    touch(data_ / "carriers/MC/MC261212.pef");
    touch(data_ / "carriers/MC/MC251201.PEF");  // an earlier day, upper-case extension
    touch(data_ / "carriers/MC/AB261212.pef");  // named after another input file: not listed
    touch(data_ / "carriers/MC/MC261212.UN0");
    touch(data_ / "input/mc/MCELEX.UNC");       // new files are not looked for
    touch(data_ / "Mixed/XX261212.pef");        // the mixed file's working copy: ZZ's pattern misses it
    touch(data_ / "XXELEX.unc");

    DAOGetClaimsPendingList(shared_, prompter_, "LAST");

    // The names sort by their date digits, 251201 before 261212, so the older working copy comes
    // first. The mixed file is still taken from the data folder in this mode, not from its working
    // copy.
    common::ClaimFileList expected;
    expected.add(carrierRow("Medicare", "MC", at("carriers/MC/MC251201.PEF"), at("carriers/MC")));
    expected.add(carrierRow("Medicare", "MC", at("carriers/MC/MC261212.pef"), at("carriers/MC")));
    expected.add(mixedRow(shared_.DataFolder, at("XXELEX.unc")));
    EXPECT_EQ(shared_.FoundFileList, expected);

    // Any mode but "NEW" in upper case looks for working copies.
    DAOGetClaimsPendingList(shared_, prompter_, "new");
    EXPECT_EQ(shared_.FoundFileList, expected);
}

TEST_F(PendingSearch, TwoCarriersWithTheSameInputListTheFileUnderEach) {
    const std::string location = data_.string() + "/input/mc";
    // Points BS at the folder and file name that MC already uses, so one file on the disk matches
    // two carriers.
    db::Database(data_).exec("UPDATE CARRIER SET MED_PATH = ?, FILE_IN = 'MCELEX' WHERE CAR_ABBR = 'BS'", {location});
    touch(data_ / "input/mc/MCELEX.UNC");

    DAOGetClaimsPendingList(shared_, prompter_, "NEW");

    ASSERT_EQ(shared_.FoundFileList.count(), 2);
    // The column comes first and the row second, both counted from 1; column 2 is the
    // abbreviation. The file is not reduced to one entry, and the carriers keep their table order.
    EXPECT_EQ(shared_.FoundFileList.at(2, 1), "MC");
    EXPECT_EQ(shared_.FoundFileList.at(2, 2), "BS");
    EXPECT_EQ(shared_.FoundFileList.at(4, 1), shared_.FoundFileList.at(4, 2));
}

TEST_F(PendingSearch, AnUnreadableCarrierTableShowsTheErrorBoxAndStillLooksForTheMixedFile) {
    fsys::remove(data_ / "CARRIER.dbf");
    touch(data_ / "XXELEX.unc");
    // The reply is set before the call because the box opens while the search is running.
    prompter_.reply(dlg::UserReply::Ignore);

    DAOGetClaimsPendingList(shared_, prompter_, "NEW");

    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Error");
    // The box text has to name the routine that failed; the rest of the message is left open.
    EXPECT_NE(prompter_.calls()[0].text.find("in DAOGetClaimsPendingList"), std::string::npos);
    // The failed carrier search must not end the call: the mixed file is still found and is the
    // only row.
    ASSERT_EQ(shared_.FoundFileList.count(), 1);
    EXPECT_EQ(shared_.FoundFileList.at(1, 1), "Mixed");
}

}  // namespace
}  // namespace qm::intake
