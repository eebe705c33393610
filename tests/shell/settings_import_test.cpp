// RegImport.ini: imported whole and deleted, or left in place with nothing
// changed.
#include <gtest/gtest.h>

#include "shell/settings_import.h"
#include "startup_fixture.h"

namespace qm::shell::testing {
namespace {

// These tests feed import files to importSettings, and once to a whole start through run(),
// against an installed data folder. SetUp gives a known state: PMS reads "Lytec" and AutoSearch is
// stored as a number. Each test writes an import file, runs the import, then looks at the outcome,
// the settings store, the MC row of CARRIER or the file itself. Where a refused import must leave
// no trace, the bytes of Carrier.dbf and of the settings file are compared before and after.
class SettingsImportTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        install();
        setNumber("AutoSearch", 0);  // a number already
        setText("PMS", "Lytec");
        common::FillDefaultRegistryValues(store());
    }
    // The field name is joined into the SQL because a placeholder can stand for a value but not
    // for a column. "<no row>" keeps a missing MC row apart from a blank field.
    std::string carrierField(const std::string& field) {
        db::Database db(data_);
        db::Rows rows = db.query("SELECT " + field + " FROM CARRIER WHERE CAR_ABBR = 'MC'");
        return rows.next() ? rows.text(0) : "<no row>";
    }
};

TEST_F(SettingsImportTest, ImportsRegistryValuesAndCarrierFieldsThenDeletesTheFile) {
    // Letter case differs on purpose in the file name, the section names and sub_id: all must
    // still match, "[CARRIER mc]" finding the row MC.
    writeFile(data_ / "regimport.INI",
              "; settings for the practice\r\n"
              "[application settings]\r\n"
              "PMS = AltaPoint\r\n"
              "AutoSearch=1\r\n"
              "NewCount=dword:-2\r\n"
              "Greeting=\"  hello  \"\r\n"
              "[Transmission]\r\n"
              "Modem=USR 56k\r\n"
              "[CARRIER mc]\r\n"
              "sub_id=123456789012345678\r\n"
              "CONTACT_NM=ANN SMITH\r\n"
              "PROTOCOL=3\r\n"
              "DATE1=20240131\r\n");
    const ImportOutcome outcome = importSettings(store(), data_);
    EXPECT_TRUE(outcome.imported) << outcome.error;
    EXPECT_EQ(outcome.error, "");
    EXPECT_FALSE(stdfs::exists(data_ / "regimport.INI"));

    EXPECT_EQ(app().getText("PMS"), "AltaPoint");
    auto autoSearch = app().find("AutoSearch");
    ASSERT_TRUE(autoSearch);
    // AutoSearch=1 carries no dword: prefix, so the number comes from the type already stored;
    // std::get throws if the import made it text.
    EXPECT_EQ(std::get<std::int32_t>(*autoSearch), 1);  // stays a number
    EXPECT_EQ(std::get<std::int32_t>(*app().find("NewCount")), -2);
    EXPECT_EQ(std::get<std::string>(*app().find("Greeting")), "  hello  ");
    EXPECT_EQ(common::RegistryRoutines::at(store(), common::kTransmission).getText("Modem"), "USR 56k");

    // Eighteen digits go in and the last two, "78", are dropped without failing the import.
    EXPECT_EQ(carrierField("SUB_ID"), "1234567890123456");  // cut to the field's 16 characters
    EXPECT_EQ(carrierField("CONTACT_NM"), "ANN SMITH");
    EXPECT_EQ(carrierField("PROTOCOL"), "3");
    EXPECT_EQ(carrierField("DATE1"), "2024-01-31");
    EXPECT_EQ(carrierField("CAR_NAME"), "MEDICARE");  // untouched
}

TEST_F(SettingsImportTest, BadFileIsKeptAndNothingChanges) {
    // Eight of the ten cases put a good entry before the bad one, so an import that applied
    // entries as it read them would leave PMS or SUB_ID changed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not an ini line", "[Application Settings]\nPMS=AltaPoint\nthis is no setting\n"},
        {"value before any section", "PMS=AltaPoint\n"},
        {"unknown section", "[Application Settings]\nPMS=AltaPoint\n[Colours]\nRed=1\n"},
        {"number expected", "[Application Settings]\nPMS=AltaPoint\nAutoSearch=yes\n"},
        {"bad dword", "[Application Settings]\nPMS=AltaPoint\nX=dword:12a\n"},
        {"unknown carrier", "[Application Settings]\nPMS=AltaPoint\n[CARRIER ZQ]\nSUB_ID=1\n"},
        {"unknown field", "[CARRIER MC]\nSUB_ID=999\n[Application Settings]\nPMS=AltaPoint\n[CARRIER MC]\nNO_SUCH=1\n"},
        {"bad number field", "[CARRIER MC]\nSUB_ID=999\nPROTOCOL=fast\n"},
        {"bad date field", "[CARRIER MC]\nSUB_ID=999\nDATE1=20241399\n"},
        {"unterminated header", "[Application Settings\nPMS=AltaPoint\n"},
    };
    // Taken once for all the cases: since none may change either file, a case that does also fails
    // those after it.
    const std::string carrierBefore = readFile(data_ / "Carrier.dbf");
    const std::string settingsBefore = readFile(store().file());
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        writeFile(data_ / "RegImport.ini", text);
        const ImportOutcome outcome = importSettings(store(), data_);
        EXPECT_FALSE(outcome.imported);
        EXPECT_NE(outcome.error, "");
        EXPECT_TRUE(stdfs::exists(data_ / "RegImport.ini"));
        EXPECT_EQ(readFile(data_ / "Carrier.dbf"), carrierBefore);
        EXPECT_EQ(readFile(store().file()), settingsBefore);
        EXPECT_NE(importFailureText(outcome).find((data_ / "RegImport.ini").string()), std::string::npos);
    }
}

TEST_F(SettingsImportTest, StartUpReportsABadFileAndGoesOn) {
    writeFile(data_ / "RegImport.ini", "[Application Settings]\nPMS=AltaPoint\ngarbage\n");
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(), StartupEnd::Finished);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find((data_ / "RegImport.ini").string()), std::string::npos);
    // "garbage" is the third line of the file, and the message must give that number.
    EXPECT_NE(prompter_.calls()[0].text.find("line 3"), std::string::npos) << prompter_.calls()[0].text;
    EXPECT_EQ(app().getText("PMS"), "Lytec");
    // The refused PMS=AltaPoint must not reach the shared values of the running start either.
    EXPECT_FALSE(shared_.IsAltaPoint);
}

TEST_F(SettingsImportTest, CarrierSectionWithoutACarrierTableFails) {
    stdfs::remove(data_ / "Carrier.dbf");
    writeFile(data_ / "RegImport.ini", "[CARRIER MC]\nSUB_ID=1\n");
    const ImportOutcome outcome = importSettings(store(), data_);
    EXPECT_FALSE(outcome.imported);
    EXPECT_NE(outcome.error.find("Carrier.dbf"), std::string::npos) << outcome.error;
}

// A section of a settings key the store does not hold makes the key, with
// every other value of the file.
TEST_F(SettingsImportTest, AKeyTheStoreLacksIsMade) {
    const std::string qmail = std::string(reg::kLocalMachine) + "\\" + common::settingsSubKey(common::kQmail);
    for (const auto& name : store().valueNames(qmail)) store().deleteValue(qmail, name);
    store().deleteKey(qmail);
    // Were the key still there, the import would pass without having made it.
    ASSERT_FALSE(store().keyExists(qmail));
    writeFile(data_ / "RegImport.ini", "[Application Settings]\nPMS=AltaPoint\n[QMAIL]\nServer=mail.example\n");
    const ImportOutcome outcome = importSettings(store(), data_);
    EXPECT_TRUE(outcome.imported) << outcome.error;
    // PMS and Server make two; the new key itself is not counted.
    EXPECT_EQ(outcome.registryValues, 2);
    EXPECT_EQ(store().get(qmail, "Server"), reg::Value::string("mail.example"));
    EXPECT_EQ(app().getText("PMS"), "AltaPoint");
    EXPECT_FALSE(stdfs::exists(data_ / "RegImport.ini"));
}

// Settings that cannot be written: the carrier row written before them goes
// back, the file stays for the next start, and no setting changed.
TEST_F(SettingsImportTest, SettingsThatCannotBeWrittenLeaveEverythingAsItWas) {
    const std::string carrierBefore = readFile(data_ / "Carrier.dbf");
    const std::string settingsBefore = readFile(store().file());
    const stdfs::path lock = store().file().string() + ".lock";
    stdfs::remove(lock);
    // A directory under the lock's name cannot be opened for writing, even by root, whom
    // permission bits would not stop. Any lock file is removed first, as a directory cannot be
    // made over it.
    stdfs::create_directories(lock);  // the store's lock cannot be opened
    writeFile(data_ / "RegImport.ini", "[CARRIER MC]\nSUB_ID=999\n[Application Settings]\nPMS=AltaPoint\n");
    const ImportOutcome outcome = importSettings(store(), data_);
    stdfs::remove(lock);
    EXPECT_FALSE(outcome.imported);
    EXPECT_NE(outcome.error, "");
    EXPECT_TRUE(stdfs::exists(data_ / "RegImport.ini"));
    // Equal bytes ask more than the old SUB_ID: the whole table file must be as it was.
    EXPECT_EQ(readFile(data_ / "Carrier.dbf"), carrierBefore);
    EXPECT_EQ(readFile(store().file()), settingsBefore);
    EXPECT_EQ(app().getText("PMS"), "Lytec");
}

}  // namespace
}  // namespace qm::shell::testing
