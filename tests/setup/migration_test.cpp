// The migration wizard's work on a temporary copy of an older installation.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "setup/migration.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"
#include "small_disk.h"

namespace qm::setup {
namespace {

namespace stdfs = std::filesystem;

// Each test sets up an older installation in the folder OA next to a new data folder, queues the
// answers to the coming questions in order, runs the migration and then compares both folders and
// the recorded messages. Both folders and the registry lie under one temporary folder, which is
// declared first because the other paths are built from it. What may move depends on the choice of
// claim files and on the file times set during set-up. Most runs end with the old folder deleted,
// so the tests also check what must survive that.
class MigrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(data_);
        // This must come before the dating below, which fails if the two claim files do not exist
        // yet.
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "setup" / "migration", tmp_.path());
        stdfs::create_directories(old_ / "DE");  // an empty sub-folder
        // Claim files of 14 and 15 January 2005 (local time), the others now.
        dated(old_ / "MD" / "MD050114.F01", 2005, 1, 14, 23);
        // One hour separates the two files, on either side of midnight, so a limit of 01/15/05 has
        // to part them.
        dated(old_ / "MD" / "MD050115.F00", 2005, 1, 15, 0);
    }
    static void dated(const stdfs::path& file, int y, int m, int d, int hour) {
        std::tm tm{};
        // Years count from 1900 and months from 0, so January 2005 becomes 105 and 0. The -1 lets
        // mktime work out daylight saving itself; a wrong fixed value could shift a file across
        // midnight.
        tm.tm_year = y - 1900, tm.tm_mon = m - 1, tm.tm_mday = d, tm.tm_hour = hour, tm.tm_isdst = -1;
        const auto moment = std::chrono::system_clock::from_time_t(std::mktime(&tm));
        // The file clock may count from another starting point than the system clock, so the
        // distance from now is carried over instead of the time itself.
        stdfs::last_write_time(file, stdfs::file_time_type::clock::now() +
                                         (moment - std::chrono::system_clock::now()));
    }
    MigrationEnd migrate(ClaimMove move, const std::string& date = "") {
        MigrationChoices c;
        // The slash is kept in the folder name and turns up again in the title of the question.
        c.oldFolder = old_.string() + "/";
        c.move = move;
        c.claimDate = date;
        return migrateOldInstallation(store_, prompter_, data_.string(), c,
                                      protectedFolders(data_.string(), tmp_.path() / "bin" / "quillmark"));
    }

    testsupport::TempFolder tmp_;
    stdfs::path data_ = tmp_.path() / "data";
    stdfs::path old_ = tmp_.path() / "OA";
    reg::Store store_{tmp_.path() / "registry"};
    dlg::ScriptedPrompter prompter_;
};

TEST_F(MigrationTest, WorkedExampleMovesAllClaimFiles) {
    prompter_.reply(dlg::UserReply::Yes);
    EXPECT_EQ(migrate(ClaimMove::All), MigrationEnd::Done);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title,
              "Are you sure you want to destroy the " + old_.string() + "/ folder and all of it's contents!");
    // Yes destroys a folder, so the second button is the default and a plain Enter does not pick
    // the first.
    EXPECT_EQ(prompter_.calls()[0].defaultButton, 2);
    EXPECT_TRUE(fs::exists(data_ / "NOTES.WRI"));
    EXPECT_TRUE(fs::exists(data_ / "MD" / "MD050115.F00"));
    EXPECT_TRUE(fs::exists(data_ / "MD" / "MD050114.F01"));
    EXPECT_TRUE(fs::exists(data_ / "BC" / "BC050120.F00"));
    // A file ending in UN0, the empty sub-folder and a claim file name directly in the top folder
    // must not turn up in the data folder.
    EXPECT_FALSE(fs::exists(data_ / "MD" / "MD050115.UN0"));
    EXPECT_FALSE(fs::exists(data_ / "DE"));
    EXPECT_FALSE(fs::exists(data_ / "TOP.F00"));
    EXPECT_FALSE(stdfs::exists(old_));
}

TEST_F(MigrationTest, DateFilterAndNoClaimFiles) {
    prompter_.reply(dlg::UserReply::Yes);
    // The limit day itself counts: the file of midnight on the 15th moves, while the one an hour
    // earlier does not and goes with the old folder.
    EXPECT_EQ(migrate(ClaimMove::NewerThan, "01/15/05"), MigrationEnd::Done);
    EXPECT_TRUE(fs::exists(data_ / "MD" / "MD050115.F00"));
    EXPECT_FALSE(fs::exists(data_ / "MD" / "MD050114.F01"));
    EXPECT_TRUE(fs::exists(data_ / "NOTES.WRI"));
    EXPECT_FALSE(stdfs::exists(old_));
}

TEST_F(MigrationTest, RefusalsChangeNothing) {
    struct Case {
        std::string folder;
        ClaimMove move;
        std::string date;
        std::string says;
    };
    // TLB3.exe is what identifies an older installation. With it in the data folder, the refusal
    // must come from the folder being protected, not from a missing program.
    fs::writeFile(data_ / "TLB3.exe", "");
    // The second path reaches the data folder by a detour, so comparing the plain text of the
    // paths would miss it. The last two dates have an unfilled day and a day that February lacks.
    const std::vector<Case> cases = {
        {(tmp_.path() / "gone").string(), ClaimMove::All, "", "The path does not exist."},
        {data_.parent_path().string() + "/data/../data", ClaimMove::All, "", "the data folder"},
        {tmp_.path().string(), ClaimMove::All, "", "the data folder"},  // holds the data folder
        {(tmp_.path() / "nowhere").string(), ClaimMove::All, "", "does not exist"},
        {old_.string(), ClaimMove::NewerThan, "01/__/05", "Invalid date selected! Please Try again!"},
        {old_.string(), ClaimMove::NewerThan, "02/30/05", "Invalid date selected! Please Try again!"},
    };
    fs::writeFile(tmp_.path() / "TLB3.exe", "");
    for (const Case& c : cases) {
        MigrationChoices choices{c.folder, c.move, c.date};
        // Each refusal shows one message, so each round needs its own answer.
        prompter_.reply(dlg::UserReply::OK);
        EXPECT_EQ(migrateOldInstallation(store_, prompter_, data_.string(), choices,
                                         protectedFolders(data_.string(), {})),
                  MigrationEnd::Refused)
            << c.folder;
        // The calls pile up over the rounds, so the last one belongs to this case.
        EXPECT_NE(prompter_.calls().back().text.find(c.says), std::string::npos) << prompter_.calls().back().text;
    }
    // Without the program file the folder is refused before the question is put. It is written
    // back below so that the next run gets as far as the question, where No gives Declined, not
    // Refused.
    fs::removeFile(old_ / "TLB3.exe");
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(migrate(ClaimMove::All), MigrationEnd::Refused);
    EXPECT_NE(prompter_.calls().back().text.find("does not appear to contain the older"), std::string::npos);
    fs::writeFile(old_ / "TLB3.exe", "");
    prompter_.reply(dlg::UserReply::No);
    EXPECT_EQ(migrate(ClaimMove::All), MigrationEnd::Declined);
    EXPECT_TRUE(fs::exists(old_ / "NOTES.WRI"));
}

TEST_F(MigrationTest, ClaimFilesThatCannotMoveAreKept) {
    stdfs::create_directories(data_ / "MD");
    fs::writeFile(data_ / "MD" / "MD050115.F00", "newer claims");
    // Yes answers the question about destroying the folder, and OK the closing message that names
    // the files left behind.
    prompter_.reply(dlg::UserReply::Yes).reply(dlg::UserReply::OK);
    EXPECT_EQ(migrate(ClaimMove::All), MigrationEnd::Done);
    // One file that cannot move does not stop the clean-up: it stays, while the rest of the old
    // folder is still deleted around it.
    EXPECT_TRUE(fs::exists(old_ / "MD" / "MD050115.F00"));
    EXPECT_FALSE(fs::exists(old_ / "MD" / "MD050115.UN0"));
    EXPECT_FALSE(fs::exists(old_ / "TLB3.exe"));
    EXPECT_EQ(*fs::readFile(data_ / "MD" / "MD050115.F00"), "newer claims");
    EXPECT_NE(prompter_.calls().back().text.find(
                  "MD050115.F00 (a file of the same name is in the data folder already)"),
              std::string::npos)
        << prompter_.calls().back().text;
}

// The data folder's disk fills while a claim file is copied in: the file
// stays in the older folder and the message gives the real reason.
TEST_F(MigrationTest, AFullDiskIsNamedAsTheReason) {
    // The small disk is mounted over the data folder that set-up created, so copies into it run
    // out of room.
    testsupport::SmallDisk disk(data_, "1m");
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    // This is 2,097,152 bytes, twice what the disk holds, so the copy must break off part-way.
    fs::writeFile(old_ / "MD" / "MD050115.F00", std::string(2 << 20, 'c'));
    prompter_.reply(dlg::UserReply::Yes).reply(dlg::UserReply::OK);
    EXPECT_EQ(migrate(ClaimMove::All), MigrationEnd::Done);
    EXPECT_EQ(fs::fileSize(old_ / "MD" / "MD050115.F00"), std::uintmax_t(2 << 20));
    const std::string& told = prompter_.calls().back().text;
    EXPECT_NE(told.find("MD050115.F00 ("), std::string::npos) << told;
    EXPECT_NE(told.find("space"), std::string::npos) << told;
    EXPECT_EQ(told.find("same name"), std::string::npos) << told;
    // The partial copy must be gone too, or it could pass for a complete claim file.
    EXPECT_FALSE(fs::exists(data_ / "MD" / "MD050115.F00"));
}

// Links inside the old folder, to the data folder and to a folder and a
// file outside: only the links go, nothing they point to is moved or
// deleted.
TEST_F(MigrationTest, LinksOutOfTheOldFolderAreNotFollowed) {
    const stdfs::path outside = tmp_.path() / "outside";
    stdfs::create_directories(outside);
    fs::writeFile(data_ / "Carrier.dbf", "live carriers");
    fs::writeFile(data_ / "History.dbf", "live history");
    fs::writeFile(outside / "OU050101.F00", "someone else's claims");
    fs::writeFile(outside / "LETTER.WRI", "a letter");
    stdfs::create_directory_symlink(data_, old_ / "LIVE");
    stdfs::create_directory_symlink(outside, old_ / "OU");
    stdfs::create_symlink(outside / "LETTER.WRI", old_ / "LETTER.WRI");
    // This link lies one level down, so the sub-folders have to be checked for links as well as
    // the top folder.
    stdfs::create_directory_symlink(outside, old_ / "MD" / "NESTED");
    prompter_.reply(dlg::UserReply::Yes).reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
    migrate(ClaimMove::All);

    EXPECT_EQ(*fs::readFile(data_ / "Carrier.dbf"), "live carriers");
    EXPECT_EQ(*fs::readFile(data_ / "History.dbf"), "live history");
    EXPECT_EQ(*fs::readFile(outside / "OU050101.F00"), "someone else's claims");
    EXPECT_EQ(*fs::readFile(outside / "LETTER.WRI"), "a letter");
    EXPECT_FALSE(stdfs::exists(data_ / "OU"));
    EXPECT_FALSE(stdfs::exists(data_ / "LIVE"));
    // is_symlink looks at the link itself, whereas exists would follow it to its target.
    for (const char* link : {"LIVE", "OU", "LETTER.WRI"})
        EXPECT_FALSE(stdfs::is_symlink(old_ / link)) << link;
    // The links must not keep real claim files from moving.
    EXPECT_TRUE(fs::exists(data_ / "MD" / "MD050115.F00"));
}

}  // namespace
}  // namespace qm::setup
