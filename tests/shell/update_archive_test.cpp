// Update.zip: applied whole and deleted, or kept with nothing changed.
#include <gtest/gtest.h>

#include "platform/zip/zip.h"
#include "shell/update_archive.h"
#include "startup_fixture.h"

namespace qm::shell::testing {
namespace {

class UpdateArchiveTest : public StartupTest {};

TEST_F(UpdateArchiveTest, UnpacksIntoTheDataFolderReplacingFilesOfAnyLetterCaseThenDeletes) {
    // The names already in the folder differ only in letter case from those to be packed:
    // SCRIPTS.DBF against Scripts.dbf, update against Update. On a case-sensitive file system
    // plain unpacking would leave both spellings side by side.
    writeFile(data_ / "SCRIPTS.DBF", "old scripts");
    writeFile(data_ / "update" / "keep.txt", "kept");
    writeFile(root_ / "src" / "Scripts.dbf", "new scripts");
    writeFile(root_ / "src" / "Update" / "RCVIDS.dbf.app", "routing");
    ASSERT_TRUE(zip::addFiles(root_ / "src.zip", {root_ / "src" / "Scripts.dbf"}).ok());
    // A member in a folder ("Update/RCVIDS.dbf.app"): packed by its relative path.
    const stdfs::path before = stdfs::current_path();
    stdfs::current_path(root_ / "src");
    zip::AddOptions add;
    add.mode = zip::AddMode::Add;
    add.storePaths = true;
    // The result is kept and checked only after the old working folder is back: a failing
    // ASSERT_TRUE returns from the test at once and would leave later tests in this process
    // running inside src.
    const bool added = zip::addFiles(root_ / "src.zip", {stdfs::path("Update") / "RCVIDS.dbf.app"}, add).ok();
    stdfs::current_path(before);
    ASSERT_TRUE(added);
    stdfs::rename(root_ / "src.zip", data_ / "UPDATE.ZIP");

    const UpdateOutcome outcome = applyUpdateArchive(data_);
    EXPECT_TRUE(outcome.found);
    EXPECT_TRUE(outcome.applied) << outcome.error;
    EXPECT_EQ(outcome.error, "");
    EXPECT_FALSE(stdfs::exists(data_ / "UPDATE.ZIP"));
    EXPECT_EQ(readFile(data_ / "SCRIPTS.DBF"), "new scripts");
    EXPECT_FALSE(stdfs::exists(data_ / "Scripts.dbf"));
    EXPECT_EQ(readFile(data_ / "update" / "RCVIDS.dbf.app"), "routing");
    // A file the archive does not name survives, so the existing folder is merged into, not
    // replaced.
    EXPECT_EQ(readFile(data_ / "update" / "keep.txt"), "kept");
    // No working folder is left behind.
    for (const auto& entry : stdfs::directory_iterator(data_))
        EXPECT_NE(entry.path().filename().string().rfind(".quillmark-update", 0), 0u) << entry.path();
}

TEST_F(UpdateArchiveTest, BadArchiveIsKeptAndNothingIsUnpacked) {
    writeFile(root_ / "src" / "Scripts.dbf", "new scripts");
    // A real archive, unlike the plain text of the other case, but its member is locked and
    // applyUpdateArchive is called with the folder alone, no password.
    zip::AddOptions locked;
    locked.password = "secret";
    ASSERT_TRUE(zip::addFiles(root_ / "locked.zip", {root_ / "src" / "Scripts.dbf"}, locked).ok());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not a zip", "this is not a zip archive at all"},
        {"needs a password", readFile(root_ / "locked.zip")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Both cases share one folder, so this write replaces the archive that the case before
        // left there.
        writeFile(data_ / "Update.zip", bytes);
        const UpdateOutcome outcome = applyUpdateArchive(data_);
        EXPECT_TRUE(outcome.found);
        EXPECT_FALSE(outcome.applied);
        EXPECT_NE(outcome.error, "");
        EXPECT_EQ(readFile(data_ / "Update.zip"), bytes);
        EXPECT_FALSE(stdfs::exists(data_ / "Scripts.dbf"));
        EXPECT_NE(updateFailureText(outcome).find((data_ / "Update.zip").string()), std::string::npos);
        std::vector<std::string> left;
        for (const auto& entry : stdfs::directory_iterator(data_))
            left.push_back(entry.path().filename().string());
        // The whole listing is compared, so a leftover working folder fails the test just as an
        // unpacked file would. With one name expected, the unspecified order of directory_iterator
        // does not matter.
        EXPECT_EQ(left, std::vector<std::string>{"Update.zip"});
    }
}

TEST_F(UpdateArchiveTest, NoArchiveDoesNothing) {
    const UpdateOutcome outcome = applyUpdateArchive(data_);
    EXPECT_FALSE(outcome.found);
    EXPECT_FALSE(outcome.applied);
    EXPECT_EQ(outcome.error, "");
}

TEST_F(UpdateArchiveTest, StartUpReportsABadArchiveAndGoesOn) {
    install();
    writeFile(data_ / "Update.zip", "garbage");
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(), StartupEnd::Finished);
    // This has to stop the test when it fails, since the next line reads the first call.
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find((data_ / "Update.zip").string()), std::string::npos);
    EXPECT_TRUE(stdfs::exists(data_ / "Update.zip"));
}

}  // namespace
}  // namespace qm::shell::testing
