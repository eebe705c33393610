/*
 * Checks the step that turns the selection choices into stored settings and a query in the shared
 * values. Its order shows in the tests: the practice's table must exist before the choices are
 * stored, and RCVIDS is checked after that, before the query is handed over. Each failed check
 * shows one message and returns false, so a test queues a reply before the call.
 */
#include "altapoint/selection_next.h"

#include <gtest/gtest.h>

#include "common/registry_routines.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/sample_installation.h"
#include "support/temp_folder.h"

namespace qm::altapoint {
namespace {

class Next : public ::testing::Test {
protected:
    // Sets up choices that pass both checks; the tests then break one thing at a time.
    Next() {
        testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint" / "ap5", tmp.path());
        shared.APDataFolder = tmp.path().string();
        shared.APTableType = "ADS_CDX";
        choices.criteria.practiceEntry = "ABC  -  Smith Clinic";
        choices.criteria.electronicOnly = true;
        choices.criteria.institutional = true;
    }
    common::RegistryRoutines settings() { return common::RegistryRoutines::at(store, common::kApplicationSettings); }
    testsupport::TempFolder tmp;
    // Declared after tmp because its path is taken from there.
    reg::Store store{tmp.path() / "registry"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    SelectionChoices choices;
};

TEST_F(Next, StoresTheChoicesAndBuildsTheQuery) {
    EXPECT_TRUE(SelectionNext(choices, shared, store, prompter));
    EXPECT_EQ(settings().getText("PRACTICE"), "ABC  -  Smith Clinic");
    EXPECT_EQ(settings().getText("PREFIX"), "ABC");
    // The electronicOnly choice is stored as the number 1; it also puts the payer ID condition
    // into the WHERE text checked below.
    EXPECT_EQ(settings().getNumber("CK_PAYER_ID"), 1);
    EXPECT_EQ(shared.APPracticePrefix, "ABC");
    EXPECT_EQ(shared.ClaimType, "UB92");
    EXPECT_NE(shared.APLineWhere.find("ABC16.ZUZ_ID1<>''"), std::string::npos);
}

TEST_F(Next, AMissingPracticeTableOrRcvidsStopsWithItsMessage) {
    choices.criteria.practiceEntry = "QQQ  -  Nobody";
    prompter.reply(dlg::UserReply::OK);
    EXPECT_FALSE(SelectionNext(choices, shared, store, prompter));
    EXPECT_EQ(prompter.calls()[0].text.substr(0, 88),
              "The data file: 'QQQ01.dbf' for the practice you selected could not be found in the speci");
    EXPECT_FALSE(settings().find("PRACTICE"));  // nothing stored

    choices.criteria.practiceEntry = "ABC  -  Smith Clinic";
    std::filesystem::remove(tmp.path() / "RCVIDS.dbf");
    prompter.reply(dlg::UserReply::OK);
    EXPECT_FALSE(SelectionNext(choices, shared, store, prompter));
    // The prompter keeps the calls of the whole test, so the second message is at index 1.
    EXPECT_EQ(prompter.calls()[1].title, "Required Support File Missing");
    EXPECT_EQ(settings().getText("PRACTICE"), "ABC  -  Smith Clinic");  // stored before the check
    EXPECT_TRUE(shared.APLineWhere.empty());
}

TEST_F(Next, AltaPoint6DataIsNamedAsNotFound) {
    // The table type decides the file extension, so the .dbf tables in the folder do not count.
    shared.APTableType = "ADS_ADT";
    prompter.reply(dlg::UserReply::OK);
    EXPECT_FALSE(SelectionNext(choices, shared, store, prompter));
    EXPECT_NE(prompter.calls()[0].text.find("'ABC01.adt'"), std::string::npos);
}

}  // namespace
}  // namespace qm::altapoint
