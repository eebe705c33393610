// The setup wizard's logic on real tables in temporary folders: the rows of
// an earlier installation, the available list, moves and sorting, and the
// installation run end to end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "common/default_settings.h"
#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "common/tables/carrier_table.h"
#include "common/tables/history_tables.h"
#include "common/technician_login.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "carriers/carrier_install_master.h"
#include "setup/earlier_carriers.h"
#include "setup/install_run.h"
#include "setup/migration_reminder.h"
#include "setup/wizard_carrier_row.h"
#include "support/fixture_tables.h"
#include "support/forked_child.h"
#include "support/support_archive.h"
#include "support/temp_folder.h"
#include "demo_archive.h"
#include "small_disk.h"

namespace qm::setup {
namespace {

namespace stdfs = std::filesystem;
using testsupport::TempFolder;

const stdfs::path kFixtures = stdfs::path(QM_FIXTURES_DIR) / "setup";

std::optional<std::string> opt(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

TEST(EarlierCarrierRules, Emulation) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {nullptr, "4"}, {"3", "3"}, {"0", "0"}, {"VT100", "4"}, {"VT52", "3"}, {"NONE", "0"},
        {"TTY", "1"},   {"ANSI", "2"}, {"vt100", "2"}, {"12", "2"}, {"", "2"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(earlierEmulation(opt(in)), out) << (in ? in : "(null)");
}

TEST(EarlierCarrierRules, CarrierFolder) {
    struct Case {
        const char* defaultPath;
        const char* carPath;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"C:\\OLDPROG\\BX\\", "C:\\OA\\OWN", "/d/Claims/BX"},
        {"C:\\OLDPROG\\BX\\\\\\", nullptr, "/d/Claims/BX"},
        {"BX", nullptr, "/d/Claims/BX"},
        {"\\\\", nullptr, "/d/Claims/"},
        {"", "C:\\OA\\OWN\\", "/d/Claims/OWN"},
        {nullptr, "C:\\OA\\OWN", "/d/Claims/OWN"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(earlierCarrierFolder("/d/Claims", opt(c.defaultPath), opt(c.carPath)), c.expected);
}

TEST(EarlierCarrierRules, SeparatorsAndUnwrap) {
    EXPECT_EQ(earlierSeparator(opt("42"), opt("124")), "42");
    EXPECT_EQ(earlierSeparator(opt(""), opt("124")), "124");
    EXPECT_EQ(earlierSeparator(std::nullopt, std::nullopt), "");
    EXPECT_EQ(earlierUnwrap(opt("-1"), opt("0")), "-1");
    EXPECT_EQ(earlierUnwrap(opt("0"), opt("-1")), "1");
    EXPECT_EQ(earlierUnwrap(opt("x"), std::nullopt), "1");
    EXPECT_EQ(earlierUnwrap(std::nullopt, opt("0")), "0");
    EXPECT_EQ(earlierUnwrap(std::nullopt, std::nullopt), "");
}

// A data folder with MCARRIER and an earlier installation beside it.
class SetupFolders : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(data_);
        testsupport::makeTablesFromFolder(kFixtures / "data", data_);
    }
    void earlier(const char* fixture) {
        stdfs::create_directories(earlier_);
        testsupport::makeTablesFromFolder(kFixtures / fixture, earlier_);
    }
    std::map<std::string, WizardCarrierRow> byAbbr(const std::vector<WizardCarrierRow>& rows) {
        std::map<std::string, WizardCarrierRow> map;
        for (const auto& row : rows) map[row.abbr()] = row;
        return map;
    }

    TempFolder tmp_;
    stdfs::path data_ = tmp_.path() / "data";
    stdfs::path earlier_ = tmp_.path() / "OA";
};

TEST_F(SetupFolders, UpgradeFillsChosenRowsFromTheEarlierTable) {
    earlier("earlier");
    ASSERT_TRUE(prepareTempCarrierTable(data_, true, earlier_.string()));
    db::Database db(data_);
    std::vector<WizardCarrierRow> chosen = FillCarriersList(db, data_.string());
    auto rows = byAbbr(chosen);
    ASSERT_EQ(chosen.size(), 3u);  // AB, BX once (though listed twice in the master list), QQ; ZZ, TM and the blank left out
    const std::string slash = fs::EndingSlash(data_.string());

    const WizardCarrierRow& ab = rows["AB"];
    EXPECT_EQ(ab.text, "Old Acorn");
    EXPECT_EQ(ab[kCarPath], slash + "ABPAYER");  // the master's folder name wins
    EXPECT_EQ(ab[kSubId], "SUB100");
    EXPECT_EQ(ab[kEmulation], "3");               // "VT52"
    EXPECT_EQ(ab[kUnwrap], "-1");
    EXPECT_EQ(ab[kElement], "42");                // master separators win
    EXPECT_EQ(ab[kModem], "Hayes");
    EXPECT_EQ(ab[kBbsPhone], "1-614-555-0300");

    const WizardCarrierRow& qq = rows["QQ"];     // not in the master list
    EXPECT_EQ(qq[kCarPath], slash + "QQPAY");
    EXPECT_EQ(qq[kEmulation], "2");               // "vt100"
    EXPECT_EQ(qq[kSegment], "64");
    EXPECT_EQ(qq[kUnwrap], "0");
    EXPECT_EQ(rows["BX"][kEmulation], "0");       // "NONE"
    for (const auto& row : chosen) {
        EXPECT_EQ(row[2], "");
        EXPECT_EQ(row[kAutoAvail], "");
    }
}

TEST_F(SetupFolders, OlderTableWithoutOptionalColumnsIsAccepted) {
    earlier("earlier_short");
    ASSERT_TRUE(prepareTempCarrierTable(data_, true, earlier_.string()));
    db::Database db(data_);
    auto rows = byAbbr(FillCarriersList(db, data_.string()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows["AB"][kEmulation], "2");
    EXPECT_EQ(rows["AB"][kBbsPhone], "");
    EXPECT_EQ(rows["AB"][kElement], "42");
    EXPECT_EQ(rows["QQ"][kElement], "");
    EXPECT_EQ(rows["QQ"][kCarPath], fs::EndingSlash(data_.string()) + "QQPAY");
}

TEST_F(SetupFolders, TempTableLife) {
    // Upgrade without an earlier carrier table: nothing happens.
    EXPECT_FALSE(prepareTempCarrierTable(data_, true, (tmp_.path() / "nowhere").string()));
    EXPECT_FALSE(fs::exists(data_ / kTempCarrierFile));
    // New installation: the empty table in the older layout; an existing one is kept.
    EXPECT_TRUE(prepareTempCarrierTable(data_, false, ""));
    db::Database db(data_);
    EXPECT_EQ(db.fields("TEMPCAR").size(), 33u);
    EXPECT_TRUE(FillCarriersList(db, data_.string()).empty());
    EXPECT_TRUE(prepareTempCarrierTable(data_, false, ""));
    // A table lacking a required column cannot be filled from.
    db.dropTable("TEMPCAR");
    db.createTable("TEMPCAR", {{"CAR_ABBR", dbf::FieldType::Character, 2, 0}});
    db.exec("INSERT INTO TEMPCAR (CAR_ABBR) VALUES (?)", {std::string("AB")});
    EXPECT_THROW(FillCarriersList(db, data_.string()), db::DbError);
}

TEST_F(SetupFolders, AvailableListNewInstallation) {
    ASSERT_TRUE(prepareTempCarrierTable(data_, false, ""));
    db::Database db(data_);
    std::vector<WizardCarrierRow> chosen;
    std::vector<WizardCarrierRow> available = FillMCarrierListbox(db, false, chosen);
    std::vector<std::string> order;
    for (const auto& row : available) order.push_back(row.abbr() + ":" + row.text);
    const std::vector<std::string> expected = {"AV:Availity",  "BX:Birch Exchange", "CD:Cedar Dental",
                                               "NU:Nullwood",  "TM:Tri Mutual",     "AB:Acorn Benefit",
                                               "PN:Medicare PA NJ", "BX:Birch Exchange West"};
    EXPECT_EQ(order, expected);
    auto rows = byAbbr(available);
    EXPECT_EQ(rows["NU"][kTestProd], "TEST");   // null TEST_PROD
    EXPECT_EQ(rows["NU"][kCarFullName], "");
    EXPECT_EQ(rows["NU"][kProtocol], "");
    EXPECT_EQ(rows["AB"][kBlock], "80");

    // Chosen carriers are not offered again.
    moveRows(available, chosen, {0, 2});
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].abbr(), "AV");
    EXPECT_EQ(chosen[1].abbr(), "CD");
    available = FillMCarrierListbox(db, false, chosen);
    EXPECT_EQ(available.size(), 6u);
    for (const auto& row : available) EXPECT_NE(row.abbr(), "AV");
}

TEST_F(SetupFolders, AvailableListOnUpgradeAndRefresh) {
    earlier("earlier");
    ASSERT_TRUE(prepareTempCarrierTable(data_, true, earlier_.string()));
    db::Database db(data_);
    std::vector<WizardCarrierRow> chosen = FillCarriersList(db, data_.string());
    for (auto& row : chosen)
        if (row.abbr() == "AB") row[kProtocol] = "", row[kAutoSend] = "N";
    std::vector<WizardCarrierRow> available = FillMCarrierListbox(db, true, chosen);
    for (const auto& row : available) {
        EXPECT_NE(row.abbr(), "AB");
        EXPECT_NE(row.abbr(), "TM");  // in TEMPCAR though not chosen: offered in neither list
    }
    auto rows = byAbbr(chosen);
    EXPECT_EQ(rows["AB"][kProtocol], "3");     // empty: taken from the master
    EXPECT_EQ(rows["AB"][kAutoSend], "N");     // kept
    EXPECT_EQ(rows["AB"][kBbsIdIsSubId], "Y"); // replaced
    EXPECT_EQ(rows["AB"][kUnwrap], "-1");
    EXPECT_EQ(rows["QQ"][kBbsIdIsSubId], "");  // no master row
}

TEST(WizardLists, MovesKeepOrderAndSortingSharesTheLastKey) {
    std::vector<WizardCarrierRow> from(8), to(1);
    for (int i = 0; i < 8; ++i) from[i].text = "R" + std::to_string(i + 1), from[i][kAutoAvail] = "x";
    moveRows(from, to, {});
    EXPECT_EQ(from.size(), 8u);
    moveRows(from, to, {1, 4, 6});
    ASSERT_EQ(to.size(), 4u);
    EXPECT_EQ(to[1].text, "R2");
    EXPECT_EQ(to[2].text, "R5");
    EXPECT_EQ(to[3].text, "R7");
    EXPECT_EQ(to[3][kAutoAvail], "");
    EXPECT_EQ(from.size(), 5u);

    ListSort available, chosenSort;
    int last = 0;
    headerClicked(available, last, 9);  // "Contractor Name"
    EXPECT_TRUE(available.descending);
    EXPECT_EQ(available.column, 8);
    EXPECT_EQ(last, 8);
    headerClicked(chosenSort, last, 2);  // "Submitter ID": sort column 0 differs from 8
    EXPECT_FALSE(chosenSort.descending);
    EXPECT_EQ(chosenSort.column, 1);
    headerClicked(chosenSort, last, 4);
    EXPECT_TRUE(chosenSort.descending);

    std::vector<WizardCarrierRow> rows(3);
    rows[0].text = "beta", rows[1].text = "Alpha", rows[2].text = "gamma";
    sortRows(rows, ListSort{0, true, true});
    EXPECT_EQ(rows[0].text, "gamma");
    EXPECT_EQ(rows[2].text, "Alpha");
}

// ---- The installation run ------------------------------------------------

class RecordingPorts : public InstallPorts {
public:
    void progress(int value) override { values.push_back(value); }
    void addToPracticeMenu() override { menu = true; }
    void openCarrierSetup() override { carrierSetup = true; }
    std::vector<int> values;
    bool menu = false;
    bool carrierSetup = false;
};

class InstallRunTest : public SetupFolders {
protected:
    void SetUp() override {
        SetupFolders::SetUp();
        shared_.DataFolder = data_.string();
        forms_ = tmp_.path() / "forms";
        stdfs::create_directories(forms_);
    }
    void archive(const std::vector<std::pair<std::string, std::string>>& members) {
        ASSERT_TRUE(testsupport::makeSupportArchive(data_, common::supportArchivePassword(store_), members));
    }
    InstallChoices choices(bool upgrade, const std::vector<std::string>& abbrs) {
        InstallChoices c;
        c.upgrade = upgrade;
        c.formPath = forms_.string();
        if (upgrade) c.existingFolder = earlier_.string();
        c.openCarrierScreen = false;
        db::Database db(data_);
        std::vector<WizardCarrierRow> none;
        prepareTempCarrierTable(data_, upgrade, c.existingFolder);
        std::vector<WizardCarrierRow> available = FillMCarrierListbox(db, false, none);
        for (const std::string& abbr : abbrs)
            for (std::size_t i = 0; i < available.size(); ++i)
                if (available[i].abbr() == abbr) {
                    c.chosen.push_back(available[i]);
                    break;
                }
        return c;
    }
    db::RowSet carriers() {
        db::Database db(data_);
        return db.queryAll("SELECT * FROM CARRIER");
    }
    std::string messages() {
        std::string all;
        for (const auto& call : prompter_.calls()) all += "[" + call.title + "]" + call.text + "\n";
        return all;
    }

    reg::Store store_{tmp_.path() / "registry"};
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    RecordingPorts ports_;
    stdfs::path forms_;
};

// A form that cannot be copied (here its folder cannot be made: a file has
// its name) is told, by name and why; the carriers are installed.
TEST_F(InstallRunTest, AFormNotCopiedIsToldByNameAndWhy) {
    archive({{"ABVALID.dbf.AB", "valid"}, {"ABFORM.lns.AB", "form"}});
    InstallChoices c = choices(false, {"AB"});
    testsupport::writeBytes(tmp_.path() / "notafolder", "x");
    c.formPath = (tmp_.path() / "notafolder" / "forms").string();
    prompter_.reply(dlg::UserReply::OK);
    prompter_.reply(dlg::UserReply::OK);
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    const std::string said = messages();
    EXPECT_NE(said.find("were not copied to its forms folder"), std::string::npos) << said;
    EXPECT_NE(said.find("ABFORM.lns: "), std::string::npos) << said;
    EXPECT_NE(said.find("Not a directory"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(data_ / "ABPAYER" / "ABVALID.dbf"));
}

// A file of the data folder's own that cannot be put in place stops the run
// in the error box, naming it; the installation does not end "Finished".
TEST_F(InstallRunTest, AnApplicationFileNotPutInPlaceIsTold) {
    archive({{"ABVALID.dbf.AB", "valid"}, {"Extra.txt.app", "x"}});
    InstallChoices c = choices(false, {"AB"});
    // Neither its name nor, beside a file of that name, its own.
    stdfs::create_directories(data_ / "Extra.txt" / "in the way");
    stdfs::create_directories(data_ / "Extra.txt.app" / "in the way");
    prompter_.reply(dlg::UserReply::Abort);
    EXPECT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Aborted) << messages();
    const std::string said = messages();
    EXPECT_NE(said.find("Extra.txt"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));
}

// The settings file on a full disk: the setup stops in the error box,
// naming the file and why, and does not end "Finished" without its
// settings; once there is room the same Finish installs them.
TEST_F(InstallRunTest, SettingsThatCannotBeWrittenAreTold) {
    archive({{"ABVALID.dbf.AB", "valid"}, {"Extra.txt.app", "x"}});
    InstallChoices c = choices(false, {"AB"});
    const stdfs::path small = tmp_.path() / "settings";
    stdfs::create_directories(small);
    testsupport::SmallDisk disk(small, "64k");
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    reg::Store store(small / "registry");
    // The disk fills up once the carriers are unpacked, before the settings.
    struct FillingPorts : RecordingPorts {
        stdfs::path filler;
        void progress(int value) override {
            if (value == 25) {
                std::FILE* out = std::fopen(filler.c_str(), "wb");
                const std::string block(4096, 'f');
                while (out && std::fwrite(block.data(), 1, block.size(), out) == block.size() && std::fflush(out) == 0) {}
                if (out) std::fclose(out);
            }
        }
    } filling;
    filling.filler = small / "filler";
    prompter_.reply(dlg::UserReply::Abort);
    EXPECT_EQ(runInstallation(store, shared_, prompter_, filling, c), InstallEnd::Aborted) << messages();
    const std::string said = messages();
    EXPECT_NE(said.find((small / "registry").string()), std::string::npos) << said;
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));

    stdfs::remove(filling.filler);
    c = choices(false, {"AB"});
    ASSERT_EQ(runInstallation(store, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    EXPECT_EQ(common::RegistryRoutines::at(store, common::kApplicationSettings).getText("FormPath", ""),
              forms_.string());
    EXPECT_TRUE(fs::exists(data_ / "Carrier.dbf"));
}

// The data folder's own files unpacked on a full disk: the setup stops in
// the error box, naming the member and why, and leaves no carrier table.
TEST_F(InstallRunTest, ApplicationFilesThatDoNotFitStopTheSetup) {
    testsupport::SmallDisk disk(data_, "1m");
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    testsupport::makeTablesFromFolder(kFixtures / "data", data_);
    archive({{"ABVALID.dbf.AB", "valid"}, {"BIGTABLE.dbf.app", std::string(3 << 20, 'b')}});
    InstallChoices c = choices(false, {"AB"});
    prompter_.reply(dlg::UserReply::Abort);
    EXPECT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Aborted) << messages();
    const std::string said = messages();
    EXPECT_NE(said.find("BIGTABLE.dbf.app"), std::string::npos) << said;
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));
    EXPECT_FALSE(fs::exists(data_ / "BIGTABLE.dbf"));
}

TEST_F(InstallRunTest, NewInstallationWithTwoCarriers) {
    archive({{"ABVALID.dbf.AB", "valid"}, {"ABFORM.lns.AB", "form"}, {"Extra.txt.app", "x"},
             {"KEEP.APP", "k"}, {"TMFILE.TC", "t"}});
    InstallChoices c = choices(false, {"AB", "CD"});
    c.chosen[0][kSubId] = "SUB1";
    c.openCarrierScreen = true;
    prompter_.reply(dlg::UserReply::OK);  // CD has no members: message D
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    ASSERT_EQ(prompter_.calls().size(), 1u) << messages();
    EXPECT_EQ(prompter_.calls()[0].title, "Error: 11");
    EXPECT_NE(prompter_.calls()[0].text.find("Error 11 decompressing your support files for Cedar Dental\r\n"
                                             "There are no support files available"),
              std::string::npos);
    EXPECT_NE(prompter_.calls()[0].text.find("for more information.\r\nNo file"), std::string::npos) << messages();

    db::RowSet rows = carriers();
    ASSERT_EQ(rows.rows.size(), 3u);
    const std::string slash = fs::EndingSlash(data_.string());
    EXPECT_EQ(std::get<std::string>(rows.at(0, "CAR_ABBR")), "AB");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "SUB_ID")), "SUB1");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "CAR_PATH")), slash + "ABPAYER");
    EXPECT_EQ(std::get<std::int64_t>(rows.at(0, "UNWRAP")), 1);  // only "-1" from the refresh gives -1
    EXPECT_EQ(std::get<std::string>(rows.at(0, "BBSPHONE")), "1-614-555-0300");
    EXPECT_EQ(std::get<std::string>(rows.at(1, "WEB_ADDR")), "https://cedar.example/upload");
    EXPECT_EQ(std::get<std::string>(rows.at(1, "MODEM_NAME")), "WEB");
    EXPECT_EQ(std::get<std::int64_t>(rows.at(1, "SEGMENT")), 126);
    EXPECT_EQ(std::get<std::int64_t>(rows.at(1, "ELEMENT")), 42);
    EXPECT_EQ(std::get<std::string>(rows.at(2, "CAR_ABBR")), "ZZ");
    EXPECT_EQ(std::get<std::string>(rows.at(2, "CAR_PATH")), slash + "Mixed");

    EXPECT_TRUE(fs::exists(data_ / "HISTORY.dbf"));
    EXPECT_TRUE(fs::isFolder(data_ / "Mixed"));
    EXPECT_TRUE(fs::isFolder(data_ / "ClaimFiles"));
    EXPECT_TRUE(fs::exists(data_ / "ABPAYER" / "ABVALID.dbf"));
    EXPECT_FALSE(fs::exists(data_ / "ABPAYER" / "ABVALID.dbf.AB"));
    EXPECT_TRUE(fs::exists(forms_ / "ABFORM.lns"));
    EXPECT_TRUE(fs::isFolder(data_ / "CDPAYER"));
    EXPECT_TRUE(fs::exists(data_ / "Extra.txt"));
    EXPECT_TRUE(fs::exists(data_ / "KEEP.APP"));
    EXPECT_TRUE(fs::exists(data_ / "Summary1.rpt"));
    EXPECT_FALSE(fs::exists(data_ / kTempCarrierFile));
    EXPECT_TRUE(ports_.carrierSetup);
    EXPECT_FALSE(ports_.menu);

    auto app = common::RegistryRoutines::at(store_, common::kApplicationSettings);
    EXPECT_EQ(app.getNumber("BATCHID", -1), 0);
    EXPECT_EQ(app.getText("FormPath", "?"), forms_.string());
    EXPECT_EQ(common::RegistryRoutines::at(store_, common::kTransmission).getNumber("Retries", 0), 3);
    EXPECT_EQ(ports_.values, (std::vector<int>{1, 5, 15, 20, 25, 27, 29, 31, 33, 35, 95, 99}));
}

TEST_F(InstallRunTest, UpgradeCarriesHistoryAndOldCarrierFiles) {
    earlier("earlier");
    stdfs::create_directories(earlier_ / "QQPAY");
    fs::writeFile(earlier_ / "QQPAY" / "QQRULES.dbf", "r");
    stdfs::permissions(earlier_ / "QQPAY" / "QQRULES.dbf", stdfs::perms(0666));
    fs::writeFile(earlier_ / "QQPAY" / "QQNOTES.txt", "n");
    stdfs::create_directories(earlier_ / "PNMED");
    // The earlier history has BATCH but not the later columns; the data
    // folder's own history has a row of its own.
    {
        dbf::Table old = dbf::Table::create(earlier_ / "HISTORY.dbf", {{"CHARTNO", dbf::FieldType::Character, 17, 0},
                                                                        {"BATCH", dbf::FieldType::Character, 6, 0}});
        old.append({std::string("OLD1"), std::string("77")});
    }
    common::tables::CreateHistoryTable(data_);
    db::Database(data_).exec("INSERT INTO HISTORY (CHARTNO) VALUES ('NEW1')");
    common::RegistryRoutines::at(store_, common::kApplicationSettings).CreateKey();
    archive({{"ABVALID.dbf.AB", "valid"}, {"Extra.txt.app", "x"}});

    InstallChoices c = choices(true, {"PN"});
    {
        db::Database db(data_);
        for (auto& row : FillCarriersList(db, data_.string()))
            if (row.abbr() == "QQ") c.chosen.push_back(row);
    }
    prompter_.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    ASSERT_EQ(prompter_.calls().size(), 3u) << messages();
    EXPECT_NE(prompter_.calls()[0].text.find("This Carrier is no longer supported"), std::string::npos);
    EXPECT_NE(prompter_.calls()[1].text.find("We found a carrier listed in your carrier file (Custom)"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(data_ / "QQPAY" / "QQRULES.dbf"));
    // A copy is the program's own file: owner-only, whatever the earlier mode.
    EXPECT_EQ(stdfs::status(data_ / "QQPAY" / "QQRULES.dbf").permissions() & stdfs::perms::all, stdfs::perms(0600));
    EXPECT_TRUE(fs::exists(data_ / "QQPAY" / "QQNOTES.txt"));
    EXPECT_FALSE(fs::exists(earlier_ / "HISTORY.dbf"));  // moved

    // The earlier rows with every column of today's history; the next
    // append of the history fills the later columns.
    db::Database db(data_);
    db.exec("INSERT INTO HISTORY (CHARTNO, MINIT) VALUES ('NEXT', 'Q')");
    const db::RowSet history = db.queryAll("SELECT CHARTNO, BATCH FROM HISTORY ORDER BY CHARTNO");
    ASSERT_EQ(history.rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(history.at(0, "CHARTNO")), "NEXT");
    EXPECT_EQ(std::get<std::string>(history.at(1, "CHARTNO")), "OLD1");
    EXPECT_EQ(std::get<std::string>(history.at(1, "BATCH")), "77");
    // The data folder's own history stays beside it under a dated name.
    std::vector<fs::Entry> kept = fs::list(data_, "HISTORY-*.dbf");
    ASSERT_EQ(kept.size(), 1u);
    // The run's last message names it.
    EXPECT_NE(prompter_.calls()[2].text.find("kept beside it as " + kept[0].path.string() + "."), std::string::npos)
        << messages();
    dbf::Table own = dbf::Table::open(kept[0].path, dbf::Table::Mode::ReadOnly);
    EXPECT_EQ(own.get(0, 0), dbf::Value(std::string("NEW1")));

    auto app = common::RegistryRoutines::at(store_, common::kApplicationSettings);
    EXPECT_EQ(app.getNumber("BATCHID", -1), 2000);
    EXPECT_EQ(app.getText("OldProgPath", ""), earlier_.string());
    EXPECT_EQ(carriers().rows.size(), 3u);
}

// An earlier carrier whose folder name is ".", ".." or nothing would put its
// files on the data folder or above it: refused before anything is written.
TEST_F(InstallRunTest, AnEarlierCarrierFolderOutsideItsPlaceIsRefused) {
    fs::writeFile(data_ / "Carrier.dbf", "live carriers");
    for (const char* path : {"/old/.", "/old/..", "", "/old/../"}) {
        InstallChoices c = choices(false, {"AB"});
        c.chosen[0][kCarPath] = path;
        prompter_.reply(dlg::UserReply::OK);
        EXPECT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Refused) << path;
        const std::string& told = prompter_.calls().back().text;
        EXPECT_NE(told.find("is not a folder of its own below the data folder"), std::string::npos) << told;
        // Not sent to the carrier pages, which have no folder box.
        EXPECT_EQ(told.find("carrier pages"), std::string::npos) << told;
        EXPECT_NE(told.find("Press Back to the list of carriers, move that carrier out of the carriers to install"),
                  std::string::npos)
            << told;
        EXPECT_EQ(*fs::readFile(data_ / "Carrier.dbf"), "live carriers") << path;
    }
}

// The archive as the demo ships it holds the application's support tables:
// Finish unpacks them and the carriers' files without a message.
TEST_F(InstallRunTest, TheDemoArchiveInstallsWithoutAMessage) {
    ASSERT_TRUE(testsupport::makeSupportArchive(data_, common::supportArchivePassword(store_),
                                                testsupport::supportArchiveMembers(QM_FIXTURES_DIR)));
    InstallChoices c = choices(false, {"AB", "CD"});
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    EXPECT_TRUE(prompter_.calls().empty()) << messages();
    for (const char* table : {"RCVIDS.dbf", "ANSI_SEG.dbf", "POSCODES.dbf"}) EXPECT_TRUE(fs::exists(data_ / table)) << table;
    EXPECT_TRUE(fs::exists(data_ / "ABPAYER" / "ABVALID.dbf"));
    EXPECT_TRUE(fs::exists(data_ / "CDPAYER" / "CDVALID.dbf"));
}

// The chosen list holding a carrier twice still gives one CARRIER row.
TEST_F(InstallRunTest, OneCarrierRowPerAbbreviation) {
    archive({{"Extra.txt.app", "x"}});
    InstallChoices c = choices(false, {"AB", "CD"});
    c.chosen.push_back(c.chosen[0]);
    prompter_.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    const db::RowSet rows = db::Database(data_).queryAll("SELECT CAR_ABBR FROM CARRIER WHERE CAR_ABBR = 'AB'");
    EXPECT_EQ(rows.rows.size(), 1u);
}

TEST_F(InstallRunTest, ExistingSettingsStayAndAvGetsTheLoginPage) {
    auto app = common::RegistryRoutines::at(store_, common::kApplicationSettings);
    app.CreateKey();
    app.SetRegistryValue("BATCHID", 1234, reg::ValueType::DWord);
    app.SetRegistryValue("AutoSearch", std::string(""), reg::ValueType::String);
    app.SetRegistryValue(kAvLoginAddressValue, std::string("https://login.example/av"), reg::ValueType::String);
    archive({{"AVCFG.txt.AV", "a"}, {"Extra.txt.app", "x"}});
    InstallChoices c = choices(true, {"AV"});
    c.chosen[0][kModem] = "Hayes";
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    db::RowSet rows = carriers();
    EXPECT_EQ(std::get<std::string>(rows.at(0, "WEB_ADDR")), "https://login.example/av");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "MODEM_NAME")), "WEB");
    EXPECT_TRUE(dbf::isNull(rows.at(0, "BBSPHONE")));
    EXPECT_EQ(app.getNumber("BATCHID", -1), 1234);
    EXPECT_EQ(app.getText("AutoSearch", "?"), "");
}

TEST_F(InstallRunTest, ValuesTooWideAreRefusedBeforeAnythingIsTouched) {
    archive({{"Extra.txt.app", "x"}});
    common::tables::CreateCarrierTable(data_);  // an earlier attempt's table stays
    InstallChoices c = choices(false, {"AB", "CD"});
    c.chosen[0][kSubId] = std::string(17, '9');
    c.chosen[1][kProtocol] = "fast";
    c.chosen[1][kContactName] = "JOS\xC9 \x80";  // the accent folds; the euro sign has no plain form
    c.chosen[1][kSubLastName] = "ACME*CLINIC";
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Refused);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find("Acorn Benefit: SUB_ID is longer than 16 characters"),
              std::string::npos);
    EXPECT_NE(prompter_.calls()[0].text.find("Cedar Dental: PROTOCOL must be a whole number"), std::string::npos);
    EXPECT_NE(prompter_.calls()[0].text.find("Cedar Dental: CONTACT_NM holds \"\x80\" (character code 128)"),
              std::string::npos)
        << prompter_.calls()[0].text;
    EXPECT_NE(prompter_.calls()[0].text.find("Cedar Dental: SUB_LSNM holds \"*\""), std::string::npos);
    EXPECT_NE(prompter_.calls()[0].text.find("Correct the values you typed on the carrier pages"), std::string::npos);
    EXPECT_NE(prompter_.calls()[0].text.find("come from the list of carriers you can install"), std::string::npos);
    EXPECT_TRUE(ports_.values.empty());
    EXPECT_EQ(carriers().rows.size(), 0u);
    EXPECT_FALSE(fs::exists(data_ / "HISTORY.dbf"));
}

// A run that fails (a file where a carrier folder goes, Abort) or is killed
// part-way leaves no carrier table, so the next start offers the wizard
// again; the run made again finishes.
TEST_F(InstallRunTest, AFailedRunLeavesNoCarrierTableAndCanBeMadeAgain) {
    archive({{"ABVALID.dbf.AB", "v"}, {"CDVALID.dbf.CD", "c"}, {"Extra.txt.app", "x"}});
    fs::writeFile(data_ / "ABPAYER", "a file where a carrier folder goes");
    InstallChoices c = choices(false, {"AB", "CD"});
    prompter_.reply(dlg::UserReply::Abort);
    EXPECT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Aborted) << messages();
    ASSERT_EQ(prompter_.calls().size(), 1u) << messages();
    EXPECT_EQ(prompter_.calls()[0].title, "Error");
    EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));

    stdfs::remove(data_ / "ABPAYER");
    c = choices(false, {"AB", "CD"});
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    EXPECT_EQ(carriers().rows.size(), 3u);
    EXPECT_TRUE(fs::exists(data_ / "ABPAYER" / "ABVALID.dbf"));
    EXPECT_FALSE(fs::exists(data_ / kTempCarrierFile));
    EXPECT_FALSE(stdfs::exists(data_ / ".setup-carriers"));
}

// Ends the process at a given progress value, as a power cut or a kill would.
class KillingPorts : public InstallPorts {
public:
    explicit KillingPorts(int at) : at_(at) {}
    void progress(int value) override {
        if (value >= at_) ::raise(SIGKILL);
    }

private:
    int at_;
};

TEST_F(InstallRunTest, ARunKilledPartWayLeavesNoCarrierTable) {
    archive({{"ABVALID.dbf.AB", "v"}, {"CDVALID.dbf.CD", "c"}, {"Extra.txt.app", "x"}});
    for (int killAt : {25, 29, 31, 95}) {
        const InstallChoices c = choices(false, {"AB", "CD"});
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            KillingPorts ports(killAt);
            dlg::ScriptedPrompter quiet;
            try {
                runInstallation(store_, shared_, quiet, ports, c);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed at " << killAt;
        EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf")) << "killed at " << killAt;
    }
    const InstallChoices c = choices(false, {"AB", "CD"});
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    EXPECT_EQ(carriers().rows.size(), 3u);
}

// Holds a setup run at a given progress value until the test lets it go.
class PausingPorts : public InstallPorts {
public:
    PausingPorts(int at, const testsupport::ForkedChild::Line& line) : at_(at), line_(line) {}
    void progress(int value) override {
        if (value < at_ || paused_) return;
        paused_ = true;
        line_.tell('p');
        line_.hear();
    }

private:
    int at_;
    const testsupport::ForkedChild::Line& line_;
    bool paused_ = false;
};

// Two setups of one data folder at once (two workstations): while the first
// is unpacking, the second is told who has the folder and installs nothing
// (no carrier folder, no carrier table, nothing of the first's undone); the
// first ends whole. Once it has ended, a setup may run again.
TEST_F(InstallRunTest, TwoSetupsOfOneDataFolderRunOneAtATime) {
    archive({{"ABVALID.dbf.AB", "v"}, {"ABCONDIT.dbf.AB", "c"}, {"CDVALID.dbf.CD", "d"}});
    for (const int pauseAt : {1, 25, 30}) {
        SCOPED_TRACE(pauseAt);
        for (const char* folder : {"ABPAYER", "CDPAYER"}) stdfs::remove_all(data_ / folder);
        fs::removeFile(data_ / "Carrier.dbf");
        const InstallChoices c = choices(false, {"AB", "CD"});
        testsupport::ForkedChild first([&](const testsupport::ForkedChild::Line& line) {
            PausingPorts ports(pauseAt, line);
            dlg::ScriptedPrompter quiet;
            quiet.reply(dlg::UserReply::OK);
            const InstallEnd end = runInstallation(store_, shared_, quiet, ports, c);
            line.tell(end == InstallEnd::Finished ? 'f' : 'x');
        });
        ASSERT_EQ(first.hear(), 'p');
        EXPECT_FALSE(testsupport::FreeForAnotherProgram(data_ / std::string(kSetupLockName)));
        const std::size_t before = prompter_.calls().size();
        prompter_.reply(dlg::UserReply::OK);
        EXPECT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Aborted);
        ASSERT_EQ(prompter_.calls().size(), before + 1) << messages();
        EXPECT_NE(prompter_.calls().back().text.find("is being set up by"), std::string::npos) << messages();
        EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));
        first.tell();
        EXPECT_EQ(first.hear(), 'f');
        first.wait();
        ASSERT_EQ(carriers().rows.size(), 3u);
        EXPECT_TRUE(fs::exists(data_ / "ABPAYER" / "ABVALID.dbf"));
        EXPECT_TRUE(fs::exists(data_ / "ABPAYER" / "ABCONDIT.dbf"));
    }
    // Ended, the folder is free for the next setup.
    EXPECT_TRUE(testsupport::FreeForAnotherProgram(data_ / std::string(kSetupLockName)));
}

// Two wizards open on one new data folder (two workstations): the one whose
// Finish comes second, after the first has finished, is told and installs
// nothing over the first's installation.
TEST_F(InstallRunTest, AFinishAfterAnotherSetupFinishedChangesNothing) {
    archive({{"ABVALID.dbf.AB", "valid"}, {"CDVALID.dbf.CD", "d"}, {"Extra.txt.app", "x"}});
    const InstallChoices second = choices(false, {"CD"});
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, choices(false, {"AB"})), InstallEnd::Finished)
        << messages();
    const std::string table = testsupport::readBytes(fs::resolveCaseBlind(data_ / "Carrier.dbf"));
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(runInstallation(store_, shared_, prompter_, ports_, second), InstallEnd::Aborted);
    ASSERT_EQ(prompter_.calls().size(), 1u) << messages();
    EXPECT_NE(messages().find("was set up by another workstation while this setup was open"), std::string::npos)
        << messages();
    EXPECT_EQ(testsupport::readBytes(fs::resolveCaseBlind(data_ / "Carrier.dbf")), table);
    EXPECT_FALSE(fs::exists(data_ / "CDPAYER"));
}

// The disk fills while the earlier history is copied in: the data folder's
// own history goes back in place and the message says so.
TEST_F(InstallRunTest, AHistoryThatCannotMoveIsPutBack) {
    testsupport::SmallDisk disk(data_, "1m");
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    testsupport::makeTablesFromFolder(kFixtures / "data", data_);
    earlier("earlier");
    fs::writeFile(earlier_ / "HISTORY.dbf", std::string(3 << 20, 'h'));
    common::tables::CreateHistoryTable(data_);
    db::Database(data_).exec("INSERT INTO HISTORY (CHARTNO) VALUES ('NEW1')");
    InstallChoices c = choices(true, {"AB"});

    prompter_.reply(dlg::UserReply::Abort);
    EXPECT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Aborted) << messages();
    ASSERT_EQ(prompter_.calls().size(), 1u) << messages();
    EXPECT_NE(messages().find("the data folder's own history is back in place as HISTORY.dbf"), std::string::npos)
        << messages();
    EXPECT_TRUE(fs::list(data_, "HISTORY-*.dbf").empty());
    const db::RowSet own = db::Database(data_).queryAll("SELECT CHARTNO FROM HISTORY");
    ASSERT_EQ(own.rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(own.at(0, "CHARTNO")), "NEW1");
    EXPECT_EQ(fs::fileSize(earlier_ / "HISTORY.dbf"), std::uintmax_t(3 << 20));
    EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));
}

// A carrier name wider than CARRIER's column is shortened, unique among the
// chosen carriers, instead of refusing the installation.
TEST_F(InstallRunTest, LongCarrierNamesAreShortenedToUniqueNames) {
    archive({{"ABVALID.dbf.AB", "v"}, {"CDVALID.dbf.CD", "c"}, {"Extra.txt.app", "x"}});
    const struct {
        const char* names[2];
        const char* expected[2];
    } cases[] = {
        {{"Birch Exchange West", "Cedar Dental"}, {"Birch West", "Cedar Dental"}},
        {{"Acorn Benefit Health Plans", "Acorn Benefit Plans"}, {"Acorn Plans", "Acorn Plans 2"}},
        {{"Acorn Plans", "Acorn Benefit Health Plans"}, {"Acorn Plans", "Acorn Plans 2"}},
        {{"Supercalifragilistic", "Supercalifragilistico"}, {"Supercalifragi", "Supercalifra 2"}},
    };
    for (const auto& t : cases) {
        // Each case sets up a data folder that has no carrier table yet.
        if (fs::exists(data_ / "Carrier.dbf")) fs::removeFile(data_ / "Carrier.dbf");
        InstallChoices c = choices(false, {"AB", "CD"});
        c.chosen[0].text = t.names[0];
        c.chosen[1].text = t.names[1];
        ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
        const db::RowSet rows = db::Database(data_).queryAll("SELECT CAR_NAME FROM CARRIER ORDER BY CAR_ABBR");
        ASSERT_EQ(rows.rows.size(), 3u);
        EXPECT_EQ(std::get<std::string>(rows.at(0, "CAR_NAME")), t.expected[0]) << t.names[0];
        EXPECT_EQ(std::get<std::string>(rows.at(1, "CAR_NAME")), t.expected[1]) << t.names[1];
    }
    EXPECT_TRUE(prompter_.calls().empty()) << messages();
}

// The first-start demo: every carrier its master list offers has support
// files in its Support.zip, a contractor name and an abbreviation of its own.
TEST_F(InstallRunTest, EveryCarrierTheDemoOffersInstallsWithItsSupportFiles) {
    stdfs::remove(data_ / "MCARRIER.dbf");
    testsupport::makeTablesFromFolder(kFixtures / "demo", data_);
    ASSERT_TRUE(testsupport::makeSupportArchive(data_, common::supportArchivePassword(store_),
                                                testsupport::demoArchiveMembers(QM_FIXTURES_DIR, data_)));
    const db::RowSet offered = db::Database(data_).queryAll("SELECT CAR_ABBR, CAR_FULLNM FROM MCARRIER");
    std::vector<std::string> abbrs;
    for (std::size_t i = 0; i < offered.rows.size(); ++i) {
        abbrs.push_back(std::get<std::string>(offered.at(i, "CAR_ABBR")));
        const auto* contractor = std::get_if<std::string>(&offered.at(i, "CAR_FULLNM"));
        EXPECT_TRUE(contractor && !contractor->empty()) << abbrs.back();
    }
    EXPECT_EQ(std::set<std::string>(abbrs.begin(), abbrs.end()).size(), abbrs.size());
    InstallChoices c = choices(false, abbrs);
    ASSERT_EQ(c.chosen.size(), 8u);
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    EXPECT_TRUE(prompter_.calls().empty()) << messages();
    EXPECT_EQ(carriers().rows.size(), 9u);
    EXPECT_TRUE(fs::exists(data_ / "BWWEST" / "BWVALID.dbf"));
    EXPECT_TRUE(fs::exists(data_ / "NUPAYER" / "NUVALID.dbf"));
}

// Answers every error box with one reply and every other box with OK,
// recording them all.
class AnswerAll : public dlg::Prompter {
public:
    explicit AnswerAll(dlg::UserReply errors) : errors_(errors) {}
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons, dlg::Icon,
                              int) override {
        shown.push_back("[" + title + "]" + text);
        return title == "Error" ? errors_ : dlg::UserReply::OK;
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&, bool) override {
        return std::nullopt;
    }
    std::string all() const {
        std::string text;
        for (const std::string& box : shown) text += box + "\n";
        return text;
    }
    std::vector<std::string> shown;

private:
    dlg::UserReply errors_;
};

// The demo's carriers on a disk too small for their files: no carrier row
// stands for a folder that is not whole, each box says to free space, and
// once there is room the run completes.
TEST_F(InstallRunTest, CarriersWhoseFilesDoNotFitLeaveNoHalfCarrier) {
    testsupport::SmallDisk disk(data_, "3m");
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    testsupport::makeTablesFromFolder(kFixtures / "data", data_);
    stdfs::remove(data_ / "MCARRIER.dbf");
    testsupport::makeTablesFromFolder(kFixtures / "demo", data_);
    const auto members = testsupport::demoArchiveMembers(QM_FIXTURES_DIR, data_);
    ASSERT_TRUE(testsupport::makeSupportArchive(data_, common::supportArchivePassword(store_), members));
    const db::RowSet offered = db::Database(data_).queryAll("SELECT CAR_ABBR FROM MCARRIER");
    std::vector<std::string> abbrs;
    for (std::size_t i = 0; i < offered.rows.size(); ++i)
        abbrs.push_back(std::get<std::string>(offered.at(i, "CAR_ABBR")));
    // Each chosen carrier's folder and the number of members it takes.
    const auto expected = [&](const InstallChoices& c) {
        std::map<stdfs::path, std::size_t> folders;
        for (const WizardCarrierRow& row : c.chosen) {
            const std::string suffix = "." + carrierSupportSuffix(row.abbr());
            std::size_t n = 0;
            for (const auto& member : members)
                if (member.first.size() > suffix.size() &&
                    member.first.compare(member.first.size() - suffix.size(), suffix.size(), suffix) == 0)
                    ++n;
            folders[data_ / carriers::MasterFolderName(row[kCarPath])] = n;
        }
        return folders;
    };
    // A first run with room lays down everything but the carriers' files.
    InstallChoices c = choices(false, abbrs);
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    std::uintmax_t carrierBytes = 0;
    for (const auto& [folder, n] : expected(c))
        for (const auto& entry : stdfs::directory_iterator(folder)) carrierBytes += stdfs::file_size(entry.path());
    for (const auto& [folder, n] : expected(c)) stdfs::remove_all(folder);
    stdfs::remove(data_ / "Carrier.dbf");
    testsupport::writeBytes(data_ / "filler",
                            std::string(stdfs::space(data_).available - carrierBytes / 2 - 64 * 1024, 'x'));

    const auto noHalfFolder = [&](const InstallChoices& chosen, std::vector<std::string>* whole) {
        for (const auto& [folder, n] : expected(chosen)) {
            if (!stdfs::exists(folder)) continue;
            const auto files = static_cast<std::size_t>(
                std::distance(stdfs::directory_iterator(folder), stdfs::directory_iterator()));
            EXPECT_EQ(files, n) << folder;
            if (whole) whole->push_back(folder.filename().string());
        }
    };
    {
        AnswerAll abort(dlg::UserReply::Abort);
        c = choices(false, abbrs);
        EXPECT_EQ(runInstallation(store_, shared_, abort, ports_, c), InstallEnd::Aborted) << abort.all();
        EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));
        EXPECT_NE(abort.all().find("free some space on the disk"), std::string::npos) << abort.all();
        noHalfFolder(c, nullptr);
    }
    {
        AnswerAll ignore(dlg::UserReply::Ignore);
        c = choices(false, abbrs);
        EXPECT_EQ(runInstallation(store_, shared_, ignore, ports_, c), InstallEnd::Finished) << ignore.all();
        std::vector<std::string> whole;
        noHalfFolder(c, &whole);
        // A folder an earlier attempt left whole may stay without its row;
        // no row stands for a folder that is not whole.
        const db::RowSet rows = carriers();
        EXPECT_LE(rows.rows.size(), whole.size() + 1) << ignore.all();
        EXPECT_LT(rows.rows.size(), c.chosen.size() + 1);
        for (std::size_t i = 0; i < rows.rows.size(); ++i) {
            const std::string path = std::get<std::string>(rows.at(i, "CAR_PATH"));
            if (std::get<std::string>(rows.at(i, "CAR_ABBR")) == "ZZ") continue;
            EXPECT_NE(std::find(whole.begin(), whole.end(), stdfs::path(path).filename().string()), whole.end())
                << path;
        }
        EXPECT_NE(ignore.shown.back().find("These carriers were not installed"), std::string::npos) << ignore.all();
    }
    stdfs::remove(data_ / "filler");
    stdfs::remove(data_ / "Carrier.dbf");
    dlg::ScriptedPrompter quiet;
    c = choices(false, abbrs);
    ASSERT_EQ(runInstallation(store_, shared_, quiet, ports_, c), InstallEnd::Finished);
    EXPECT_TRUE(quiet.calls().empty());
    EXPECT_EQ(carriers().rows.size(), c.chosen.size() + 1);
    std::vector<std::string> whole;
    noHalfFolder(c, &whole);
    EXPECT_EQ(whole.size(), c.chosen.size());
}

// Killed once the earlier history is in place but before its layout is
// brought up to date (a half-written HISTORY.dbf.new beside it): the next run
// removes the half file, brings the history to today's layout and names
// the dated history the killed run kept.
TEST_F(InstallRunTest, AKillAfterTheHistoryMoveIsSettledByTheNextRun) {
    earlier("earlier");
    {
        dbf::Table old = dbf::Table::create(earlier_ / "HISTORY.dbf", {{"CHARTNO", dbf::FieldType::Character, 17, 0},
                                                                        {"BATCH", dbf::FieldType::Character, 6, 0}});
        old.append({std::string("OLD1"), std::string("77")});
    }
    common::tables::CreateHistoryTable(data_);
    db::Database(data_).exec("INSERT INTO HISTORY (CHARTNO) VALUES ('NEW1')");
    archive({{"ABVALID.dbf.AB", "valid"}, {"Extra.txt.app", "x"}});
    const InstallChoices c = choices(true, {"AB"});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KillingPorts ports(3);  // the progress after the history move
        dlg::ScriptedPrompter quiet;
        try {
            runInstallation(store_, shared_, quiet, ports, c);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));
    const std::vector<fs::Entry> dated = fs::list(data_, "HISTORY-*.dbf");
    ASSERT_EQ(dated.size(), 1u);
    EXPECT_FALSE(common::tables::tableHasColumn(data_, "HISTORY.dbf", "MINIT"));
    fs::writeFile(data_ / "HISTORY.dbf.new", std::string(5000, 'h'));  // as a kill half-way through leaves it

    prompter_.reply(dlg::UserReply::OK);
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, choices(true, {"AB"})), InstallEnd::Finished)
        << messages();
    EXPECT_FALSE(fs::exists(data_ / "HISTORY.dbf.new"));
    EXPECT_TRUE(common::tables::tableHasColumn(data_, "HISTORY.dbf", "MINIT"));
    const db::RowSet history = db::Database(data_).queryAll("SELECT CHARTNO FROM HISTORY");
    ASSERT_EQ(history.rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(history.at(0, "CHARTNO")), "OLD1");
    ASSERT_EQ(prompter_.calls().size(), 1u) << messages();
    EXPECT_NE(prompter_.calls()[0].text.find(dated[0].path.string()), std::string::npos) << messages();
}

// A run killed while the history went back to the earlier installation's
// folder from another file system left the copy's part there: the next run
// removes it, and nothing else of that folder.
TEST_F(InstallRunTest, ThePartOfACopyBackAKilledRunLeftGoes) {
    earlier("earlier");
    {
        dbf::Table old = dbf::Table::create(earlier_ / "HISTORY.dbf", {{"CHARTNO", dbf::FieldType::Character, 17, 0}});
        old.append({std::string("OLD1")});
    }
    fs::writeFile(earlier_ / ".qm-5f3a09c2e1d4b687.tmp", std::string(4000, 'h'));  // as a kill mid-copy leaves it
    fs::writeFile(earlier_ / "NOTES.tmp", "the practice's own");
    archive({{"ABVALID.dbf.AB", "valid"}, {"Extra.txt.app", "x"}});
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, choices(true, {"AB"})), InstallEnd::Finished)
        << messages();
    EXPECT_FALSE(fs::exists(earlier_ / ".qm-5f3a09c2e1d4b687.tmp"));
    EXPECT_TRUE(fs::exists(earlier_ / "NOTES.tmp"));
    EXPECT_TRUE(fs::exists(earlier_ / "Carrier.dbf"));
    EXPECT_EQ(db::Database(data_).queryAll("SELECT CHARTNO FROM HISTORY").rows.size(), 1u);
}

// The history's layout update fails on a full disk after the move: the whole
// step is undone, no HISTORY.dbf.new stays, and the box says where each
// history is.
TEST_F(InstallRunTest, AHistoryWhoseLayoutCannotBeUpdatedGoesBackWhole) {
    testsupport::SmallDisk disk(data_, "1m");
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    testsupport::makeTablesFromFolder(kFixtures / "data", data_);
    earlier("earlier");
    {
        dbf::Table old = dbf::Table::create(earlier_ / "HISTORY.dbf", {{"CHARTNO", dbf::FieldType::Character, 17, 0},
                                                                        {"BATCH", dbf::FieldType::Character, 6, 0}});
        for (int i = 0; i < 12000; ++i) old.append({std::string("OLD") + std::to_string(i), std::string("77")});
    }
    const std::uintmax_t earlierSize = stdfs::file_size(earlier_ / "HISTORY.dbf");
    common::tables::CreateHistoryTable(data_);
    db::Database(data_).exec("INSERT INTO HISTORY (CHARTNO) VALUES ('NEW1')");
    // Room for the earlier history, not for it in today's wider layout.
    testsupport::writeBytes(data_ / "filler",
                            std::string(stdfs::space(data_).available - earlierSize - 32 * 1024, 'x'));
    InstallChoices c = choices(true, {"AB"});
    prompter_.reply(dlg::UserReply::Abort);
    EXPECT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Aborted) << messages();
    ASSERT_EQ(prompter_.calls().size(), 1u) << messages();
    EXPECT_NE(messages().find("it is back in that folder; the data folder's own history is back in place as "
                              "HISTORY.dbf."),
              std::string::npos)
        << messages();
    EXPECT_TRUE(fs::list(data_, "HISTORY-*.dbf").empty());
    EXPECT_FALSE(fs::exists(data_ / "HISTORY.dbf.new"));
    EXPECT_EQ(fs::fileSize(earlier_ / "HISTORY.dbf"), earlierSize);
    const db::RowSet own = db::Database(data_).queryAll("SELECT CHARTNO FROM HISTORY");
    ASSERT_EQ(own.rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(own.at(0, "CHARTNO")), "NEW1");
}

// With Ignore to every error box on a data folder that cannot be written,
// the run ends without a carrier table instead of escaping: the folder
// cannot even hold the setup's lock, and the run says so.
TEST_F(InstallRunTest, IgnoreOnAReadOnlyDataFolderEndsInTheErrorBox) {
    if (::geteuid() == 0) {
        // The owner's rights do not hold back root: a read-only tmpfs does.
        testsupport::SmallDisk disk(data_, "1m");
        if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
        testsupport::makeTablesFromFolder(kFixtures / "data", data_);
        archive({{"ABVALID.dbf.AB", "v"}, {"Extra.txt.app", "x"}});
        const InstallChoices c = choices(false, {"AB"});
        ASSERT_EQ(::mount(nullptr, data_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        AnswerAll ignore(dlg::UserReply::Ignore);
        EXPECT_NO_THROW({ EXPECT_NE(runInstallation(store_, shared_, ignore, ports_, c), InstallEnd::Finished); });
        // A data folder that cannot hold the setup's lock is not set up unlocked.
        EXPECT_NE(ignore.all().find("cannot be locked for the setup"), std::string::npos) << ignore.all();
        EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));
        return;
    }
    archive({{"ABVALID.dbf.AB", "v"}, {"Extra.txt.app", "x"}});
    const InstallChoices c = choices(false, {"AB"});
    stdfs::permissions(data_, stdfs::perms::owner_read | stdfs::perms::owner_exec);
    AnswerAll ignore(dlg::UserReply::Ignore);
    EXPECT_NO_THROW({ EXPECT_NE(runInstallation(store_, shared_, ignore, ports_, c), InstallEnd::Finished); });
    stdfs::permissions(data_, stdfs::perms::owner_all);
    EXPECT_NE(ignore.all().find("cannot be locked for the setup"), std::string::npos) << ignore.all();
    EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));
}

// In AltaPoint mode a Support.zip without the AltaPoint copies says so in
// words: what is missing, what it means and what to do.
TEST_F(InstallRunTest, MissingAltaPointFilesAreExplained) {
    archive({{"ABVALID.dbf.AB", "v"}, {"Extra.txt.app", "x"}});
    shared_.IsAltaPoint = true;
    const stdfs::path alta = tmp_.path() / "alta";
    stdfs::create_directories(alta);
    InstallChoices c = choices(false, {"AB"});
    c.apTableType = "ADS_CDX";
    c.apDataPath = alta.string();
    c.apPrefix = "P1";
    prompter_.reply(dlg::UserReply::OK);
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    ASSERT_EQ(prompter_.calls().size(), 1u) << messages();
    const std::string& told = prompter_.calls()[0].text;
    for (const std::string& part :
         {std::string("holds none of the AltaPoint copies of ANSIFORM.dbf, ANSIICMD.dbf and RCVIDS.dbf"),
          "your AltaPoint data folder " + fs::EndingSlash(alta.string()), std::string("may not work"),
          std::string("Ask your Quillmark dealer")})
        EXPECT_NE(told.find(part), std::string::npos) << told;
    EXPECT_EQ(told.find("matches"), std::string::npos) << told;
}

TEST_F(InstallRunTest, MissingArchiveStillYieldsTheCarrierTable) {
    InstallChoices c = choices(false, {});
    prompter_.reply(dlg::UserReply::OK);  // the "*.app" extraction
    ASSERT_EQ(runInstallation(store_, shared_, prompter_, ports_, c), InstallEnd::Finished) << messages();
    EXPECT_EQ(prompter_.calls()[0].title, "Error: 1");
    EXPECT_NE(prompter_.calls()[0].text.find("Error 1 decompressing your support files for your application path\r\n"),
              std::string::npos);
    db::RowSet rows = carriers();
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(rows.at(0, "CAR_ABBR")), "ZZ");
}

}  // namespace
}  // namespace qm::setup

namespace qm::setup {
namespace {

TEST(MigrationReminder, AMonthAheadOpeningTheMigrationWizard) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2026-12-14", "2027-01-14"}, {"2027-01-31", "2027-02-28"}, {"2028-01-31", "2028-02-29"},
        {"2026-03-31", "2026-04-30"},
        // Not a date: given back as it came.
        {"2026-13-05", "2026-13-05"}, {"2026-00-10", "2026-00-10"}, {"someday", "someday"}};
    for (const auto& [today, due] : cases) EXPECT_EQ(monthAhead(today), due);

    testsupport::TempFolder tmp;
    addMigrationReminder(tmp.path().string(), "2026-12-14");
    db::Database db(tmp.path());
    db::RowSet rows = db.queryAll("SELECT REM_DATE, REM_DO FROM REM");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(rows.at(0, "REM_DATE")), "2027-01-14");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "REM_DO")), "frmMigrationWizard");
}

}  // namespace
}  // namespace qm::setup
