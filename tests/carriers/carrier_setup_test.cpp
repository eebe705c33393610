// Loading a CARRIER row into what the setup window shows, and saving it back.
#include "carrier_setup_fixture.h"
#include "batch/claim_run_lock.h"
#include "carriers/carrier_install_files.h"
#include "support/forked_child.h"
#include "setup/small_disk.h"

#include "common/tables/carrier_table.h"
#include "common/tables/layouts.h"
#include "platform/db/field_values.h"
#include "platform/fs/fs.h"

namespace qm::carriers::testing {
namespace {

using dlg::UserReply;

// Positions count from zero in the order listed: Mixed is 0, Medicare 1 and Blue Shield 2, hence
// the 2 expected from `preselectPosition`. The first `setup()` call in the loop loads the lists,
// so the help topic is checked after that.
TEST_F(CarrierSetupTest, ListsEveryCarrierInStoredOrderAndTheScriptsByCode) {
    std::vector<std::string> names;
    for (const CarrierListItem& item : setup().carriers()) names.push_back(item.name + "/" + item.abbr);
    EXPECT_EQ(names, (std::vector<std::string>{"Mixed/ZZ", "Medicare/MC", "Blue Shield/BS", "Custom \"One\"/CU"}));
    EXPECT_EQ(setup().scripts(), (std::vector<std::string>{"BL - Blue Cross Louisiana board", "BS - Blue Shield board",
                                                           "MC - Medicare dial-up board"}));
    EXPECT_EQ(shared_.HelpTopicID, 11000);
    EXPECT_EQ(setup().preselectPosition("Blue Shield"), 2);
    EXPECT_EQ(setup().preselectPosition("blue shield"), std::nullopt);  // exact
}

TEST_F(CarrierSetupTest, LoadShowsEachColumnInItsControl) {
    // Two files are put in the carrier's folder before loading; of these the .lns file is listed
    // as a form and the .apf file is not.
    testsupport::writeBytes(data_ / "carriers/MC/CLAIM1.lns", "");
    testsupport::writeBytes(data_ / "carriers/MC/OTHER.apf", "");
    CarrierScreen s = load("MC");
    EXPECT_EQ(s.carrierName, "Medicare");
    EXPECT_EQ(s.carrierAbbr, "MC");
    EXPECT_EQ(s.genericName, "Medicare Part B");
    EXPECT_EQ(s.ediContact, "800-555-0101");  // empty CAR_PHONE: the master list's
    EXPECT_EQ(s.carrierPath, (data_ / "carriers/MC").string() + "/");
    EXPECT_EQ(s.formFiles, std::vector<std::string>{"CLAIM1.lns"});
    EXPECT_EQ(s.inputPath, "input/mc/");
    EXPECT_EQ(s.elexFile, "MCELEX.UNC");
    EXPECT_EQ(s.claimsPW, "PW1");
    EXPECT_EQ(s.contactName, "JANE CLERK");
    EXPECT_EQ(s.contactPhone, "6145550100");
    // The two ports given to the window come first and WEB follows. The secure FTP method is
    // absent here because the data folder holds no BRSFT.exe; the next test adds that file.
    EXPECT_EQ(s.commMethods, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0", "WEB"}));
    EXPECT_EQ(s.commMethod, "/dev/ttyS0");
    EXPECT_EQ(s.comSettings, "9600,e, 7, 1");
    EXPECT_EQ(s.bbsPhone, "1-614-555-0199");
    EXPECT_EQ(s.script, "MC");
    EXPECT_TRUE(s.altPhoneVisible);
    EXPECT_EQ(s.protocol, 0);
    EXPECT_EQ(s.bbsId, "mclogin");
    EXPECT_EQ(s.bbsPW, "bbsSecret");
    EXPECT_EQ(s.altBbsPW, "alt2");
    EXPECT_EQ(s.emulation, 4);
    EXPECT_EQ(s.testProd, "TEST");
    EXPECT_EQ(s.subLastName, "ACME CLINIC");
    EXPECT_EQ(s.email, "billing@example.org");
    EXPECT_EQ(s.submitterId, "SUB001");
    // A date is shown as month/day/year without leading zeros: the day 2007-05-23 reads 5/23/2007.
    EXPECT_EQ(s.date1, "5/23/2007");
    EXPECT_EQ(s.date2, "");
    // No FormPath has been stored yet, so the screen offers the Forms folder under the home folder
    // the window was given.
    EXPECT_EQ(s.formPath, (tmp_ / "home" / "Forms").string());
    EXPECT_FALSE(s.locked);
    // Loading also publishes the carrier's code and path in the shared values, so a load has an
    // effect beyond the screen it returns.
    EXPECT_EQ(shared_.CurrentCarrierAbbr, "MC");
    EXPECT_EQ(shared_.CurrentCarrierPath, s.carrierPath);
}

TEST_F(CarrierSetupTest, EmptyAndOddValuesTakeTheirDefaults) {
    // The presence of this file in the data folder is what adds "Brellin Secure FTP" to the end of
    // the method list; its content does not matter, so an empty file will do.
    testsupport::writeBytes(data_ / "BRSFT.exe", "");
    struct Case {
        std::string abbr;
        bool locked;
        std::string method, phone, elex, testProd, ediContact;
        int protocol, emulation;
        bool altPhone;
    };
    // The three rows reach the defaults by different ways. The input file shows how name and
    // extension are joined: ZZ and CU give a full "name.UNC", while BS, which has no extension,
    // keeps the bare dot in "BSELEX.".
    const std::vector<Case> cases = {
        // ZZ: locked; no MODEM_NAME takes the first port; defaults for empty numbers.
        {"ZZ", true, "/dev/ttyS0", "", "ZZELEX.UNC", "PROD", "", 5, 2, false},
        // WEB with an address shows the address; empty TEST_PROD shows TEST; a lone dot.
        {"BS", false, "WEB", "https://bs.example.org/upload", "BSELEX.", "TEST", "800-555-0202", 5, 2, false},
        // EMULATION 7 stays ANSI; no master row: no contact fallback, no alternate phone.
        {"CU", false, "Brellin Secure FTP", "profile1", "CUELEX.UNC", "PROD", "", 6, 2, false},
    };
    // One window serves the three loads in turn, so a value left over from the carrier before
    // would show up as a mismatch in the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.abbr);
        CarrierScreen s = load(c.abbr);
        EXPECT_EQ(s.locked, c.locked);
        EXPECT_EQ(s.commMethod, c.method);
        EXPECT_EQ(s.bbsPhone, c.phone);
        EXPECT_EQ(s.elexFile, c.elex);
        EXPECT_EQ(s.testProd, c.testProd);
        EXPECT_EQ(s.ediContact, c.ediContact);
        EXPECT_EQ(s.protocol, c.protocol);
        EXPECT_EQ(s.emulation, c.emulation);
        EXPECT_EQ(s.altPhoneVisible, c.altPhone);
        EXPECT_EQ(s.commMethods.back(), "Brellin Secure FTP");
    }
    EXPECT_EQ(load("CU").carrierName, "Custom \"One\"");
}

// The stored setting goes before the first port: ZZ, which names no modem, took /dev/ttyS0 in the
// test above and takes the setting's name here. Once the setting is deleted and the port list is
// empty there is nothing to fall back on, and the name is empty.
TEST_F(CarrierSetupTest, TheTransmissionModemSettingNamesTheDefaultModem) {
    auto transmission = common::RegistryRoutines::at(store_, common::kTransmission);
    ASSERT_TRUE(transmission.SetRegistryValue("Modem", std::string("USR Sportster"), reg::ValueType::String));
    EXPECT_EQ(load("ZZ").commMethod, "USR Sportster");
    EXPECT_EQ(defaultModemName(store_, {}), "USR Sportster");
    transmission.DeleteValue("Modem");
    EXPECT_EQ(defaultModemName(store_, {}), "");
}

TEST_F(CarrierSetupTest, AProtocolOutOfRangeIsReportedAndKeepsTheDefault) {
    // Both numbers are put out of range, and two replies are queued to match the two boxes
    // expected. The columns are changed before `load`, which builds the window.
    db::Database(data_).exec("UPDATE CARRIER SET PROTOCOL = 9, EMULATION = -3 WHERE CAR_ABBR = 'MC'");
    prompter_.reply(UserReply::Ignore).reply(UserReply::Ignore);
    CarrierScreen s = load("MC");
    // 5 and 2 are the values the test of empty columns shows for protocol and emulation, so a
    // number out of range ends up like one that was never stored.
    EXPECT_EQ(s.protocol, 5);
    EXPECT_EQ(s.emulation, 2);
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_NE(prompter_.calls()[0].text.find("in LoadCarrierInfo"), std::string::npos);
    EXPECT_EQ(s.submitterId, "SUB001");  // the load went on
}

// Guards the round trip: load followed by save must not alter a column the user left alone. The
// whole row is compared, so a column the save formats differently from the load is caught even if
// no control shows it.
TEST_F(CarrierSetupTest, SavingAnUnchangedRowInStoredFormChangesNothing) {
    // Stored form: the values empty columns would show are stored.
    db::Database(data_).exec("UPDATE CARRIER SET CAR_PHONE = '800-555-0101' WHERE CAR_ABBR = 'MC'");
    // BS has empty columns that load as TEST, 5 and 2 and a phone taken from the master list. A
    // save would write those shown values, so they are stored beforehand; otherwise the row would
    // change for a good reason and the comparison would fail.
    db::Database(data_).exec("UPDATE CARRIER SET CAR_PHONE = '800-555-0202', TEST_PROD = 'TEST', PROTOCOL = 5, "
                             "EMULATION = 2 WHERE CAR_ABBR = 'BS'");
    for (const std::string abbr : {"MC", "BS"}) {
        SCOPED_TRACE(abbr);
        const auto before = rowOf(abbr);
        CarrierScreen s = load(abbr);
        ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf(abbr)), SaveOutcome::Stored);
        EXPECT_EQ(rowOf(abbr), before);
    }
    // The count covers both carriers: neither load nor save may ask the user anything when nothing
    // is wrong.
    EXPECT_EQ(prompter_.calls().size(), 0u);
}

TEST_F(CarrierSetupTest, SavingWritesEachControlToItsColumn) {
    // The custom carrier is used because it sits last, at position 3, and because its name can be
    // changed without meeting that of a master list carrier. The save takes the screen by
    // reference and writes tidied values back, which is why `s` is checked as well as the table.
    CarrierScreen s = load("CU");
    // The first 14 characters are "A Name Longer " with the blank at the end. The carrier list
    // keeps that blank, while the column reads back without it, so the two expectations further
    // down differ by one character.
    s.carrierName = "A Name Longer Than Fourteen";
    s.genericName = "Nick";
    // The save keeps the digits and drops the punctuation: "(614) 555-0100" becomes "6145550100"
    // both in the column and on the screen.
    s.contactPhone = "(614) 555-0100";
    // The split is at the first dot, giving "NEW" and "FILE.UNCX"; the extension column then takes
    // three characters, "FIL".
    s.elexFile = "NEW.FILE.UNCX";
    s.script = "XY";  // no script of that code
    s.commMethod = "/dev/ttyUSB0";
    s.bbsPhone = "5550000";
    s.protocol = 1;
    // A negative emulation is stored as it stands, not replaced by the default, as the check of
    // "-1" below shows.
    s.emulation = -1;
    // Read as month first, so this is the third of February and is stored as 2027-02-03.
    s.date1 = "2/3/2027";
    s.comSettings = "";
    s.submitterId = "NEWID";
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("CU")), SaveOutcome::Stored);
    EXPECT_EQ(text("CU", "CAR_NAME"), "A Name Longer");  // cut to 14; the final blank is padding
    // Blanks before a name are not stored: it is the same name, not a second one beside it.
    s.carrierName = " A Name Longer";
    // Saving again under the name the row already has must not count as a duplicate: the check for
    // a unique name has to leave out the carrier's own row.
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("CU")), SaveOutcome::Stored);
    EXPECT_EQ(s.carrierName, "A Name Longer");
    EXPECT_EQ(text("CU", "CAR_NAME"), "A Name Longer");
    s.carrierName = "A Name Longer Than Fourteen";
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("CU")), SaveOutcome::Stored);
    EXPECT_EQ(setup().carriers()[3].name, "A Name Longer ");
    EXPECT_EQ(text("CU", "CONTRACTOR"), "Nick");
    EXPECT_EQ(text("CU", "CONTACT_PH"), "6145550100");
    EXPECT_EQ(s.contactPhone, "6145550100");
    EXPECT_EQ(text("CU", "FILE_IN"), "NEW");
    EXPECT_EQ(text("CU", "FILE_IN_EX"), "FIL");
    // An unknown code is cleared in both places: the screen shows an empty script and the column
    // becomes null, not an empty string.
    EXPECT_EQ(s.script, "");
    EXPECT_EQ(text("CU", "SCRIPT"), "<null>");
    EXPECT_EQ(text("CU", "MODEM_NAME"), "/dev/ttyUSB0");
    EXPECT_EQ(text("CU", "BBSPHONE"), "5550000");
    EXPECT_EQ(text("CU", "PROTOCOL"), "1");
    EXPECT_EQ(text("CU", "EMULATION"), "-1");
    EXPECT_EQ(text("CU", "DATE1"), "2027-02-03");
    EXPECT_EQ(text("CU", "DATE2"), "<null>");
    EXPECT_EQ(text("CU", "SUB_ID"), "NEWID");
    EXPECT_EQ(text("MC", "SUB_ID"), "SUB001");  // no other row is touched
    // The form folder belongs to the settings, not to the carrier's row. The test never edits it,
    // yet the save stores the value shown, so the default becomes a stored setting after the first
    // save.
    EXPECT_EQ(settings().getText("FormPath"), s.formPath);

    // The web method writes the address and keeps the phone and script.
    CarrierScreen mc = load("MC");
    // One control serves two columns: under the web method `bbsPhone` carries the address and goes
    // to WEB_ADDR, under a modem it goes to BBSPHONE. The script is changed here as well, to prove
    // that the save leaves SCRIPT alone under this method.
    mc.commMethod = "WEB";
    mc.bbsPhone = "https://new.example.org";
    mc.script = "BS";
    ASSERT_EQ(setup().SaveCarrierInfo(mc, positionOf("MC")), SaveOutcome::Stored);
    EXPECT_EQ(text("MC", "WEB_ADDR"), "https://new.example.org");
    EXPECT_EQ(text("MC", "BBSPHONE"), "1-614-555-0199");
    EXPECT_EQ(text("MC", "SCRIPT"), "MC");
    EXPECT_EQ(text("MC", "COMSET"), "9600,e, 7, 1");
}

// A stored script the script list does not know is shown as it is and kept
// by a save; a code typed anew that no script has is still cleared.
TEST_F(CarrierSetupTest, AStoredScriptTheListLacksIsKept) {
    // The unknown code has to be in the row before the load, since it is its being stored already
    // that earns it a place; the same kind of code typed on the screen is cleared, as the last
    // save shows.
    db::Database(data_).exec("UPDATE CARRIER SET SCRIPT = 'QZ' WHERE CAR_ABBR = 'CU'");
    CarrierScreen s = load("CU");
    EXPECT_EQ(s.script, "QZ");
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("CU")), SaveOutcome::Stored);
    EXPECT_EQ(s.script, "QZ");
    EXPECT_EQ(text("CU", "SCRIPT"), "QZ");
    // The row holds QZ at this point, so XY is a real change and not a value to be kept. The save
    // succeeds but stores null; the earlier QZ is not brought back.
    s.script = "XY";
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("CU")), SaveOutcome::Stored);
    EXPECT_EQ(text("CU", "SCRIPT"), "<null>");
}

// The demo's carriers get their scripts from the demo's settings import and
// the sample carrier table; the script list it installs names every one.
TEST(DemoScripts, TheDemoScriptListNamesEveryScriptItsCarriersUse) {
    // Codes are gathered from two sources, the demo script and the sample carrier table, and then
    // each is looked up in SCRIPTS. A code used twice is simply checked twice.
    std::vector<std::string> used;
    // A file that cannot be read becomes an empty string, which the next assertion turns into a
    // failure; without it the search would find nothing and the demo's part of the check would
    // pass unnoticed.
    const std::string demo = fs::readFile(stdfs::path(QM_SOURCE_DIR) / "scripts" / "demo").value_or("");
    ASSERT_FALSE(demo.empty());
    // The leading newline limits the match to lines that begin with SCRIPT=, so a longer key
    // ending in that word is passed over. The pattern is 8 characters long with its newline, hence
    // `at + 8` for the start of the two-letter code.
    for (std::size_t at = demo.find("\nSCRIPT="); at != std::string::npos; at = demo.find("\nSCRIPT=", at + 1))
        used.push_back(demo.substr(at + 8, 2));
    testsupport::TempFolder folder;
    testsupport::makeTableFromCsv(stdfs::path(QM_FIXTURES_DIR) / "support" / "CARRIER.csv", folder.path(), "CARRIER");
    testsupport::makeTableFromCsv(stdfs::path(QM_FIXTURES_DIR) / "carriers" / "SCRIPTS.csv", folder.path(), "SCRIPTS");
    db::Database db(folder.path());
    // Carriers without a script are left out, since a null has no entry to be found in the list.
    for (auto& row : db.queryAll("SELECT SCRIPT FROM CARRIER WHERE SCRIPT IS NOT NULL").rows)
        used.push_back(db::valueText(row.at(0)));
    // Without at least one code the loop below would check nothing and still pass.
    ASSERT_FALSE(used.empty());
    for (const std::string& script : used)
        EXPECT_FALSE(db.queryAll("SELECT ABBR FROM SCRIPTS WHERE ABBR = ?", {script}).rows.empty()) << script;
}

// Each case spoils one control of an otherwise loaded screen and expects the same outcome: one
// message, `Rejected`, and neither the row nor the settings touched. A new check in the save
// belongs here as another case, and must run before the first write.
TEST_F(CarrierSetupTest, RejectedValuesWriteNothing) {
    struct Case {
        std::string name;
        // Decides whether the window works in AltaPoint mode; the case with the missing data
        // folder needs it, the others run without it.
        bool altaPoint;
        // Applied after the common edits, so a case can also replace the submitter ID those edits
        // set.
        std::function<void(CarrierScreen&)> edit;
        // The title must match in full, and is empty for the plain complaints about a value. The
        // text is compared from its start only, so the rest of a long message can be reworded
        // without touching the case.
        std::string title, textStart;
        // Stored in the ELEMENT column as a character code: 42 is "*", and the case with 124 makes
        // "|" the separator, so "ANN|MARIE" is refused for this carrier.
        int elementCode = 42;  // MC's own element separator
    };
    // Names are compared as they would be stored. "Blue Shield   West" cut to 14 characters is
    // "Blue Shield" and three blanks, which is Blue Shield again once the blanks go, though the
    // message quotes the name as typed. The literal after "\xA0" is split because a hex escape
    // would otherwise swallow the B. In "JOS\xC9 \x80" just the last character is refused. Lengths
    // are refused, not cut: 17 characters against 16 is already too many.
    const std::vector<Case> cases = {
        {"AltaPoint data files missing", true, [](CarrierScreen& s) { s.formPath = "/nonexistent"; },
         "Invalid File Location!", "Your AltaPoint Data files could not be found"},
        {"same name as another, other case", false, [](CarrierScreen& s) { s.carrierName = "blue shield"; },
         "Please choose a unique carrier name...", "The name for the carrier that you specified: blue shield is"},
        {"same name as another, blanks before it", false, [](CarrierScreen& s) { s.carrierName = "  Blue Shield"; },
         "Please choose a unique carrier name...", "The name for the carrier that you specified: Blue Shield is"},
        {"same name as another, a no-break space and a tab around it", false,
         [](CarrierScreen& s) { s.carrierName = "\xA0" "Blue Shield\t"; }, "Please choose a unique carrier name...",
         "The name for the carrier that you specified: Blue Shield is"},
        {"the mixed-file carrier's name", false, [](CarrierScreen& s) { s.carrierName = "MIXED"; },
         "Please choose a unique carrier name...", "The name for the carrier"},
        {"relative folder", false, [](CarrierScreen& s) { s.carrierPath = "carriers/MC"; }, "",
         "This does not appear to be a valid path"},
        {"empty folder", false, [](CarrierScreen& s) { s.carrierPath = ""; }, "",
         "This does not appear to be a valid path"},
        {"first date", false, [](CarrierScreen& s) { s.date1 = "13/45/2020"; }, "", "The First NPI Compliance"},
        {"second date", false, [](CarrierScreen& s) { s.date2 = "soon"; }, "", "The second NPI compliance"},
        {"input file without a dot", false, [](CarrierScreen& s) { s.elexFile = "MCELEX"; }, "",
         "The input file name needs"},
        {"a longer name whose cut ends in a blank", false,
         [](CarrierScreen& s) { s.carrierName = "Blue Shield   West"; }, "Please choose a unique carrier name...",
         "The name for the carrier that you specified: Blue Shield   West is"},
        {"separators in the submitter ID", false, [](CarrierScreen& s) { s.submitterId = "SUB*01~X:Y"; }, "",
         "The Submitter ID holds \"*\", \"~\" and \":\", which cannot go into a claim file"},
        {"separators in the contact name", false, [](CarrierScreen& s) { s.contactName = "JANE*CLERK~"; }, "",
         "The Billing Contact Person holds \"*\" and \"~\""},
        {"repetition separator in the submitter name", false, [](CarrierScreen& s) { s.subLastName = "ACME^"; },
         "", "The Submitter Last or Org Name holds \"^\""},
        {"the carrier's own element separator", false, [](CarrierScreen& s) { s.subFirstName = "ANN|MARIE"; }, "",
         "The Submitter First Name holds \"|\"", 124},
        {"a separator typed as the test indicator", false, [](CarrierScreen& s) { s.testProd = "T~"; }, "",
         "The Test/Prod Indicator holds \"~\""},
        {"a character with no plain form", false, [](CarrierScreen& s) { s.contactName = "JOS\xC9 \x80"; }, "",
         "The Billing Contact Person holds \"\x80\" (character code 128), which cannot go into a claim file"},
        {"a control character", false, [](CarrierScreen& s) { s.subLastName = "ACME\x07"; }, "",
         "The Submitter Last or Org Name holds character code 7"},
        {"a submitter ID of 20", false, [](CarrierScreen& s) { s.submitterId = "QMSUBMIT0123456789AB"; }, "",
         "The Submitter ID \"QMSUBMIT0123456789AB\" has 20 characters; the carrier table holds 16."},
        {"a submitter ID one over", false, [](CarrierScreen& s) { s.submitterId = "QMSUBMIT01234567X"; }, "",
         "The Submitter ID \"QMSUBMIT01234567X\" has 17 characters; the carrier table holds 16."},
        {"a contact of 40", false, [](CarrierScreen& s) { s.contactName = std::string(40, 'C'); }, "",
         "The Billing Contact Person \"" + std::string(40, 'C') + "\" has 40 characters; the carrier table holds 33."},
        {"an organisation of 36", false, [](CarrierScreen& s) { s.subLastName = std::string(36, 'O'); }, "",
         "The Submitter Last or Org Name \"" + std::string(36, 'O') + "\" has 36 characters"},
        {"a password of 12", false, [](CarrierScreen& s) { s.claimsPW = "PASSWORD1234"; }, "",
         "The Password \"PASSWORD1234\" has 12 characters; the carrier table holds 10."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared_.IsAltaPoint = c.altaPoint;
        // The old window is dropped after the mode is set, so the next `setup()` builds one under
        // this case's mode and with lists read anew.
        setup_.reset();
        // The separator is written for each case, so a value from the case before does not carry
        // over, and it goes in before the snapshot so that it does not count as a change.
        db::Database(data_).exec("UPDATE CARRIER SET ELEMENT = ? WHERE CAR_ABBR = 'MC'",
                                 {std::int64_t{c.elementCode}});
        const auto before = rowOf("MC");
        CarrierScreen s = load("MC");
        s.apPrefix = "Data";
        // A harmless edit that would be stored if the save went through. Should a check come after
        // the row is written, SUB_ID would differ from the snapshot and the case would fail.
        s.submitterId = "CHANGED";
        c.edit(s);
        // Assigning a fresh prompter clears the calls and replies of the case before while
        // `prompter_` stays the same object, the one the window was given. It happens after the
        // load, so the count below covers the save alone.
        dlg::ScriptedPrompter fresh;
        prompter_ = fresh;
        prompter_.reply(UserReply::OK);
        EXPECT_EQ(setup().SaveCarrierInfo(s, positionOf("MC")), SaveOutcome::Rejected);
        // The snapshot holds all columns, so a partial write shows up whichever column it reached.
        EXPECT_EQ(rowOf("MC"), before);
        ASSERT_EQ(prompter_.calls().size(), 1u);
        EXPECT_EQ(prompter_.calls()[0].title, c.title);
        // `rfind` with position 0 can match at the start only, so a result of 0 means the text
        // begins with the expected words.
        EXPECT_EQ(prompter_.calls()[0].text.rfind(c.textStart, 0), 0u) << prompter_.calls()[0].text;
        EXPECT_FALSE(settings().find("FormPath"));  // nothing written before the checks
        EXPECT_FALSE(settings().find("APMarkClaims"));
    }
}

// The name holds double quotes both before and after the edit, so reading and writing must each
// pass it as data and not as part of a statement.
TEST_F(CarrierSetupTest, ANameHoldingQuotesLoadsAndSaves) {
    CarrierScreen s = load("CU");
    s.carrierName = "Our \"Best\"";
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("CU")), SaveOutcome::Stored);
    EXPECT_EQ(text("CU", "CAR_NAME"), "Our \"Best\"");
    // A new window reads the name back from the table; the old one could have answered from its
    // own list.
    setup_.reset();
    EXPECT_EQ(load("CU").carrierName, "Our \"Best\"");
}

// A table of the older layout (no COMSET, WEB_ADDR, DATE1, DATE2 ...).
void makeOldCarrierTable(const stdfs::path& data) {
    // The present table is dropped first to free its name, then the old layout is created as
    // TEMPCAR and renamed to CARRIER. The result holds one row, Medicare; the other carriers are
    // gone.
    db::Database db(data);
    db.dropTable("CARRIER");
    common::tables::CreateTempCarrierTable(data);
    db.renameTable("TEMPCAR", "CARRIER");
    db.exec("INSERT INTO CARRIER (CAR_NAME, CAR_ABBR, CAR_PATH, SUB_ID) VALUES ('Medicare', 'MC', ?, 'OLD1')",
            {(data / "carriers/MC").string() + "/"});
}

// The old table is in place before the window exists, so the load is what meets the missing
// columns.
TEST_F(CarrierSetupTest, AnOldTableIsRebuiltWhenLoading) {
    makeOldCarrierTable(data_);
    CarrierScreen s = load("MC");
    // The helper renamed its TEMPCAR away, so a file of that name now was left by the rebuild.
    EXPECT_TRUE(fs::exists(data_ / "TEMPCAR.dbf"));
    EXPECT_EQ(s.submitterId, "OLD1");
    // The old layout had no DATE1; the rebuilt column is there but empty, and so the screen shows
    // no date, while SUB_ID has been carried over.
    EXPECT_EQ(s.date1, "");
    EXPECT_EQ(db::Database(data_).fields("CARRIER").size(), common::tables::CARRIER().fields.size());
}

// The table is swapped after the load, while the window is open, so the save is what meets the old
// layout. It must rebuild the table and then write the whole screen, not give up or write just the
// columns the old table had.
TEST_F(CarrierSetupTest, AnOldTableIsRebuiltWhenSavingAndTheSaveStartsAgain) {
    CarrierScreen s = load("MC");
    // From here the table has one row, while the window's list still has four entries with
    // Medicare at position 1. The save must therefore find its row by what identifies the carrier
    // and not by counting rows.
    makeOldCarrierTable(data_);
    s.submitterId = "NEW1";
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("MC")), SaveOutcome::Stored);
    EXPECT_TRUE(fs::exists(data_ / "TEMPCAR.dbf"));
    EXPECT_EQ(text("MC", "SUB_ID"), "NEW1");
    // The date was read from the table before the swap and lived on in the screen alone. Finding
    // it in the new column proves that the save ran again after the rebuild.
    EXPECT_EQ(text("MC", "DATE1"), "2007-05-23");
}

// Covers which members are taken and how they are named: those ending in the carrier's code are
// unpacked and lose that ending, so "FORM1.lns.MC" becomes "FORM1.lns", and the member ending in
// ".BS" stays in the archive.
TEST_F(CarrierSetupTest, ANewCarrierFolderGetsItsSupportFilesWithoutTheSuffix) {
    makeArchive(data_ / "Support.zip",
                {{"MCMATRIX.dbf.MC", "matrix"}, {"FORM1.lns.MC", "form"}, {"BSMATRIX.dbf.BS", "other"}},
                classicArchivePassword());
    // A site's own technician password does not lock the archive.
    auto troubleshooting = common::RegistryRoutines::at(store_, common::kTroubleshooting);
    ASSERT_TRUE(troubleshooting.SetRegistryValue("TechnicianPassword", std::string("s1te"), reg::ValueType::String));

    // What a save killed half-way through the unpacking left beside the folder.
    stdfs::create_directories(data_ / "carriers/.MCNEW.unpacking");
    // The leftover holds a cut-off "mat" where the archive has "matrix". If the save reused it,
    // the content check below would find the short text.
    testsupport::writeBytes(data_ / "carriers/.MCNEW.unpacking/MCMATRIX.dbf.MC", "mat");
    CarrierScreen s = load("MC");
    // Given without the closing slash on purpose: the row must end up with one, as the check of
    // CAR_PATH shows.
    s.carrierPath = (data_ / "carriers/MCNEW").string();
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("MC")), SaveOutcome::Stored);
    EXPECT_FALSE(stdfs::exists(data_ / "carriers/.MCNEW.unpacking"));
    EXPECT_EQ(testsupport::readBytes(data_ / "carriers/MCNEW/MCMATRIX.dbf"), "matrix");
    std::vector<std::string> names;
    for (const fs::Entry& e : fs::list(data_ / "carriers/MCNEW")) names.push_back(e.name);
    // The exact list also shows that no suffixed copy and no other carrier's file was left in the
    // folder.
    EXPECT_EQ(names, (std::vector<std::string>{"FORM1.lns", "MCMATRIX.dbf"}));
    EXPECT_EQ(testsupport::readBytes(data_ / "carriers/MCNEW/FORM1.lns"), "form");
    EXPECT_EQ(text("MC", "CAR_PATH"), (data_ / "carriers/MCNEW").string() + "/");
    EXPECT_EQ(prompter_.calls().size(), 0u);

    // An existing folder gets nothing.
    s.carrierPath = (data_ / "carriers/BS").string() + "/";
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("MC")), SaveOutcome::Stored);
    EXPECT_TRUE(fs::list(data_ / "carriers/BS").empty());
}

// A carrier the support archive holds nothing of (a custom carrier) moved to
// a new folder: the folder takes a copy of the carrier's own files from the
// folder it had, so its tables are there for the next run; with no files to
// copy the change is refused and the row keeps its folder.
TEST_F(CarrierSetupTest, ANewFolderOfACarrierWithNoSupportFilesTakesItsOwnFilesOrIsRefused) {
    // The archive is present and opens, but has nothing ending in ".CU". This sets the case apart
    // from a missing archive or a wrong password.
    makeArchive(data_ / "Support.zip", {{"MCMATRIX.dbf.MC", "matrix"}}, classicArchivePassword());
    const std::string before = text("CU", "CAR_PATH");
    CarrierScreen s = load("CU");

    // Nothing to copy: refused.
    s.carrierPath = (data_ / "carriers/CUMOVED").string() + "/";
    prompter_.reply(UserReply::Ignore);
    // `Aborted`, not `Rejected`: the values were in order, but the work on the folder could not be
    // completed and the user was told.
    EXPECT_EQ(setup().SaveCarrierInfo(s, positionOf("CU")), SaveOutcome::Aborted);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find("holds no files to copy"), std::string::npos) << prompter_.calls()[0].text;
    EXPECT_EQ(text("CU", "CAR_PATH"), before);
    // Neither the new folder nor its hidden working folder may stay, because a folder that exists
    // counts as set up and would get no files at the next save.
    EXPECT_FALSE(stdfs::exists(data_ / "carriers/CUMOVED"));
    EXPECT_FALSE(stdfs::exists(data_ / "carriers/.CUMOVED.unpacking"));

    // The carrier's own files are copied.
    testsupport::writeBytes(stdfs::path(before) / "CUMATRIX.dbf", "own matrix");
    testsupport::writeBytes(stdfs::path(before) / "CUCONDIT.dbf", "own rules");
    // Whatever the modes of the files copied, the copies are the program's
    // own files: owner-only.
    stdfs::permissions(stdfs::path(before) / "CUMATRIX.dbf", stdfs::perms(0666));
    stdfs::permissions(stdfs::path(before) / "CUCONDIT.dbf", stdfs::perms(0755));
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("CU")), SaveOutcome::Stored);
    // The count is still the one message of the refused save, so the second save asked nothing.
    EXPECT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(testsupport::readBytes(data_ / "carriers/CUMOVED/CUMATRIX.dbf"), "own matrix");
    EXPECT_EQ(testsupport::readBytes(data_ / "carriers/CUMOVED/CUCONDIT.dbf"), "own rules");
    // The mask leaves the permission bits for owner, group and others, which must be read and
    // write for the owner and nothing else.
    for (const char* copy : {"CUMATRIX.dbf", "CUCONDIT.dbf"})
        EXPECT_EQ(stdfs::status(data_ / "carriers/CUMOVED" / copy).permissions() & stdfs::perms::all,
                  stdfs::perms(0600))
            << copy;
    // The files are copied, not moved: the old folder keeps its own.
    EXPECT_EQ(testsupport::readBytes(stdfs::path(before) / "CUMATRIX.dbf"), "own matrix");
    EXPECT_EQ(text("CU", "CAR_PATH"), (data_ / "carriers/CUMOVED").string() + "/");
}

// A new folder whose files cannot be unpacked is not kept, and the row keeps
// its folder: the next save unpacks afresh.
TEST_F(CarrierSetupTest, AWrongArchivePasswordIsReportedAndTheFolderIsNotSaved) {
    // The member fits the carrier, so the password is the one thing that can stop the unpacking.
    makeArchive(data_ / "Support.zip", {{"FORM1.lns.MC", "form"}}, "not-the-password");
    CarrierScreen s = load("MC");
    const std::string before = text("MC", "CAR_PATH");
    s.carrierPath = (data_ / "carriers/MCNEW").string() + "/";
    // Two boxes are expected: first the report of the unpacking error, answered with OK, then the
    // one that ends the save. The replies are used in that order.
    prompter_.reply(UserReply::OK).reply(UserReply::Ignore);
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("MC")), SaveOutcome::Aborted);
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[0].title, "Error: 1");
    // The text names the folder and the carrier's code, so the user can see which unpacking
    // failed; what follows the line break is not checked.
    EXPECT_EQ(prompter_.calls()[0].text.rfind("Error 1 decompressing your carrier's support files into: " +
                                                  s.carrierPath + " (MC) \r\n",
                                              0),
              0u);
    EXPECT_NE(prompter_.calls()[1].text.find("free some space on the disk and save again"), std::string::npos)
        << prompter_.calls()[1].text;
    EXPECT_EQ(text("MC", "CAR_PATH"), before);
    // If the folder stayed, the next save would take it for an existing one and unpack nothing
    // into it.
    EXPECT_FALSE(stdfs::exists(data_ / "carriers/MCNEW"));
}

// Two saves of a new folder at once (two workstations): while the first
// holds the data folder's setup, the second makes nothing and is told, with
// Retry to save once the first has finished; no part of an unpacking stays.
TEST_F(CarrierSetupTest, ASecondSaveOfANewFolderAtOnceIsTold) {
    makeArchive(data_ / "Support.zip", {{"MCMATRIX.dbf.MC", "matrix"}}, classicArchivePassword());
    const std::string before = text("MC", "CAR_PATH");
    CarrierScreen s = load("MC");
    s.carrierPath = (data_ / "carriers/MCNEW").string() + "/";
    // The child process plays the other workstation. It takes the setup lock, reports 'h' if it
    // has it or 'x' if not, and then waits for a word from the parent; the lock is let go when
    // `hold` goes out of scope at the end of the lambda.
    testsupport::ForkedChild first([&](const testsupport::ForkedChild::Line& line) {
        const auto hold = batch::TakePracticeLock(data_, std::string(kSetupLockName));
        line.tell(hold.held() ? 'h' : 'x');
        line.hear();
    });
    // Waiting for the report removes the race: the save below starts when the lock is known to be
    // held, with no need for a delay.
    ASSERT_EQ(first.hear(), 'h');
    prompter_.reply(UserReply::Ignore);
    EXPECT_EQ(setup().SaveCarrierInfo(s, positionOf("MC")), SaveOutcome::Aborted);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find("is being set up by"), std::string::npos) << prompter_.calls()[0].text;
    EXPECT_EQ(text("MC", "CAR_PATH"), before);
    // Searching for the name anywhere in an entry catches the folder itself as well as
    // ".MCNEW.unpacking".
    for (const auto& entry : stdfs::directory_iterator(data_ / "carriers"))
        EXPECT_EQ(entry.path().filename().string().find("MCNEW"), std::string::npos) << entry.path();
    // The word lets the child finish, and `wait` makes sure it has ended and its lock is gone
    // before the same save is tried again.
    first.tell();
    first.wait();
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("MC")), SaveOutcome::Stored);
    EXPECT_EQ(testsupport::readBytes(data_ / "carriers/MCNEW/MCMATRIX.dbf"), "matrix");
}

// The same change saved on a full disk: nothing of the new folder stays and
// the row keeps its folder; once there is room the same save completes.
// The form folder saved on a full disk of the settings: the save stops in
// the error box, naming the settings file and why, not "Stored".
TEST_F(CarrierSetupTest, AFormFolderTheSettingsCannotTakeIsTold) {
    const stdfs::path disk = tmp_ / "settings";
    stdfs::create_directories(disk);
    testsupport::SmallDisk small(disk, "64k");
    // Mounting needs rights that not every machine gives; without the small disk there is nothing
    // to test, so the test is skipped, not failed.
    if (!small.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    reg::Store store(disk / "registry");
    // The keys are made while there is still room, so the save is the first write to run out of
    // space.
    common::EnsureSettingsKeys(store);
    CarrierSetup window(shared_, store, prompter_, {"/dev/ttyS0"}, tmp_ / "home");
    window.loadLists();
    // The position is searched by hand because `positionOf` would build the fixture's own window
    // and answer from that one.
    int position = -1;
    for (std::size_t i = 0; i < window.carriers().size(); ++i)
        if (window.carriers()[i].abbr == "CU") position = static_cast<int>(i);
    ASSERT_GE(position, 0);
    CarrierScreen s = window.LoadCarrierInfo(position);
    // A folder that differs from the one shown gives the save a setting it has to write.
    s.formPath = (tmp_ / "forms elsewhere").string();
    {
        std::FILE* out = std::fopen((disk / "filler").c_str(), "wb");
        const std::string block(4096, 'f');
        // Writes blocks of 4096 bytes until one no longer fits. The flush after each block sends
        // it to the disk at once, so the loop sees the failure itself and the disk is full when it
        // ends.
        while (out && std::fwrite(block.data(), 1, block.size(), out) == block.size() && std::fflush(out) == 0) {}
        if (out) std::fclose(out);
    }
    prompter_.reply(UserReply::Abort);
    // The settings are part of the save, so failing to store one must not be reported as `Stored`.
    EXPECT_EQ(window.SaveCarrierInfo(s, position), SaveOutcome::Aborted);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find((disk / "registry").string()), std::string::npos)
        << prompter_.calls()[0].text;
    EXPECT_NE(prompter_.calls()[0].text.find("No space left on device"), std::string::npos)
        << prompter_.calls()[0].text;
}

// The new folder is on a small disk, the archive and tables are not, so lack of room can hit the
// unpacking alone. The files must appear all together or not at all.
TEST_F(CarrierSetupTest, ANewFolderOnAFullDiskIsWholeOrNotThere) {
    const stdfs::path disk = tmp_ / "disk";
    stdfs::create_directories(disk);
    testsupport::SmallDisk small(disk, "300k");
    if (!small.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    makeArchive(data_ / "Support.zip",
                {{"MCMATRIX.dbf.MC", std::string(60000, 'm')},
                 {"MCVALID.dbf.MC", std::string(60000, 'v')},
                 {"MCCONDIT.dbf.MC", std::string(60000, 'c')},
                 {"FORM1.lns.MC", std::string(60000, 'f')}},
                classicArchivePassword());
    // The disk has 300 x 1024 = 307,200 bytes. The filler leaves about 157,000, enough for two of
    // the four files of 60,000 bytes but not for the third, so the unpacking stops half-way. Keep
    // these sizes in proportion if one is changed.
    testsupport::writeBytes(disk / "filler", std::string(150000, 'x'));
    CarrierScreen s = load("MC");
    const std::string before = text("MC", "CAR_PATH");
    s.carrierPath = (disk / "MCNEW").string();
    // The unpacking error is answered with OK, the box that follows with Abort.
    prompter_.reply(UserReply::OK).reply(UserReply::Abort);
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("MC")), SaveOutcome::Aborted);
    EXPECT_EQ(text("MC", "CAR_PATH"), before);
    EXPECT_FALSE(stdfs::exists(disk / "MCNEW"));
    // The working folder must go too, or the files unpacked so far would keep taking up the space
    // the user is asked to free.
    EXPECT_FALSE(stdfs::exists(disk / ".MCNEW.unpacking"));
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_NE(prompter_.calls()[1].text.find("free some space"), std::string::npos) << prompter_.calls()[1].text;

    // Without the filler the four files need 240,000 bytes and fit, so the unchanged screen can be
    // saved again.
    stdfs::remove(disk / "filler");
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("MC")), SaveOutcome::Stored);
    EXPECT_EQ(text("MC", "CAR_PATH"), (disk / "MCNEW").string() + "/");
    // Four entries mean that the archive's files for this carrier arrived complete and nothing
    // else was left beside them.
    EXPECT_EQ(fs::list(disk / "MCNEW").size(), 4u);
}

// Three tables show the order in which sources count. RCVIDS is already in the chosen folder and
// stays; ANSIFORM comes from the previous folder although the archive has one too; ANSIICMD is
// found in the archive alone and is unpacked. Each source has its own text, so the content tells
// where a file came from.
TEST_F(CarrierSetupTest, AltaPointModeBringsTheTablesAndStoresTheSettings) {
    // Set before the first `setup()` call, so the window is built and the carrier loaded in this
    // mode.
    shared_.IsAltaPoint = true;
    const stdfs::path alta = tmp_ / "alta", previous = tmp_ / "previous";
    stdfs::create_directories(alta);
    stdfs::create_directories(previous);
    testsupport::writeBytes(alta / "Data11.dbf", "");
    testsupport::writeBytes(alta / "RCVIDS.dbf", "kept");
    testsupport::writeBytes(previous / "ANSIFORM.dbf", "copied");
    makeArchive(data_ / "Support.zip", {{"ANSIFORM.dbf.ap", "unpacked"}, {"ANSIICMD.dbf.ap", "icmd"}, {"RCVIDS.dbf.ap", "x"}},
                classicArchivePassword());
    // The stored FormPath is the folder the tables are copied from once another is chosen, so it
    // must be in the settings before the load.
    ASSERT_TRUE(settings().SetRegistryValue("FormPath", previous.string(), reg::ValueType::String));

    CarrierScreen s = load("MC");
    EXPECT_EQ(s.formPath, previous.string());
    // Neither value has been stored yet: "Data" and 2 are the defaults shown.
    EXPECT_EQ(s.apPrefix, "Data");
    EXPECT_EQ(s.markClaims, 2);
    s.formPath = alta.string();
    s.markClaims = 1;
    ASSERT_EQ(setup().SaveCarrierInfo(s, positionOf("MC")), SaveOutcome::Stored);
    EXPECT_EQ(testsupport::readBytes(alta / "ANSIFORM.dbf"), "copied");
    EXPECT_EQ(testsupport::readBytes(alta / "ANSIICMD.dbf"), "icmd");
    EXPECT_EQ(testsupport::readBytes(alta / "RCVIDS.dbf"), "kept");
    // Members for this mode end in ".ap", and that ending is dropped as a carrier's code is.
    EXPECT_FALSE(fs::exists(alta / "ANSIICMD.dbf.ap"));
    EXPECT_EQ(settings().getText("FormPath"), alta.string());
    EXPECT_EQ(settings().getText("APDataPrefix"), "Data");
    EXPECT_EQ(settings().getNumber("APMarkClaims"), 1);
    // The new folder must reach the shared values as well as the settings, so code reading it
    // there sees the change without a restart.
    EXPECT_EQ(shared_.APDataFolder, alta.string());

    // 0, 1 and 2 are shown as stored; 5 is out of range and shows 2, the same as when nothing is
    // stored.
    for (auto [stored, shown] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {5, 2}}) {
        ASSERT_TRUE(settings().SetRegistryValue("APMarkClaims", std::int32_t{stored}, reg::ValueType::DWord));
        EXPECT_EQ(load("MC").markClaims, shown) << stored;
    }
}

// These rules are free functions that need neither tables nor settings, so the fixture is not
// used.
TEST(CarrierSetupRules, MethodLabelsAndInputFileParts) {
    EXPECT_EQ(labelsForMethod("WEB").phoneCaption, "WEB Address:");
    EXPECT_EQ(labelsForMethod("WEB").scriptVisible, false);
    // The method is matched exactly: lower-case "web" and "WEB " with a closing blank both get the
    // labels of a dial-up method.
    EXPECT_EQ(labelsForMethod("web").phoneCaption, "BBS Phone #");
    EXPECT_EQ(labelsForMethod("WEB ").loginCaption, "BBS Login ID:");
    // An empty result is a third answer beside true and false: this method does not say whether
    // the script is shown, so a caller must not read it as false.
    EXPECT_EQ(labelsForMethod("Brellin Secure FTP").scriptVisible, std::nullopt);
    EXPECT_FALSE(labelsForMethod("Brellin Secure FTP").emulationEnabled);
    // The split is at the first dot, so later dots stay in the extension. Cutting it to the width
    // of the column is left to the save.
    EXPECT_EQ(splitInputFile("A.B.C")->extension, "B.C");
    // Empty text is accepted and gives an empty name, whereas text without a dot gives no result
    // at all. The second is what a save refuses, as the "MCELEX" case above shows, so the two must
    // stay distinct.
    EXPECT_EQ(splitInputFile("")->name, "");
    EXPECT_FALSE(splitInputFile("NODOT"));
}

}  // namespace
}  // namespace qm::carriers::testing
