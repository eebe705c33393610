// A power cut that keeps names but loses what was not flushed (delayed
// allocation), right after a carrier's cross-check table was replaced or its
// list exported: the new table or list is whole, never an empty one in the
// old one's place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "carriers/cpt_icd9.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/power_cut_child.h"
#include "support/temp_folder.h"

namespace qm::carriers {
namespace {

namespace stdfs = std::filesystem;

const std::vector<CptPair> kOld{{"99213", "4019"}, {"99214", "25000"}};
const std::vector<CptPair> kNew{{"36415", "V700"}, {"99213", "4019"}, {"99214", "25000"}, {"99215", "4280"}};

TEST(CptTablePowerCut, TheReplacedTableIsOnTheDiskBeforeItTakesItsName) {
    if (const std::string root = testsupport::powerCutChildRoot(); !root.empty()) {
        dlg::ScriptedPrompter prompter;
        prompter.reply(dlg::UserReply::Yes);  // overwrite the table
        prompter.reply(dlg::UserReply::OK);   // the "replaced" message
        const auto outcome = ReplaceCptTableFromList(prompter, stdfs::path(root) / "MC", "MC", kNew);
        ::_exit(outcome == CptReplaceOutcome::Replaced ? 0 : 3);
    }
    testsupport::TempFolder folder("qm-cpt-power");
    const stdfs::path root = folder.path() / "root";
    stdfs::create_directories(root / "MC");
    {
        dlg::ScriptedPrompter prompter;
        prompter.reply(dlg::UserReply::OK);
        ASSERT_EQ(ReplaceCptTableFromList(prompter, root / "MC", "MC", kOld), CptReplaceOutcome::Replaced);
    }
    ::sync();  // the old table is on the disk before the child runs
    testsupport::runJournaledChild(root, folder.path() / "side", folder.path() / "steps");
    for (const std::string& rename : testsupport::renamesBeforeFlush(folder.path() / "steps"))
        ADD_FAILURE() << "renamed before its bytes were flushed: " << rename;
    const std::string changed = testsupport::cutPowerAfterChild(folder.path() / "side", {root});
    EXPECT_EQ(ReadCptPairs(root / "MC", "MC"), kNew) << "after the cut:\n" << changed;
}

// The list exported over an older one: the cut leaves the old list or the
// new one whole, never a name with nothing behind it.
TEST(CptTablePowerCut, AnExportedListIsOnTheDiskBeforeItTakesItsName) {
    if (const std::string root = testsupport::powerCutChildRoot(); !root.empty()) {
        std::string error;
        ::_exit(WriteCptListFile(stdfs::path(root) / "CPTList.txt", kNew, error) ? 0 : 3);
    }
    testsupport::TempFolder folder("qm-cpt-list-power");
    const stdfs::path root = folder.path() / "root";
    stdfs::create_directories(root);
    std::string error;
    ASSERT_TRUE(WriteCptListFile(root / "CPTList.txt", kOld, error)) << error;
    ::sync();
    testsupport::runJournaledChild(root, folder.path() / "side", folder.path() / "steps");
    for (const std::string& rename : testsupport::renamesBeforeFlush(folder.path() / "steps"))
        ADD_FAILURE() << "renamed before its bytes were flushed: " << rename;
    const std::string changed = testsupport::cutPowerAfterChild(folder.path() / "side", {root});
    EXPECT_EQ(ReadCptListFile(root / "CPTList.txt"), kNew) << "after the cut:\n" << changed;
}

}  // namespace
}  // namespace qm::carriers
