// The setup wizard's page flow on a real data folder with scripted answers.
#include <gtest/gtest.h>

#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "setup/earlier_carriers.h"
#include "setup/wizard_flow.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"

namespace qm::setup {
namespace {

namespace stdfs = std::filesystem;
// Drives the wizard's page logic without a window. The tests fill first, agreed, chosen and fields
// directly, queue replies in prompter_, call next(), back() or cancel(), and then read the page,
// the carrier rows and the files on disk. next() returns true only when the page changes, so false
// can mean a refusal or merely a move to another carrier on the same page. The last test checks
// the path helpers, which need no flow.
const stdfs::path kFixtures = stdfs::path(QM_FIXTURES_DIR) / "setup";

class WizardFlowTest : public ::testing::Test {
protected:
    // Sets a form folder that exists and holds a form, so tests not concerned with the first page
    // can leave it without being asked anything.
    void SetUp() override {
        stdfs::create_directories(data_);
        testsupport::makeTablesFromFolder(kFixtures / "data", data_);
        stdfs::create_directories(forms_);
        fs::writeFile(forms_ / "HCFA.lci", "form");
        flow_.first.formPath = forms_.string();
    }
    // Makes a chosen row with just a name, an abbreviation and the test setting; a test fills in
    // the other columns it needs.
    WizardCarrierRow row(const std::string& abbr, const std::string& name) {
        WizardCarrierRow r;
        r.text = name;
        r[kAbbr] = abbr;
        r[kTestProd] = "TEST";
        return r;
    }
    // Leaves the first page and the agreement. The first page is checked on the way, so a test
    // that changes flow_.first must do so before calling this.
    void toCarriers() {
        ASSERT_TRUE(flow_.next());
        flow_.agreed = true;
        ASSERT_TRUE(flow_.next());
        ASSERT_EQ(flow_.page(), WizardPage::Carriers);
    }
    // Needs at least one recorded prompt, so it is read after a step that asked something.
    const dlg::PromptCall& lastCall() const { return prompter_.calls().back(); }

    testsupport::TempFolder tmp_;
    stdfs::path data_ = tmp_.path() / "data";
    stdfs::path forms_ = tmp_.path() / "forms";
    dlg::ScriptedPrompter prompter_;
    // Declared last because it is built from prompter_ and data_.
    WizardFlow flow_{prompter_, data_.string()};
};

TEST_F(WizardFlowTest, FirstPageChecks) {
    struct Case {
        const char* name;
        FirstPageChoices choices;
        std::string message;
    };
    // The AltaPoint 6 choices build on each other, each copy supplying what the one before lacked:
    // an existing folder, then a prefix. Each case therefore gets past the earlier checks and
    // stops at the next one.
    FirstPageChoices ap6;
    ap6.isAltaPoint = true;
    ap6.apVersion = 6;
    ap6.apTableType = "ADS_ADT";
    FirstPageChoices ap6NoFolder = ap6;
    ap6NoFolder.apDataPath = (tmp_.path() / "nowhere").string();
    FirstPageChoices ap6NoPrefix = ap6;
    ap6NoPrefix.apDataPath = data_.string();
    FirstPageChoices ap6NoFile = ap6NoPrefix;
    ap6NoFile.apPrefix = "DATA";
    FirstPageChoices ap7;
    // The version is left at its default, which leads to the server and practice checks instead of
    // the data file ones.
    ap7.isAltaPoint = true;
    FirstPageChoices ap7NoPractice = ap7;
    ap7NoPractice.pgServer = "localhost";
    FirstPageChoices lytec;
    FirstPageChoices upgradeNoTable;
    upgradeNoTable.formPath = forms_.string();
    upgradeNoTable.upgrade = true;
    upgradeNoTable.existingFolder = "/no/such/OA/";
    const std::vector<Case> cases = {
        {"ap empty", ap6, "The path you selected did not contain data files."},
        {"ap missing", ap6NoFolder, "The path you selected does not exist."},
        {"ap prefix", ap6NoPrefix, "You need to specify the prefix"},
        {"ap file", ap6NoFile,
         "The AltaPoint data file:'DATA*01.adt' could not be found in the folder: " + data_.string() + " ."},
        {"ap7 server", ap7, "requires a postgres data server"},
        {"ap7 practice", ap7NoPractice, "requires that you select a practice"},
        {"form path", lytec, "The location of your form files is needed"},
        {"earlier", upgradeNoTable, "previous Quillmark installation (/no/such/OA/) was incorrect"},
    };
    for (const Case& c : cases) {
        // Replaces all the choices, including the form folder from SetUp, which is why the plain
        // default case is refused for lacking one.
        flow_.first = c.choices;
        prompter_.reply(dlg::UserReply::OK);
        EXPECT_FALSE(flow_.next()) << c.name;
        EXPECT_EQ(flow_.page(), WizardPage::Intro);
        EXPECT_EQ(lastCall().title, kCannotMoveTitle);
        EXPECT_NE(lastCall().text.find(c.message), std::string::npos) << c.name << ": " << lastCall().text;
    }
    // The temporary carrier table is made only when the first page is really left, so none of the
    // refused attempts may have created it.
    EXPECT_FALSE(fs::exists(data_ / kTempCarrierFile));

    // AltaPoint 5: any prefix + anything + "01.dbf" will do.
    fs::writeFile(data_ / "DATAX01.DBF", "");
    // Folder and prefix are kept, and only the version and table type change. DATAX01.DBF then
    // matches as "DATA", "X" and "01.dbf" whatever its case, and an empty file is enough. No form
    // folder is set here, so AltaPoint passes without one.
    flow_.first = ap6NoFile;
    flow_.first.apVersion = 5;
    flow_.first.apTableType = "ADS_CDX";
    EXPECT_TRUE(flow_.next());
    EXPECT_TRUE(fs::exists(data_ / kTempCarrierFile));
    EXPECT_EQ(flow_.helpTopicId(), 2100);
}

TEST_F(WizardFlowTest, FormFolderQuestions) {
    // The folder does not exist, so each next() starts the questions afresh: first whether to
    // re-enter the path, then, if it is kept, whether to create it. Only No followed by Yes makes
    // the folder and moves on.
    flow_.first.formPath = (tmp_.path() / "newforms").string();
    prompter_.reply(dlg::UserReply::Yes);  // re-enter
    EXPECT_FALSE(flow_.next());
    prompter_.reply(dlg::UserReply::No).reply(dlg::UserReply::No);  // keep it; do not create
    EXPECT_FALSE(flow_.next());
    EXPECT_FALSE(fs::isFolder(tmp_.path() / "newforms"));
    prompter_.reply(dlg::UserReply::No).reply(dlg::UserReply::Yes);
    EXPECT_TRUE(flow_.next());
    EXPECT_TRUE(fs::isFolder(tmp_.path() / "newforms"));
    EXPECT_EQ(prompter_.calls().back().title, "Create Directory?");
}

TEST_F(WizardFlowTest, CarrierPagesStepPastZzAndCarryValuesOver) {
    toCarriers();
    EXPECT_EQ(flow_.available.size(), 8u);
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_FALSE(flow_.next());
    EXPECT_EQ(lastCall().text, kNoCarriersText);

    // carrierIndex() counts from 1 while chosen counts from 0: index 2 below is chosen[1], "AB",
    // and index 4 is chosen[3], "AV". The "ZZ" rows at the start and in the middle must both be
    // stepped over.
    flow_.chosen = {row("ZZ", "Mixed"), row("AB", "Acorn"), row("ZZ", "Mixed"), row("AV", "Availity")};
    flow_.chosen[1][kSubLastName] = "SMITH CLINIC";
    // With this flag the submitter ID is also stored as kBbsId, so "AVUSER" lands in both columns,
    // while the "AB" row without the flag keeps an empty kBbsId.
    flow_.chosen[3][kBbsIdIsSubId] = "Y";
    ASSERT_TRUE(flow_.next());
    EXPECT_EQ(flow_.carrierIndex(), 2);
    EXPECT_EQ(flow_.fields.carrierName, "Acorn");
    EXPECT_EQ(flow_.fields.subIdLabel, "Carrier Assigned Submitter ID:");
    flow_.fields.subId = "SUB1";
    flow_.fields.contactPhone = "(614) 555-1212";
    EXPECT_FALSE(flow_.next());  // the next carrier, past the "ZZ" in the middle
    EXPECT_EQ(flow_.carrierIndex(), 4);
    EXPECT_EQ(flow_.fields.subIdLabel, "Availity User ID:");
    EXPECT_EQ(flow_.fields.subId, "");                        // emptied
    EXPECT_EQ(flow_.fields.lastName, "SMITH CLINIC");         // carried over
    // Typed afresh because the ID belongs to one carrier, unlike the last name.
    flow_.fields.subId = "AVUSER";
    EXPECT_TRUE(flow_.next());
    EXPECT_EQ(flow_.page(), WizardPage::Finish);
    EXPECT_EQ(flow_.chosen[1][kSubId], "SUB1");
    EXPECT_EQ(flow_.chosen[1][kContactPhone], "6145551212");  // its digits
    EXPECT_EQ(flow_.chosen[3][kSubLastName], "SMITH CLINIC");
    EXPECT_EQ(flow_.chosen[3][kBbsId], "AVUSER");
    EXPECT_EQ(flow_.chosen[1][kBbsId], "");

    flow_.back();  // the last carrier, unchanged
    EXPECT_EQ(flow_.page(), WizardPage::CarrierOptions);
    EXPECT_EQ(flow_.fields.subId, "AVUSER");
    flow_.back();
    flow_.back();  // Back does not skip "ZZ": rows 3, 2 and 1, then the carriers page
    flow_.back();
    flow_.back();
    EXPECT_EQ(flow_.page(), WizardPage::Carriers);

    // cancel() returns true only when the question is answered Yes.
    prompter_.reply(dlg::UserReply::No).reply(dlg::UserReply::Yes);
    EXPECT_FALSE(flow_.cancel());
    EXPECT_TRUE(flow_.cancel());
    EXPECT_EQ(lastCall().defaultButton, 2);
}

TEST_F(WizardFlowTest, UpgradeFillsTheChosenListOnce) {
    const stdfs::path earlier = tmp_.path() / "OA";
    stdfs::create_directories(earlier);
    testsupport::makeTablesFromFolder(kFixtures / "earlier", earlier);
    flow_.first.upgrade = true;
    flow_.first.existingFolder = earlier.string();
    // An index file left in the data folder, which must be gone by the time the carriers page is
    // reached.
    fs::writeFile(data_ / "CARRIER.NTX", "");
    toCarriers();
    EXPECT_FALSE(fs::exists(data_ / "CARRIER.NTX"));
    EXPECT_EQ(flow_.chosen.size(), 3u);  // one row per carrier
    // Stands for the user removing a carrier. Going back and forward again must not read the
    // earlier table a second time, or the removed row would return and the count would be 3.
    flow_.chosen.pop_back();
    flow_.back();
    ASSERT_TRUE(flow_.next());
    EXPECT_TRUE(flow_.carriersListFilled());
    EXPECT_EQ(flow_.chosen.size(), 2u);
}

TEST(FirstPagePicks, DataFileAndLastPath) {
    struct Case {
        const char* file;
        const char* tableType;
        std::optional<std::string> prefix;
    };
    // Only the path text matters, as none of these files exist. An .adt ending in either case
    // gives ADS_ADT and the other names here give ADS_CDX. The prefix is what stands before "01",
    // so DATA01 gives "DATA", while AB and NODOT have no "01" and give no prefix.
    const std::vector<Case> cases = {
        {"/alta/DATA01.ADT", "ADS_ADT", "DATA"},
        {"/alta/xy01.dbf", "ADS_CDX", "xy"},
        {"/alta/AB.adt", "ADS_ADT", std::nullopt},
        {"/alta/abc01.txt", "ADS_CDX", "abc"},
        {"/alta/NODOT", "ADS_CDX", std::nullopt},
    };
    for (const Case& c : cases) {
        const DataFilePick pick = pickAltaPointDataFile(c.file);
        EXPECT_EQ(pick.tableType, c.tableType) << c.file;
        EXPECT_EQ(pick.prefix, c.prefix) << c.file;
        EXPECT_EQ(pick.folder, "/alta/");
    }
    // Everything after the last slash or backslash is cut off. A folder is kept whole only if it
    // ends in a separator: "D:\Lytec\Forms" loses "Forms" as if it were a file name, and text with
    // no separator gives an empty folder.
    EXPECT_EQ(formFolderFromLastPath("D:\\Lytec\\Forms\\"), "D:\\Lytec\\Forms\\");
    EXPECT_EQ(formFolderFromLastPath("D:\\Lytec\\Forms\\form.lci"), "D:\\Lytec\\Forms\\");
    EXPECT_EQ(formFolderFromLastPath("D:\\Lytec\\Forms"), "D:\\Lytec\\");
    EXPECT_EQ(formFolderFromLastPath("/home/u/forms/x.lns"), "/home/u/forms/");
    EXPECT_EQ(formFolderFromLastPath("nothing"), "");
}

}  // namespace
}  // namespace qm::setup
