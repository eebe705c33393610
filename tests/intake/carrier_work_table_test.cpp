/*
 * Checks that MakeCarrierWorkTable gives, for one carrier, exactly the table that an ordered
 * SELECT over the raw table gives. Each case writes its rows into a fresh raw table on disk; one
 * database then makes the reference by SQL, and the work table is made from a RawTablePlan over
 * the same raw table. The two are compared by structure, by query and byte by byte, so the SQL
 * statement defines the right order and the cases need no expected rows. A separate test covers
 * refused table names and a folder without its raw table.
 */
#include "intake/carrier_work_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/tables/raw_tables.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "support/temp_folder.h"

namespace qm::intake {
namespace {

namespace fsys = std::filesystem;

// One raw row: its carrier (nullptr: none), keys and text. X12 keys are
// RCVHL, PRVHL, SBRHL, CLAIM, DETAIL, SEGINDEX (PATHL is always 0); NSF keys
// PRVHL, CLAIM, DETAIL with RCVHL, SBRHL and SEGINDEX unused.
struct Row {
    const char* carrier;
    std::int64_t rcvhl, prvhl, sbrhl, claim, detail, segindex;
    const char* rawdata;  // nullptr: blank
};

// Header and trailer rows without a carrier, then three interchanges in turn.
const std::vector<Row> kInterchanges = {
    {nullptr, 0, 0, 0, 0, 0, 10, "ISA*00~"},
    {nullptr, 0, 0, 0, 0, 0, 50, "GS*HC~"},
    {"MC", 1, 0, 0, 0, 0, 400, "NM1*41*MC~"},
    {"MC", 1, 1, 0, 0, 0, 900, "HL*1**20*1~"},
    {"MC", 1, 1, 1, 0, 0, 2400, "HL*2*1*22*0~"},
    {"MC", 1, 1, 1, 1, 0, 5500, "CLM*A1~"},
    {"MC", 1, 1, 1, 1, 1, 16100, "LX*1~"},
    {nullptr, 999999, 0, 0, 0, 0, 24000, "SE*9~"},
    {nullptr, 999999, 0, 0, 0, 0, 24200, "IEA*1~"},
    {"BS", 2, 0, 0, 0, 0, 400, "NM1*41*BS~"},
    {"BS", 2, 2, 0, 0, 0, 900, "HL*1**20*1~"},
    {"BS", 2, 2, 2, 0, 0, 2400, "HL*2*1*22*0~"},
    {"BS", 2, 2, 2, 2, 0, 5500, "CLM*B2~"},
    {"QQ", 3, 0, 0, 0, 0, 400, "NM1*41*QQ~"},
    {"QQ", 3, 3, 3, 3, 0, 5500, "CLM*C3~"},
    {"BS", 2, 2, 2, 4, 0, 5500, "CLM*B4~"},  // BS again after QQ
};

// MC's second claim returns to its first subscriber, a third claim to a new one.
const std::vector<Row> kSubscriberMetAgain = {
    {nullptr, 0, 0, 0, 0, 0, 10, "ISA*00~"},
    {"MC", 1, 1, 1, 0, 0, 2400, "HL*2~"},
    {"MC", 1, 1, 1, 1, 0, 5500, "CLM*1~"},
    {"MC", 1, 1, 2, 0, 0, 2400, "HL*3~"},
    {"MC", 1, 1, 2, 2, 0, 5500, "CLM*2~"},
    {"MC", 1, 1, 1, 3, 0, 5500, "CLM*3~"},
    {"MC", 1, 1, 1, 3, 1, 16100, "LX*1~"},
    {"MC", 1, 1, 3, 4, 0, 5500, "CLM*4~"},
    {"MC", 1, 1, 1, 3, 0, 5500, "NTE*SAME KEYS AS CLM 3~"},
    {nullptr, 999999, 0, 0, 0, 0, 24000, "SE*9~"},
};

// Letter case of the abbreviation, "XC" rows, deleted rows (marked below).
const std::vector<Row> kLetterCase = {
    {nullptr, 0, 0, 0, 0, 0, 10, "ISA*00~"},
    {"mc", 1, 1, 1, 1, 0, 5500, "CLM*LOWER~"},
    {"XC", 0, 0, 0, 7, 0, 5500, "CLM*NOID~"},
    {"MC", 1, 1, 1, 2, 0, 5500, "CLM*UPPER~"},
    {"Mc", 1, 1, 1, 2, 1, 16100, "LX*DELETED~"},
    {"xc", 0, 0, 0, 8, 0, 5500, "CLM*NOID2~"},
    {"MC", 1, 1, 1, 0, 0, 2400, "HL*OUT OF ORDER~"},
    {"BS", 2, 2, 2, 3, 0, 5500, "CLM*BS~"},
};

// Every row before the one above it: too many runs to merge.
std::vector<Row> scattered() {
    std::vector<Row> rows = {{nullptr, 0, 0, 0, 0, 0, 10, "ISA*00~"}};
    // Claims run from 200 down to 1, so each key is lower than the one before and the 200 rows
    // make 200 ascending runs of one row each.
    for (int claim = 200; claim > 0; --claim) rows.push_back({"MC", 1, 1, 1, claim, 0, 5500, "CLM~"});
    return rows;
}

// Two carriers row by row: more stretches than the plan keeps apart.
std::vector<Row> interleaved() {
    std::vector<Row> rows = {{nullptr, 0, 0, 0, 0, 0, 10, "ISA*00~"}};
    // Odd claims go to MC and even ones to BS: 1300 rows each, with no two neighbours sharing a
    // carrier.
    for (int claim = 1; claim <= 2600; ++claim)
        rows.push_back({claim % 2 ? "MC" : "BS", 1, 1, 1, claim, 0, 5500, "CLM~"});
    // Claim 0 sorts ahead of MC's claim 1 although it is stored after claim 2600, so copying the
    // rows in stored order would fail the comparison.
    rows.push_back({"MC", 1, 1, 1, 0, 0, 2400, "HL*OUT OF ORDER~"});
    rows.push_back({nullptr, 999999, 0, 0, 0, 0, 24000, "SE*9~"});
    return rows;
}

// NSF records: ties in the numbers sort by the first five characters, as
// bytes (upper case first), a blank record first, a shorter text first.
const std::vector<Row> kNsf = {
    {"MC", 0, 0, 0, 0, 0, 0, "AA0MC HEADER"},
    {"MC", 0, 1, 0, 0, 0, 0, "BA0PROVIDER"},
    {"MC", 0, 1, 0, 1, 0, 0, "CA0CLAIM"},
    {"MC", 0, 1, 0, 1, 1, 0, "FA0LINE"},
    {"MC", 0, 1, 0, 1, 1, 0, "EA0 AFTER FA0"},
    {"MC", 0, 1, 0, 1, 1, 0, "fa0 lower case"},
    {"MC", 0, 1, 0, 1, 1, 0, "FA"},
    {"MC", 0, 1, 0, 1, 1, 0, nullptr},
    {"BS", 0, 2, 0, 2, 0, 0, "CA0OTHER"},
    {"MC", 0, 1, 0, 999999, 999999, 0, "YA0"},
    {"MC", 0, 999999, 0, 1, 1, 0, "ZA0"},
};

// Rows are appended in list order to an empty table, so a row's index in rows is its zero-based
// record number, which deleted and poked refer to.
struct Case {
    const char* name;
    RawFormat format;
    std::vector<Row> rows;
    const char* abbr;
    std::vector<std::uint32_t> deleted;  // record numbers marked deleted
    // A whole number stored in a form SQL reads another way: (record, text of CLAIM).
    std::vector<std::pair<std::uint32_t, std::string>> poked;
};

class CarrierWorkTable : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        data_ = tmp_.path() / "data";
        fsys::create_directories(data_);
    }

    void makeRaw(const Case& c) {
        const fsys::path file = c.format == RawFormat::X12 ? common::tables::CreateRawANSITable(data_)
                                                           : common::tables::CreateRawNSFTable(data_);
        dbf::Table raw = dbf::Table::open(file);
        for (const Row& r : c.rows) {
            // Columns not set below keep a default-made value. The reference picks rows without a
            // carrier by CARRIER IS NULL, so for them the column is left alone, not set to an
            // empty text.
            std::vector<dbf::Value> v(raw.fields().size());
            auto set = [&](const char* name, dbf::Value value) { v[std::size_t(raw.fieldIndex(name))] = value; };
            if (r.carrier) set("CARRIER", std::string(r.carrier));
            if (r.rawdata) set("RAWDATA", std::string(r.rawdata));
            set("PRVHL", r.prvhl);
            set("CLAIM", r.claim);
            set("DETAIL", r.detail);
            if (c.format == RawFormat::X12) {
                set("LOOP", std::string("2300"));
                set("RCVHL", r.rcvhl);
                set("SBRHL", r.sbrhl);
                set("PATHL", std::int64_t{0});
                set("SEGINDEX", r.segindex);
            }
            raw.append(v);
        }
        for (std::uint32_t recno : c.deleted) raw.setDeleted(recno, true);
        if (!c.poked.empty()) {
            const std::string header = testsupport::readBytes(file).substr(0, 12);
            // Bytes 8 and 9 of a DBF header hold its length, low byte first: 0x61 0x01 gives 0x61
            // + 0x100 = 353. The casts through uint8_t keep a byte above 127 from turning negative
            // where char is signed.
            const auto headerLength = std::size_t(std::uint8_t(header[8])) | std::size_t(std::uint8_t(header[9])) << 8;
            const int claim = raw.fieldIndex("CLAIM");
            for (const auto& [recno, text] : c.poked) {
                // The whole field is rewritten, with blanks behind the text, so no digit of the
                // old number survives. The text must fit the column, or the patch would run past
                // the field.
                std::string field(std::size_t(raw.fields()[std::size_t(claim)].length), ' ');
                field.replace(0, text.size(), text);
                // A record starts at the header length plus its number times the record length,
                // and the field's offset comes on top. For {12, "2.0"} in kInterchanges this is
                // the CLAIM of BS's claim 2: the text changes, the value stays 2.
                testsupport::patchBytes(file, headerLength + recno * std::size_t(raw.recordLength()) +
                                                  std::size_t(raw.fieldOffset(claim)),
                                        field);
            }
        }
    }

    // The work table as the ordered statement makes it.
    void makeReference(db::Database& db, const Case& c, const std::string& table) {
        // Rows alike in all these keys are settled by the rowid added below, so they keep their
        // stored order; without it SQL could return them either way round. CLM*3 and the later NTE
        // row of kSubscriberMetAgain tie like this.
        const std::string keys = c.format == RawFormat::X12 ? "RCVHL, PRVHL, SBRHL, PATHL, CLAIM, DETAIL, SEGINDEX"
                                                            : "PRVHL, CLAIM, DETAIL, Left(RAWDATA, 5)";
        db.selectInto(table,
                      "SELECT * FROM " + std::string(RawTableOf(c.format)) +
                          " WHERE CARRIER IS NULL OR CARRIER = ? ORDER BY " + keys + ", rowid",
                      {std::string(c.abbr)});
    }

    // Returns whole record images, not parsed values: 2 and 2.0 are equal as numbers, yet their
    // bytes differ, and only the images show that.
    static std::vector<std::string> records(const fsys::path& file) {
        const dbf::Table t = dbf::Table::open(file, dbf::Table::Mode::ReadOnly);
        std::vector<std::string> out;
        std::string image(std::size_t(t.recordLength()), ' ');
        for (std::uint32_t i = 0; i < t.recordCount(); ++i) {
            t.readRecords(i, 1, image.data(), image.size());
            out.push_back(image);
        }
        return out;
    }

    testsupport::TempFolder tmp_;
    fsys::path data_;
};

TEST_P(CarrierWorkTable, HoldsWhatTheOrderedStatementMakes) {
    const Case& c = GetParam();
    makeRaw(c);
    db::Database db(data_);
    makeReference(db, c, "REFERENCE");
    const RawTablePlan plan(db, c.format);
    // Has to hold in every case, so neither scattered rows nor an oddly stored number may make the
    // raw table count as unreadable.
    ASSERT_TRUE(plan.readable());

    const auto expected = static_cast<std::int64_t>(records(db.tablePath("REFERENCE")).size());
    EXPECT_EQ(MakeCarrierWorkTable(db, plan, c.abbr, "MADE"), expected);

    const auto made = db.fields("MADE");
    const auto raw = db.fields(RawTableOf(c.format));
    ASSERT_EQ(made.size(), raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(made[i].name, raw[i].name);
        EXPECT_EQ(made[i].type, raw[i].type);
        EXPECT_EQ(made[i].length, raw[i].length);
    }
    // Neither query sorts, so this compares the order of the rows as well as their values.
    EXPECT_EQ(db.queryAll("SELECT * FROM MADE").rows, db.queryAll("SELECT * FROM REFERENCE").rows);
    EXPECT_EQ(records(db.tablePath("MADE")), records(db.tablePath("REFERENCE")));

    // The carriers, as SELECT DISTINCT lists them.
    std::vector<std::string> distinct;
    // The lists are compared in order, so carriers() has to match SELECT DISTINCT in sequence and
    // in how it treats mc and MC, not just as a set of names.
    for (const auto& row : db.queryAll("SELECT DISTINCT CARRIER FROM " + std::string(RawTableOf(c.format)) +
                                           " WHERE CARRIER IS NOT NULL AND CARRIER <> 'XC'")
                               .rows)
        distinct.push_back(std::get<std::string>(row[0]));
    EXPECT_EQ(plan.carriers(), distinct);
}

// In the letter-case rows, records 0 and 4 are the ISA row and the LX*DELETED row. BS is met in
// two stretches, with QQ between them. The lambda names each test after its case, so case names
// must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    RawTables, CarrierWorkTable,
    ::testing::Values(Case{"InterchangesInTurnFirstCarrier", RawFormat::X12, kInterchanges, "MC", {}, {}},
                      Case{"InterchangesInTurnCarrierMetTwice", RawFormat::X12, kInterchanges, "BS", {}, {}},
                      Case{"SubscriberMetAgain", RawFormat::X12, kSubscriberMetAgain, "MC", {}, {}},
                      Case{"LetterCaseExcludedAndDeletedRows", RawFormat::X12, kLetterCase, "MC", {0, 4}, {}},
                      Case{"TooScatteredToMerge", RawFormat::X12, scattered(), "MC", {}, {}},
                      Case{"InterleavedRowByRow", RawFormat::X12, interleaved(), "MC", {}, {}},
                      Case{"NumberStoredAnotherWay", RawFormat::X12, kInterchanges, "BS", {}, {{12, "2.0"}}},
                      Case{"NsfRecords", RawFormat::Nsf, kNsf, "MC", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CarrierWorkTableNames, OnlyLettersDigitsAndUnderscoreAndNeverOverATable) {
    testsupport::TempFolder tmp;
    common::tables::CreateRawANSITable(tmp.path());
    db::Database db(tmp.path());
    const RawTablePlan plan(db, RawFormat::X12);
    for (const char* bad : {"", "../MCANSI", "MC ANSI", "MC.ANSI"}) {
        // EXPECT_THROW would check only the exception's type, so the handler checks the kind, and
        // ADD_FAILURE marks a call that returned.
        try {
            MakeCarrierWorkTable(db, plan, "MC", bad);
            ADD_FAILURE() << bad;
        } catch (const db::DbError& e) {
            EXPECT_EQ(e.kind(), db::ErrorKind::BadName) << bad;
        }
    }
    common::tables::CreateRawNSFTable(tmp.path());
    // This table's name and extension differ from MCANSI.dbf in letter case. On a case-sensitive
    // file system a plain look for the file would miss it, yet the name has to count as taken.
    fsys::rename(tmp.path() / "RAW_NSF.dbf", tmp.path() / "mcansi.DBF");
    try {
        MakeCarrierWorkTable(db, plan, "MC", "MCANSI");
        ADD_FAILURE() << "made over an existing table";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.kind(), db::ErrorKind::Exists);
    }
    EXPECT_EQ(db.tableNames().size(), 2u);  // RAW_ANSI and mcansi only

    // Without a raw table.
    testsupport::TempFolder empty;
    db::Database none(empty.path());
    // The constructor itself throws, so a missing raw table is not something to be asked of
    // readable() afterwards.
    EXPECT_THROW(RawTablePlan(none, RawFormat::Nsf), db::DbError);
}

}  // namespace
}  // namespace qm::intake
