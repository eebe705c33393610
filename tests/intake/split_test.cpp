/*
 * Checks how a loaded claim file is divided into one work table per installed carrier, and what
 * becomes of claims whose carrier cannot be used. The split tests fill RAW_ANSI or RAW_NSF and
 * HIST_TMP in a temporary data folder, queue the dialog replies they need, and only then run the
 * split. Results are read back from the tables on disk, the shared values, the BATCHID registry
 * value, the scripted prompter and a fake out-box. Carriers MC and BS have folders here, QQ is a
 * carrier that is not installed, and XC marks rows set aside.
 */
#include "intake/split.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/tables/history_tables.h"
#include "common/tables/raw_tables.h"
#include "fixture_tables.h"
#include "intake/nsf_load.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "temp_folder.h"

namespace qm::intake {
namespace {

namespace fsys = std::filesystem;
constexpr const char* kAppSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";

// Stands in for the out-box window. The split writes into the list that list() refers to; the fake
// itself adds only a count of showIfHidden calls and a history of statuses.
class FakeOutbox : public OutboxView {
public:
    void showIfHidden() override { ++shown; }
    OutboxList& list() override { return rows; }
    // Samples the status, field 3, of the newest row at each refresh, which gives the tests the
    // statuses in time order and not just the last one. A row must have been added before, because
    // back() needs at least one element.
    void refresh() override { statusAtRefresh.push_back(rows.rows().back().field(3)); }

    int shown = 0;
    std::vector<std::string> statusAtRefresh;
    OutboxList rows;
};

// One RAW_ANSI row as the X12 load writes it.
struct Segment {
    const char* carrier;  // nullptr: no carrier (header and trailer rows)
    // Work tables are expected in the order of these columns, rcvhl first and segindex last. A
    // segindex of 5500 marks a claim row, for which loadX12 also reads carrier and uses claim as
    // an index from 1 to 6, so such a row needs both.
    std::int64_t rcvhl, prvhl, sbrhl, claim, detail, segindex;
    const char* rawdata;
};

// A file of three receivers as the X12 load leaves it: MC (two subscribers,
// and a later transaction whose claim 5 returns to MC's first subscriber),
// BS, and QQ, which no installed carrier has; claim 6 came without an ID.
const std::vector<Segment> kMixedFile = {
    {nullptr, 0, 0, 0, 0, 0, 10, "ISA*00*~"},
    {nullptr, 0, 0, 0, 0, 0, 50, "GS*HC~"},
    {nullptr, 0, 0, 0, 0, 0, 100, "ST*837*0001~"},
    {"MC", 1, 0, 0, 0, 0, 400, "NM1*41*2*SUBMITTER~"},
    {"MC", 1, 0, 0, 0, 0, 700, "NM1*40*2*MEDICARE*****46*12345~"},
    {"MC", 1, 1, 0, 0, 0, 900, "HL*1**20*1~"},
    {"MC", 1, 1, 0, 0, 0, 1200, "NM1*85*1*WELBY*MARCUS****XX*PRV1~"},
    {"MC", 1, 1, 1, 0, 0, 2400, "HL*2*1*22*0~"},
    {"MC", 1, 1, 1, 0, 0, 2700, "NM1*IL*1*DOE*JANE~"},
    {"MC", 1, 1, 1, 1, 0, 5500, "CLM*A1*100~"},
    {"MC", 1, 1, 2, 0, 0, 2400, "HL*3*1*22*0~"},
    {"MC", 1, 1, 2, 0, 0, 2700, "NM1*IL*1*ROE*RICK~"},
    {"MC", 1, 1, 2, 2, 0, 5500, "CLM*B2*200~"},
    {"BS", 2, 0, 0, 0, 0, 400, "NM1*41*2*SUBMITTER~"},
    {"BS", 2, 0, 0, 0, 0, 700, "NM1*40*2*BLUE*****46*C67890~"},
    {"BS", 2, 2, 0, 0, 0, 900, "HL*1**20*1~"},
    {"BS", 2, 2, 0, 0, 0, 1200, "NM1*85*1*WELBY*MARCUS****XX*PRV1~"},
    {"BS", 2, 2, 3, 0, 0, 2400, "HL*2*1*22*0~"},
    {"BS", 2, 2, 3, 0, 0, 2700, "NM1*IL*1*LOE*LENA~"},
    {"BS", 2, 2, 3, 3, 0, 5500, "CLM*C3*300~"},
    {"QQ", 3, 0, 0, 0, 0, 400, "NM1*41*2*SUBMITTER~"},
    {"QQ", 3, 0, 0, 0, 0, 700, "NM1*40*2*OTHER*****46*99999~"},
    {"QQ", 3, 3, 0, 0, 0, 900, "HL*1**20*1~"},
    {"QQ", 3, 3, 0, 0, 0, 1200, "NM1*85*1*WELBY*MARCUS****XX*PRV1~"},
    {"QQ", 3, 3, 4, 0, 0, 2400, "HL*2*1*22*0~"},
    {"QQ", 3, 3, 4, 0, 0, 2700, "NM1*IL*1*POE*EDGAR~"},
    {"QQ", 3, 3, 4, 4, 0, 5500, "CLM*D4*400~"},
    {"MC", 1, 1, 1, 5, 0, 5500, "CLM*E5*500~"},
    {"MC", 1, 1, 1, 5, 1, 16100, "LX*1~"},
    {"XC", 0, 0, 0, 6, 0, 5500, "CLM*F6*600~"},
    {nullptr, 999999, 0, 0, 0, 0, 24000, "SE*30*0001~"},
    {nullptr, 999999, 0, 0, 0, 0, 24100, "GE*1*1~"},
    {nullptr, 999999, 0, 0, 0, 0, 24200, "IEA*1*1~"},
};

// Gives each test a data folder with CARRIER, RCVIDS and HIST_TMP, folders for MC and BS, a
// working copy of the claim file and a registry key without BATCHID. The raw table is left to the
// test, which loads it before calling split().
class Split : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = tmp_.path() / "data";
        fsys::create_directories(data_ / "carriers/MC");
        fsys::create_directories(data_ / "carriers/BS");
        const fsys::path support = fsys::path(QM_FIXTURES_DIR) / "support";
        testsupport::makeTableFromCsv(support / "CARRIER.csv", data_, "CARRIER");
        testsupport::makeTableFromCsv(support / "RCVIDS.csv", data_, "RCVIDS");
        const std::string prefix = data_.string() + "/";
        // The fixture's paths are relative; the data folder is put in front so that they lead to
        // the carriers folders made above. The prefix is bound twice, once per column.
        db().exec("UPDATE CARRIER SET CAR_PATH = ? || CAR_PATH, MED_PATH = ? || MED_PATH", {prefix, prefix});
        common::tables::CreateTempHXTable(data_);
        shared_.DataFolder = data_.string();
        shared_.ClaimFileFormat = "ANSI";
        shared_.CurrentClaimFile = at("carriers/MC/MC261212.pef");
        ASSERT_TRUE(fs::writeFile(shared_.CurrentClaimFile, "ISA~"));

        store_ = std::make_unique<reg::Store>(tmp_.path() / "registry");
        ASSERT_TRUE(store_->createKey(kAppSettingsKey));
    }
    // Opened anew on each call, so a check reads what the split left in the files and not the
    // state of an earlier object.
    db::Database db() { return db::Database(data_); }
    std::string at(const char* relative) const { return (data_ / relative).string(); }

    // RAW_ANSI holding `segments`, and a HIST_TMP row per claim number.
    void loadX12(const std::vector<Segment>& segments) {
        common::tables::CreateRawANSITable(data_);
        db::Database d = db();
        // Surnames by claim number. Claim 0 has no history row, and claim 5 is DOE like claim 1
        // because both belong to subscriber 1.
        const char* names[] = {"", "DOE", "ROE", "LOE", "POE", "DOE", "NOID"};
        for (const Segment& s : segments) {
            d.exec("INSERT INTO RAW_ANSI (LOOP, CARRIER, RCVHL, PRVHL, SBRHL, PATHL, CLAIM, DETAIL, SEGINDEX, RAWDATA)"
                   " VALUES ('2300', ?, ?, ?, ?, 0, ?, ?, ?, ?)",
                   {s.carrier ? db::Value{std::string(s.carrier)} : db::Value{}, s.rcvhl, s.prvhl, s.sbrhl, s.claim,
                    s.detail, s.segindex, std::string(s.rawdata)});
            if (s.segindex == 5500)
                d.exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CHARTNO, LNAME, FNAME, DOS1, PROCMOD, CHARGE, PROVIDER,"
                       " PROV_ID, EXCLUDED) VALUES (?, ?, ?, ?, 'ANN', '2026-01-05', '99213', 100, 'WELBY, MARCUS',"
                       " 'PRV1', 0)",
                       {s.claim, std::string(s.carrier), "CH" + std::to_string(s.claim),
                        std::string(names[s.claim])});
        }
    }
    std::vector<std::string> rawdataOf(const fsys::path& folder, const std::string& table) {
        std::vector<std::string> out;
        // There is no ORDER BY: the rows are compared in the order the table itself gives them,
        // which is how the tests see that it was written in key order.
        auto rows = db::Database(folder).query("SELECT RAWDATA FROM " + table);
        while (rows.next()) out.push_back(rows.text(0));
        return out;
    }
    // Expected text by zero-based position in kMixedFile: 0 to 2 are the headers, 3 to 12 MC, 13
    // to 19 BS, 20 to 26 QQ, 27 and 28 MC again, 29 the claim under XC, 30 to 32 the trailers.
    std::vector<std::string> rawdataOf(std::initializer_list<int> rowNumbers) {
        std::vector<std::string> out;
        for (int n : rowNumbers) out.push_back(kMixedFile[std::size_t(n)].rawdata);
        return out;
    }
    void split() { DBFParsebyCarrier(shared_, prompter_, *store_, outbox_); }
    std::optional<reg::Value> batchId() { return store_->get(kAppSettingsKey, "BATCHID"); }

    testsupport::TempFolder tmp_;
    fsys::path data_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    std::unique_ptr<reg::Store> store_;
    FakeOutbox outbox_;
};

TEST_F(Split, ThreePayersMakeTwoWorkTablesAndExcludeTheCarrierThatIsNotInstalled) {
    loadX12(kMixedFile);
    // One below the highest number, so that the two carriers take 9999 and then 1.
    ASSERT_TRUE(store_->set(kAppSettingsKey, "BATCHID", reg::Value::dword(9998)));
    prompter_.reply(dlg::UserReply::OK);

    split();

    // Work tables in the carrier folders, rows without a carrier in both, stored in key order.
    EXPECT_EQ(rawdataOf(data_ / "carriers/MC", "MCANSI"),
              rawdataOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 27, 28, 10, 11, 12, 30, 31, 32}));
    // In MC's table above, rows 27 and 28 come before row 10 although they are later in the file,
    // because their SBRHL is 1 and row 10's is 2. BS's rows were already in key order.
    EXPECT_EQ(rawdataOf(data_ / "carriers/BS", "BSANSI"), rawdataOf({0, 1, 2, 13, 14, 15, 16, 17, 18, 19, 30, 31, 32}));
    const auto made = db::Database(data_ / "carriers/MC").fields("MCANSI");
    const auto raw = db().fields("RAW_ANSI");
    ASSERT_EQ(made.size(), raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(made[i].name, raw[i].name);
        EXPECT_EQ(made[i].type, raw[i].type);
        EXPECT_EQ(made[i].length, raw[i].length);
        EXPECT_EQ(made[i].decimals, raw[i].decimals);
    }
    EXPECT_FALSE(fs::exists(data_ / "MCANSI.dbf"));
    EXPECT_FALSE(fs::exists(data_ / "BSANSI.dbf"));
    EXPECT_FALSE(fs::exists(data_ / "QQANSI.dbf"));

    // Consecutive batch numbers, 9999 followed by 1, written back.
    common::CarrierCheckList expected;
    // The batch text in this list has a blank in front, while the out-box row holds the bare
    // number. The folder ends in a slash, and Y tells an X12 file from an NSF one, which gets N.
    expected.add({"Medicare", "MC", at("carriers/MC") + "/", "Y", " 9999"});
    expected.add({"Blue Shield", "BS", at("carriers/BS") + "/", "Y", " 1"});
    EXPECT_EQ(shared_.CarriersToCheck, expected);
    EXPECT_EQ(shared_.BatchNumber, 1);
    EXPECT_EQ(batchId(), reg::Value::dword(1));
    EXPECT_TRUE(shared_.ClaimsReadyToCheck);

    // Out-box rows.
    ASSERT_EQ(outbox_.rows.size(), 2u);
    OutboxRow mc;
    mc.key = "BATCH 9999";
    mc.fields = {"9999", "Medicare", "MC", "Ready to be checked", "", "", "", "Y", "5551234567", "3", "1", "", ""};
    OutboxRow bs;
    bs.key = "BATCH 1";
    bs.fields = {"1", "Blue Shield", "BS", "Ready to be checked", "", "", "", "", "", "", "", "", ""};
    EXPECT_EQ(outbox_.rows.rows()[0], mc);
    EXPECT_EQ(outbox_.rows.rows()[1], bs);
    // Each row is shown once added and again with its second status, which
    // for an NSF file is the last the run gives it.
    EXPECT_EQ(outbox_.statusAtRefresh, (std::vector<std::string>{"Pre-Formatting", "Ready to be checked",
                                                                  "Pre-Formatting", "Ready to be checked"}));
    EXPECT_GE(outbox_.shown, 1);

    // QQ: one message, its claim logged and excluded, its rows re-marked.
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Incorrect Carrier Abbreviation detected!");
    EXPECT_EQ(prompter_.calls()[0].text, NotInstalledCarrierText("QQ", ""));
    const db::RowSet errors = db().queryAll("SELECT * FROM ERRORS");
    ASSERT_EQ(errors.rows.size(), 1u);
    // The first name comes from HIST_TMP, where loadX12 writes ANN, and not from the NM1 segment,
    // which says EDGAR.
    EXPECT_EQ(errors.at(0, "PTNAME"), db::Value{std::string("POE, ANN")});
    EXPECT_EQ(errors.at(0, "CHARTNO"), db::Value{std::string("CH4")});
    EXPECT_EQ(errors.at(0, "DOS1"), db::Value{std::string("2026-01-05")});
    EXPECT_EQ(errors.at(0, "PROVIDER"), db::Value{std::string("WELBY, MARCUS")});
    EXPECT_EQ(errors.at(0, "R_CODE"), db::Value{std::string("NOCAR")});
    EXPECT_EQ(errors.at(0, "REASON"), db::Value{std::string("This Carrier is not currently configured")});
    EXPECT_EQ(errors.at(0, "ACTION"), db::Value{std::string("This Claim Was Excluded by the System")});
    // Claim 6 under XC is neither logged nor excluded; only QQ's claim 4 is.
    const db::RowSet excluded = db().queryAll("SELECT UCN FROM HIST_TMP WHERE EXCLUDED = 1");
    ASSERT_EQ(excluded.rows.size(), 1u);
    EXPECT_EQ(excluded.at(0, "UCN"), db::Value{std::int64_t{4}});
    EXPECT_EQ(db().queryAll("SELECT * FROM RAW_ANSI WHERE CARRIER = 'QQ'").rows.size(), 0u);
    // QQ's seven rows join the one that was XC from the start: 7 + 1 = 8.
    EXPECT_EQ(db().queryAll("SELECT * FROM RAW_ANSI WHERE CARRIER = 'XC'").rows.size(), 8u);
    EXPECT_TRUE(fs::exists(shared_.CurrentClaimFile));
}

TEST_F(Split, NsfFileReplacesStaleTablesAndStartsBatchNumbersAtOne) {
    ASSERT_TRUE(fs::copyFile(fsys::path(QM_FIXTURES_DIR) / "claims/nsf_two_carriers.txt", shared_.CurrentClaimFile, true));
    shared_.ClaimFileFormat = "NSF";
    // The load has to come first: it fills RAW_NSF and the history rows that the split works on.
    DBFMergeNsf(shared_, prompter_, shared_.CurrentClaimFile);
    // A stale copy in the data folder and an older table (other letter case) in the carrier folder.
    common::tables::CreateRawNSFTable(data_ / "carriers/MC");
    fsys::rename(data_ / "carriers/MC/RAW_NSF.dbf", data_ / "carriers/MC/mcnsf.DBF");
    // Made in the parent folder, because CreateRawNSFTable writes RAW_NSF.dbf and the data folder
    // already holds the loaded one by that name.
    common::tables::CreateRawNSFTable(tmp_.path());
    fsys::rename(tmp_.path() / "RAW_NSF.dbf", data_ / "MCNSF.dbf");
    prompter_.reply(dlg::UserReply::OK);

    split();

    std::vector<std::string> keys;
    // Each row is reduced to its record type and its provider, claim and detail numbers, such as
    // FA0 1,1,1. The value 999999 pushes trailers to the end: YA0 behind its provider's claims,
    // ZA0 behind the last provider.
    auto rows = db::Database(data_ / "carriers/MC").query("SELECT PRVHL, CLAIM, DETAIL, Left(RAWDATA, 3) FROM MCNSF");
    while (rows.next())
        keys.push_back(rows.text(3) + " " + std::to_string(rows.integer(0)) + "," + std::to_string(rows.integer(1)) +
                       "," + std::to_string(rows.integer(2)));
    const std::vector<std::string> expected = {
        "AA0 0,0,0", "BA0 1,0,0", "BA1 1,0,0", "CA0 1,1,0", "FA0 1,1,1", "XA0 1,1,1", "YA0 1,999999,999999",
        "BA0 2,0,0", "BA1 2,0,0", "CA0 2,2,0", "FA0 2,2,1", "XA0 2,2,1", "YA0 2,999999,999999", "ZA0 999999,2,1",
    };
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(fs::list(data_ / "carriers/MC", "*.dbf").size(), 1u);
    EXPECT_FALSE(fs::exists(data_ / "MCNSF.dbf"));

    ASSERT_EQ(shared_.CarriersToCheck.count(), 1);
    EXPECT_EQ(shared_.CarriersToCheck.row(1).x12, "N");
    EXPECT_EQ(shared_.CarriersToCheck.row(1).batch, " 1");  // no BATCHID yet
    EXPECT_EQ(batchId(), reg::Value::dword(1));
    EXPECT_EQ(outbox_.rows.rows()[0].field(3), "Ready to be checked");

    // The payer routed to QQ: claim 3 excluded. QQ's file header carries the
    // number of MC's claim 2, which stays as it is.
    const db::RowSet errors = db().queryAll("SELECT CHARTNO, R_CODE FROM ERRORS");
    ASSERT_EQ(errors.rows.size(), 1u);
    EXPECT_EQ(errors.at(0, "CHARTNO"), db::Value{std::string("CHART03")});
    const db::RowSet excluded = db().queryAll("SELECT UCN FROM HIST_TMP WHERE EXCLUDED = 1");
    ASSERT_EQ(excluded.rows.size(), 1u);
    EXPECT_EQ(excluded.at(0, "UCN"), db::Value{std::int64_t{3}});
}

TEST_F(Split, NoInstalledCarrierDeletesTheWorkingCopyAndLeavesTheListAsItWas) {
    // Header and trailer without a carrier, a receiver row and claim 4 of QQ, and claim 6 under
    // XC: nothing here belongs to an installed carrier.
    loadX12({kMixedFile[0], kMixedFile[20], kMixedFile[26], kMixedFile[29], kMixedFile[30]});
    ASSERT_TRUE(store_->set(kAppSettingsKey, "BATCHID", reg::Value::dword(41)));
    // State from an earlier file: the list must come through a run without carriers unchanged,
    // while the ready flag set below must be cleared.
    shared_.CarriersToCheck.add({"Earlier", "EA", "/earlier/", "Y", " 40"});
    const common::CarrierCheckList before = shared_.CarriersToCheck;
    shared_.ClaimsReadyToCheck = true;  // from the file before
    shared_.PMSName = "AltaPoint";
    prompter_.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);

    split();

    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[0].text, NotInstalledCarrierText("QQ", "AltaPoint"));
    EXPECT_EQ(prompter_.calls()[1].title, "Error");
    EXPECT_EQ(prompter_.calls()[1].text.rfind("Error: We were unable to locate any electronic payers", 0), 0u);
    EXPECT_FALSE(fs::exists(shared_.CurrentClaimFile));
    EXPECT_FALSE(shared_.ClaimsReadyToCheck);
    EXPECT_EQ(shared_.CarriersToCheck, before);
    EXPECT_EQ(batchId(), reg::Value::dword(41));
    EXPECT_TRUE(outbox_.rows.empty());
    EXPECT_EQ(outbox_.shown, 0);
}

TEST_F(Split, AMissingCarrierFolderLosesNothing) {
    fsys::remove_all(data_ / "carriers/BS");
    loadX12(kMixedFile);
    // Without QQ there is no message about a carrier that is not installed, and the one reply
    // queued is for the folder message.
    db().exec("UPDATE RAW_ANSI SET CARRIER = 'MC' WHERE CARRIER = 'QQ'");  // only MC and BS
    prompter_.reply(dlg::UserReply::OK);

    split();

    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Carrier Folder Not Found");
    EXPECT_NE(prompter_.calls()[0].text.find(at("carriers/BS/")), std::string::npos);
    ASSERT_EQ(shared_.CarriersToCheck.count(), 1);
    EXPECT_EQ(shared_.CarriersToCheck.row(1).carrierAbbr, "MC");
    EXPECT_EQ(batchId(), reg::Value::dword(1));  // one batch number taken
    EXPECT_FALSE(fs::exists(data_ / "BSANSI.dbf"));
    // The claim of the skipped carrier is excluded but not logged, and its rows keep BS instead of
    // turning into XC, unlike those of a carrier that is not installed.
    EXPECT_EQ(db().queryAll("SELECT UCN FROM HIST_TMP WHERE EXCLUDED = 1").rows.size(), 1u);  // BS's claim 3
    EXPECT_FALSE(db().tableExists("ERRORS"));
    EXPECT_EQ(db().queryAll("SELECT * FROM RAW_ANSI WHERE CARRIER = 'BS'").rows.size(), 7u);  // still there
    EXPECT_TRUE(shared_.ClaimsReadyToCheck);

    // With BS the file's only carrier: nothing to check, and the working copy stays.
    dlg::ScriptedPrompter prompter;
    prompter.reply(dlg::UserReply::OK);
    // The flag is still true from the first run, so this also shows that it is cleared. Unlike a
    // file with no installed carrier, this one gets no second box and keeps its working copy.
    db().exec("UPDATE RAW_ANSI SET CARRIER = 'BS' WHERE CARRIER = 'MC'");
    DBFParsebyCarrier(shared_, prompter, *store_, outbox_);
    EXPECT_EQ(prompter.calls().size(), 1u);
    EXPECT_FALSE(shared_.ClaimsReadyToCheck);
    EXPECT_TRUE(fs::exists(shared_.CurrentClaimFile));
}

// A number still held by an unsent file (a row this run made, by its key, or
// a row listed from the saved out-box, by its number) or by a kept copy in
// ClaimFiles is never given again: BATCHID 0 gives 2.
TEST_F(Split, ABatchNumberStillHeldIsNeverGivenAgain) {
    struct Case {
        const char* name;
        // A null key means that no held row is added; an empty key is a row from the saved
        // out-box, recognised by its text alone.
        const char* key;
        const char* text;
        bool keptCopy;
    };
    for (const Case& c : {Case{"saved row", "", "1", false}, Case{"saved row with blanks", "", " 1", false},
                          Case{"row of a run", "BATCH 1", " 1", false}, Case{"kept copy", nullptr, nullptr, true}}) {
        SCOPED_TRACE(c.name);
        outbox_.rows.clear();
        fsys::remove_all(data_ / "ClaimFiles");
        fsys::remove(data_ / ".BatchNumber");  // each case starts in a folder that gave no number yet
        // From 0 the next number would be 1, which each case holds in its own way, so 2 is given.
        ASSERT_TRUE(store_->set(kAppSettingsKey, "BATCHID", reg::Value::dword(0)));
        if (c.key) {
            OutboxRow held;
            held.key = c.key;
            held.text() = c.text;
            held.field(2) = "MC";
            outbox_.rows.add(held);
        }
        if (c.keptCopy) {
            fsys::create_directories(data_ / "ClaimFiles");
            ASSERT_TRUE(fs::writeFile(data_ / "ClaimFiles/1.txt", "ISA*"));
        }
        // The first case has no RAW_ANSI yet. HIST_TMP is not emptied and gains another row for
        // claim 1 each time, which nothing here counts.
        if (db().tableExists("RAW_ANSI")) db().dropTable("RAW_ANSI");
        loadX12({kMixedFile[0], kMixedFile[3], kMixedFile[9], kMixedFile[30]});

        split();

        // Still one entry after the fourth run: a run that finds carriers replaces the list
        // instead of adding to it.
        ASSERT_EQ(shared_.CarriersToCheck.count(), 1);
        EXPECT_EQ(shared_.CarriersToCheck.row(1).batch, " 2");
        EXPECT_EQ(batchId(), reg::Value::dword(2));
        ASSERT_TRUE(outbox_.rows.find("BATCH 2"));
        // With a kept copy there is no held row; the first row is then the new one, which is MC's
        // too.
        EXPECT_EQ(outbox_.rows.rows().front().field(2), "MC");  // the held row stays as it was
        if (c.keptCopy) {
            EXPECT_EQ(fs::readFile(data_ / "ClaimFiles/1.txt").value_or(""), "ISA*");
        }
    }
}

TEST_F(Split, AnAbbreviationThatCannotNameATableIsNeverUsedAsOne) {
    // An installed carrier whose abbreviation is not two letters or digits.
    db().exec("INSERT INTO CARRIER (CAR_NAME, CAR_ABBR, CAR_PATH) VALUES ('Odd', '..', ?)", {at("carriers/MC")});
    loadX12({kMixedFile[0], kMixedFile[3], kMixedFile[9], kMixedFile[30]});
    // Only the raw rows change. The carrier is listed in CARRIER with a folder that exists, so it
    // is the form of the abbreviation alone that makes the split treat it as not installed.
    db().exec("UPDATE RAW_ANSI SET CARRIER = '..' WHERE CARRIER = 'MC'");
    prompter_.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);

    split();

    EXPECT_EQ(prompter_.calls()[0].title, "Incorrect Carrier Abbreviation detected!");
    EXPECT_EQ(fs::list(data_, "*ANSI.dbf").size(), 1u);  // RAW_ANSI only
    EXPECT_TRUE(fs::list(data_ / "carriers/MC", "*.dbf").empty());
    EXPECT_FALSE(shared_.ClaimsReadyToCheck);
}

TEST_F(Split, ACarrierWhoseFolderIsTheDataFolderKeepsItsTable) {
    // Work tables are normally gone from the data folder after a run, but here that folder is also
    // the destination, so clearing it would delete the result. The path has no slash at its end;
    // the list entry gets one.
    db().exec("UPDATE CARRIER SET CAR_PATH = ? WHERE CAR_ABBR = 'MC'", {data_.string()});
    loadX12({kMixedFile[0], kMixedFile[3], kMixedFile[9], kMixedFile[30]});

    split();

    EXPECT_EQ(rawdataOf(data_, "MCANSI"), rawdataOf({0, 3, 9, 30}));
    EXPECT_EQ(shared_.CarriersToCheck.row(1).folder, data_.string() + "/");
    EXPECT_TRUE(shared_.ClaimsReadyToCheck);
}

TEST_F(Split, ManyClaimsOfACarrierThatIsNotInstalledAreLoggedAndExcludedTogether) {
    // 300 claims routed to QQ between MC's; HIST_TMP also holds a row of an
    // earlier file's MC claim that shares a number with a QQ claim, and Q2
    // (not installed either) has a row without a claim.
    common::tables::CreateRawANSITable(data_);
    {
        // Rows are appended through dbf::Table directly. The enclosing block ends before split()
        // so that both objects are gone when it opens the same files.
        dbf::Table raw = dbf::Table::open(data_ / "RAW_ANSI.dbf");
        dbf::Table hist = dbf::Table::open(data_ / "HIST_TMP.dbf");
        auto rawRow = [&](const char* carrier, std::int64_t claim, const std::string& text) {
            std::vector<dbf::Value> v(raw.fields().size());
            v[std::size_t(raw.fieldIndex("CARRIER"))] = std::string(carrier);
            v[std::size_t(raw.fieldIndex("CLAIM"))] = claim;
            v[std::size_t(raw.fieldIndex("RAWDATA"))] = text;
            raw.append(v);
        };
        auto histRow = [&](const char* carrier, std::int64_t ucn) {
            std::vector<dbf::Value> v(hist.fields().size());
            v[std::size_t(hist.fieldIndex("UCN"))] = ucn;
            v[std::size_t(hist.fieldIndex("CAR_ABBR"))] = std::string(carrier);
            v[std::size_t(hist.fieldIndex("CHARTNO"))] = "CH" + std::to_string(ucn);
            v[std::size_t(hist.fieldIndex("LNAME"))] = std::string("DOE");
            v[std::size_t(hist.fieldIndex("EXCLUDED"))] = false;
            hist.append(v);
        };
        histRow("MC", 250);  // an earlier file's claim 250
        for (std::int64_t claim = 1; claim <= 310; ++claim) {
            // The multiples of 31 up to 310 are MC's, ten claims. The other 300 are QQ's, among
            // them 250, as 250 % 31 is 2.
            const char* carrier = claim % 31 == 0 ? "MC" : "QQ";
            rawRow(carrier, claim, "CLM*" + std::to_string(claim) + "~");
            rawRow(carrier, claim, "LX*1~");
            histRow(carrier, claim);
        }
        rawRow("Q2", 0, "NM1*40*2*NO CLAIMS~");
    }
    prompter_.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);

    split();

    ASSERT_EQ(prompter_.calls().size(), 2u);  // QQ, Q2; MC is installed
    std::vector<std::string> logged;
    for (const auto& row : db().queryAll("SELECT CHARTNO FROM ERRORS").rows)
        logged.push_back(std::get<std::string>(row[0]));
    std::vector<std::string> expected;
    for (int claim = 1; claim <= 310; ++claim)
        if (claim % 31 != 0) expected.push_back("CH" + std::to_string(claim));
    EXPECT_EQ(logged, expected);  // one row per claim, claim by claim
    // MC's history row 250 has the number of a QQ claim, so exclusion must match the carrier as
    // well as the number.
    EXPECT_EQ(db().queryAll("SELECT UCN FROM HIST_TMP WHERE EXCLUDED = 1 AND CAR_ABBR <> 'QQ'").rows.size(), 0u);
    EXPECT_EQ(db().queryAll("SELECT UCN FROM HIST_TMP WHERE EXCLUDED = 1").rows.size(), 300u);
    // Two rows for each of 300 claims and Q2's single row make 601; MC has ten claims of two rows,
    // 20.
    EXPECT_EQ(db().queryAll("SELECT * FROM RAW_ANSI WHERE CARRIER = 'XC'").rows.size(), 601u);
    EXPECT_EQ(rawdataOf(data_ / "carriers/MC", "MCANSI").size(), 20u);
    EXPECT_TRUE(shared_.ClaimsReadyToCheck);
}

TEST_F(Split, AReceiverWithoutClaimsGetsNoErrorsTable) {
    loadX12({kMixedFile[0], kMixedFile[3], kMixedFile[9], kMixedFile[20], kMixedFile[30]});  // QQ: no claim
    prompter_.reply(dlg::UserReply::OK);

    split();

    ASSERT_EQ(prompter_.calls().size(), 1u);
    // The message comes all the same and the row turns into XC, but with no claim to log the table
    // is not created.
    EXPECT_FALSE(db().tableExists("ERRORS"));
    EXPECT_EQ(db().queryAll("SELECT * FROM RAW_ANSI WHERE CARRIER = 'XC'").rows.size(), 1u);
    EXPECT_TRUE(shared_.ClaimsReadyToCheck);
}

TEST(SplitRules, BatchNumbersAndAbbreviations) {
    // Batch numbers run from 1 to 9999. A stored value at the top, above it or below zero restarts
    // at 1. The function gets only the stored value, so passing over numbers still held is left to
    // the split.
    const std::pair<std::int64_t, std::int32_t> batches[] = {{0, 1}, {1, 2}, {9998, 9999}, {9999, 1},
                                                             {40000, 1}, {-5, 1}};
    for (const auto& [stored, next] : batches) EXPECT_EQ(NextBatchNumber(stored), next) << stored;

    // Exactly two letters or digits, in either case. Length, punctuation and blanks each rule an
    // abbreviation out, because it becomes part of a table's file name.
    for (const char* good : {"MC", "Z9", "42", "ab"}) EXPECT_TRUE(IsUsableCarrierAbbr(good)) << good;
    for (const char* bad : {"", "M", "MCX", "M.", "M\"", "/a", "M "}) EXPECT_FALSE(IsUsableCarrierAbbr(bad)) << bad;

    EXPECT_NE(NotInstalledCarrierText("QQ", "Lytec").find("Commercial ID field in Lytec"), std::string::npos);
    EXPECT_NE(NotInstalledCarrierText("QQ", "AltaPoint").find("Alta-Point system"), std::string::npos);
    // The program name is compared with its letter case: the same letters in capitals get the
    // general wording.
    EXPECT_NE(NotInstalledCarrierText("QQ", "ALTAPOINT").find("Commercial ID field in Lytec"), std::string::npos);
}

}  // namespace
}  // namespace qm::intake
