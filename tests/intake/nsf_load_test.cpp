/*
 * Loads small NSF claim files through DBFMergeNsf and compares what the database then holds. The
 * builder functions place text at fixed record positions, and the fixture writes the records to
 * the working copy or a test copies a sample there. After load(), rawRows() and history() open the
 * data folder anew and read RAW_NSF, with one row per stored record, and HIST_TMP, with one row
 * per claim. Changes to shared_, workingCopy_ and the scripted reply must come before load(),
 * because the import takes its input from them.
 */
#include "intake/nsf_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "fixture_tables.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "temp_folder.h"

namespace qm::intake {
namespace {

namespace fsys = std::filesystem;

// A fixed-position record: the type, then each text at its 1-based position.
std::string record(const char* type, std::initializer_list<std::pair<std::size_t, std::string>> fields,
                   std::size_t length = 320) {
    // Texts overwrite blanks in place, so the length stays fixed as long as each text ends within
    // it. Position 227 becomes index 226, and an empty text replaces nothing and leaves its field
    // blank.
    std::string r(length, ' ');
    r.replace(0, 3, type);
    for (const auto& [pos, text] : fields) r.replace(pos - 1, text.size(), text);
    return r;
}
// The loader routes by the receiver ID at position 227: "12345" leads to carrier MC in these
// tests, a blank one to the letters of the working copy's name.
std::string header(const std::string& id) { return record("AA0", {{4, "SUBMITTER001"}, {227, id}}); }
std::string provider(const std::string& id, const std::string& last, const std::string& first,
                     const std::string& org = "") {
    // The organisation and the person have separate fields, so a test can leave either blank and
    // see which one ends up in PROVIDER.
    return record("BA0", {{4, id}, {165, org}, {198, last}, {218, first}});
}
std::string claim(const std::string& chart, const std::string& last, const std::string& first) {
    // The middle initial at position 55 stays blank here; a test that needs one builds its CA0
    // with record().
    return record("CA0", {{6, chart}, {23, last}, {43, first}});
}
std::string line(const std::string& from, const std::string& to, const std::string& proc) {
    // Dates are eight characters, YYYYMMDD, so the first fills positions 40 to 47 and the second
    // starts right behind it at 48.
    return record("FA0", {{40, from}, {48, to}, {60, proc}});
}
// The amount is in cents with no decimal point: "0012550" is expected back as 125.5.
std::string charge(const std::string& cents) { return record("XA0", {{78, cents}}); }

// A raw row as the tests compare it: carrier, keys, record type.
struct RawRow {
    std::string carrier;
    std::int64_t prvhl, claim, detail;
    std::string type;
    friend bool operator==(const RawRow&, const RawRow&) = default;
    // gtest prints with this operator, so a failed comparison shows the record type and keys of
    // the rows.
    friend std::ostream& operator<<(std::ostream& os, const RawRow& r) {
        return os << r.type << " " << r.carrier << " (" << r.prvhl << ", " << r.claim << ", " << r.detail << ")";
    }
};

// gtest builds a new fixture for each test, so the claim counter and the collected labels start
// afresh every time.
class NsfLoad : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = tmp_.path() / "data";
        fsys::create_directories(data_ / "carriers/MC");
        const fsys::path support = fsys::path(QM_FIXTURES_DIR) / "support";
        testsupport::makeTableFromCsv(support / "CARRIER.csv", data_, "CARRIER");
        testsupport::makeTableFromCsv(support / "RCVIDS.csv", data_, "RCVIDS");
        shared_.DataFolder = data_.string();
        shared_.ClaimFileFormat = "NSF";
        // The two letters that begin the file name count as data: they name the carrier when the
        // header's receiver ID is blank.
        workingCopy_ = (data_ / "carriers/MC/MC261212.pef").string();
        // Starts out equal to the working copy, so that a finished load, which leaves it alone,
        // can be told from a stopped one, which sets it to "{STOP}".
        shared_.CurrentClaimFile = workingCopy_;
    }
    // Writes to whatever workingCopy_ names at the time, so a test that changes the name must do
    // so first. The return type has to be void because ASSERT_TRUE returns from the function.
    void writeLines(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines) text += l + "\r\n";
        ASSERT_TRUE(fs::writeFile(workingCopy_, text));
    }
    void load() {
        DBFMergeNsf(shared_, prompter_, workingCopy_, [this](const std::string& label) { labels_.push_back(label); });
    }
    std::vector<RawRow> rawRows() {
        std::vector<RawRow> rows;
        db::Database db(data_);
        // There is no ORDER BY: the expected lists rely on the rows coming back in the order they
        // were stored.
        auto r = db.query("SELECT CARRIER, PRVHL, CLAIM, DETAIL, Left(RAWDATA, 3) AS TYPE FROM RAW_NSF");
        while (r.next())
            rows.push_back({r.text(0), r.integer(1), r.integer(2), r.integer(3), r.text(4)});
        return rows;
    }
    db::RowSet history() { return db::Database(data_).queryAll("SELECT * FROM HIST_TMP"); }

    testsupport::TempFolder tmp_;
    fsys::path data_;
    std::string workingCopy_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    std::vector<std::string> labels_;
};

TEST_F(NsfLoad, OneCarrierFileGivesKeyedRowsAndOneClaimRow) {
    ASSERT_TRUE(fs::copyFile(fsys::path(QM_FIXTURES_DIR) / "claims/nsf_one_carrier.txt", workingCopy_, true));
    load();

    // The three numbers are the provider, claim and detail keys. Each FA0 raises the detail, so
    // the second one is (1, 1, 2), and the XA0 after it shares that key. The trailers use 999999:
    // YA0 keeps provider 1 and fills the other two, while ZA0 fills the provider and keeps the
    // last claim and detail.
    const std::vector<RawRow> expected = {
        {"MC", 0, 0, 0, "AA0"},           {"MC", 1, 0, 0, "BA0"}, {"MC", 1, 0, 0, "BA1"},
        {"MC", 1, 1, 0, "CA0"},           {"MC", 1, 1, 0, "EA0"}, {"MC", 1, 1, 1, "FA0"},
        {"MC", 1, 1, 2, "FA0"},           {"MC", 1, 1, 2, "XA0"},  // the blank HA0 is not stored
        {"MC", 1, 999999, 999999, "YA0"}, {"MC", 999999, 1, 2, "ZA0"},
    };
    EXPECT_EQ(rawRows(), expected);
    EXPECT_EQ(labels_, std::vector<std::string>{"Importing Claim Number 1"});
    // The counter ends at the last number given out, which is where the next file of a run carries
    // on.
    EXPECT_EQ(shared_.ClaimUCNCounter, 1);
    EXPECT_EQ(shared_.CurrentClaimFile, workingCopy_);

    const db::RowSet h = history();
    ASSERT_EQ(h.rows.size(), 1u);
    // An empty Value stands for a column without a value, which is not the same as blank text:
    // DXCODE3 must be empty because the claim yields just two codes.
    const std::pair<const char*, db::Value> columns[] = {
        {"UCN", std::int64_t{1}},
        {"CAR_ABBR", std::string("MC")},
        {"CARRIER", std::string("MEDICARE PART B OF OHIO")},
        {"CHARTNO", std::string("CHART01")},
        {"LNAME", std::string("DOE")},
        {"FNAME", std::string("JANE")},
        {"MINIT", std::string("Q")},
        {"DOS1", std::string("2026-01-05")},
        {"DOS2", std::string("2026-01-06")},
        {"PROCMOD", std::string("99213 25")},
        {"CHARGE", 125.5},
        {"DXCODE1", std::string("4019")},
        {"DXCODE2", std::string("25000")},
        {"DXCODE3", db::Value{}},
        {"REF_LNAME", std::string("CASEY, BEN")},
        {"PROVIDER", std::string("WELBY, MARCUS")},
        {"PROV_ID", std::string("PRV0001")},
        {"EXCLUDED", std::int64_t{0}},
    };
    for (const auto& [column, value] : columns) EXPECT_EQ(h.at(0, column), value) << column;
}

// A claim's names are its own: a claim whose CA0 record is missing (the
// second of a batch here) is recorded without a name, not with the previous
// claim's.
TEST_F(NsfLoad, AClaimWithoutItsCa0RecordTakesNoOnesName) {
    // No CA0 stands between the first XA0 and the second FA0, so the end of the first claim has to
    // be seen from the XA0 alone for two claims to come out.
    writeLines({header("12345"), provider("PRV0001", "WELBY", "MARCUS"), record("BA1", {}),
                record("CA0", {{6, "CHART01"}, {23, "DOE"}, {43, "JANE"}, {55, "Q"}}), line("20260105", "", "99213"),
                charge("0010000"), line("20260106", "", "99214"), charge("0020000"), record("YA0", {}),
                record("ZA0", {})});
    load();

    const db::RowSet h = history();
    ASSERT_EQ(h.rows.size(), 2u);
    EXPECT_EQ(h.at(0, "LNAME"), db::Value{std::string("DOE")});
    EXPECT_EQ(h.at(0, "MINIT"), db::Value{std::string("Q")});
    // 0020000 cents make 200.0, against 100.0 for the first claim, so this row is known to be the
    // second claim before its names are checked.
    EXPECT_EQ(h.at(1, "CHARGE"), db::Value{200.0});
    for (const char* column : {"LNAME", "FNAME", "MINIT"}) EXPECT_EQ(h.at(1, column), db::Value{}) << column;
}

TEST_F(NsfLoad, RepeatedHeaderAndProviderAreNotStoredAndClaimNumbersRunOn) {
    // Both batches use the same string, so the second BA0 is an exact repeat of the first.
    const std::string p1 = provider("PRV0001", "WELBY", "MARCUS");
    writeLines({header("12345"), p1, record("BA1", {}), claim("C1", "DOE", "JANE"), line("20260105", "", "99213"),
                charge("0001000"), record("YA0", {}), record("ZA0", {}),
                header("F24680"),  // routes to MC as well
                p1, record("BA1", {}), claim("C2", "ROE", "RICK"), line("20260106", "", "99214"),
                charge("0002000"), record("YA0", {}), record("ZA0", {})});
    shared_.ClaimUCNCounter = 2;  // the run's earlier files held two claims
    load();

    // The first AA0 carries claim key 2, the counter as it stood before any claim of this file. Of
    // the second batch only CA0, FA0 and XA0 give rows; its AA0, BA0, BA1, YA0 and ZA0 give none.
    // Claim 4 keeps provider key 1, and its detail starts again at 1.
    const std::vector<RawRow> expected = {
        {"MC", 0, 2, 0, "AA0"},           {"MC", 1, 0, 0, "BA0"},  {"MC", 1, 0, 0, "BA1"},
        {"MC", 1, 3, 0, "CA0"},           {"MC", 1, 3, 1, "FA0"},  {"MC", 1, 3, 1, "XA0"},
        {"MC", 1, 999999, 999999, "YA0"}, {"MC", 999999, 3, 1, "ZA0"},
        {"MC", 1, 4, 0, "CA0"},           {"MC", 1, 4, 1, "FA0"},  {"MC", 1, 4, 1, "XA0"},
    };
    EXPECT_EQ(rawRows(), expected);
    EXPECT_EQ(labels_, (std::vector<std::string>{"Importing Claim Number 3", "Importing Claim Number 4"}));
    const db::RowSet h = history();
    ASSERT_EQ(h.rows.size(), 2u);
    EXPECT_EQ(h.at(0, "UCN"), db::Value{std::int64_t{3}});
    EXPECT_EQ(h.at(1, "UCN"), db::Value{std::int64_t{4}});
    // The provider's name must still reach the second claim, although the repeated BA0 gave no
    // row.
    EXPECT_EQ(h.at(1, "PROVIDER"), db::Value{std::string("WELBY, MARCUS")});
    EXPECT_EQ(h.at(1, "CHARGE"), db::Value{20.0});
}

TEST_F(NsfLoad, BlankReceiverTakesTheWorkingCopyLettersAndBlankFieldsStayEmpty) {
    // Only the file name changes, and the folder stays MC, so "AB" in the rows can come from
    // nowhere but the name.
    workingCopy_ = (data_ / "carriers/MC/AB261212.pef").string();
    writeLines({header(""), provider("", "", "", "ACME CLINIC"), claim("C1", "doe", "jane"),
                record("EA0", {}),  // blank referring provider and codes
                line("20260105", "", "99213ABCDEF"), charge("0012550"),
                claim("C2", "ROE", "RICK"), line("", "", "99214"), charge("0000050"), record("ZA0", {})});
    load();

    const db::RowSet h = history();
    ASSERT_EQ(h.rows.size(), 2u);
    EXPECT_EQ(h.at(0, "CAR_ABBR"), db::Value{std::string("AB")});
    EXPECT_EQ(h.at(0, "CARRIER"), db::Value{});       // no carrier AB is installed
    // With both name fields blank, the organisation takes the place of "last, first".
    EXPECT_EQ(h.at(0, "PROVIDER"), db::Value{std::string("ACME CLINIC")});
    EXPECT_EQ(h.at(0, "PROV_ID"), db::Value{});
    // The record holds "doe"; names are stored in capitals.
    EXPECT_EQ(h.at(0, "LNAME"), db::Value{std::string("DOE")});
    EXPECT_EQ(h.at(0, "REF_LNAME"), db::Value{std::string(",")});  // ", " (blanks at the end read back trimmed)
    EXPECT_EQ(h.at(0, "DOS2"), db::Value{});
    EXPECT_EQ(h.at(0, "PROCMOD"), db::Value{std::string("99213ABCDE")});  // cut to the column's 10
    EXPECT_EQ(h.at(0, "CHARGE"), db::Value{125.5});
    EXPECT_EQ(h.at(1, "REF_LNAME"), db::Value{});  // no EA0: the values were emptied after the first claim
    EXPECT_EQ(h.at(1, "DXCODE1"), db::Value{});
    // A blank first date becomes the zero date, unlike the blank second date, which leaves DOS2
    // empty.
    EXPECT_EQ(h.at(1, "DOS1"), db::Value{std::string("1899-12-30")});  // the zero date
    for (const RawRow& r : rawRows()) EXPECT_EQ(r.carrier, "AB") << r;
}

TEST_F(NsfLoad, LongRecordsSplitAndOneOver500CharactersStopsTheFile) {
    const std::string longRecord = record("GA0", {{300, "TAIL"}});
    // The ZA0 behind the 501-character record shows that reading stops there: if it went on, a
    // third row would be stored.
    writeLines({header("12345"), longRecord, record("GA0", {{501, "X"}}, 501), record("ZA0", {})});
    prompter_.reply(dlg::UserReply::OK);
    load();

    db::RowSet rows = db::Database(data_).queryAll("SELECT RAWDATA, RAWDATA2 FROM RAW_NSF");
    ASSERT_EQ(rows.rows.size(), 2u);  // the rows before the long one stay
    // Blanks at the end of a field read back trimmed.
    EXPECT_EQ(std::get<std::string>(rows.at(1, "RAWDATA")), "GA0");
    // TAIL fills positions 300 to 303, which are indexes 299 to 302. The second part starts at
    // index 250, so it reads back as 49 blanks and TAIL, 53 characters in all.
    EXPECT_EQ(std::get<std::string>(rows.at(1, "RAWDATA2")), longRecord.substr(250, 53));
    EXPECT_EQ(shared_.CurrentClaimFile, "{STOP}");
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "DBF Merge Error: Record too Long");
    EXPECT_EQ(prompter_.calls()[0].text, kRecordTooLongText);
}

}  // namespace
}  // namespace qm::intake
