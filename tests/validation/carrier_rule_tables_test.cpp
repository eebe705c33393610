// The rule tables held in memory answer every lookup as the table's own
// statement does: numbers by value, text without regard to letter case,
// blanks never, rows in SEQ (or stored) order; a table of another layout is
// asked by its statement.
#include "validation/carrier_rule_tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db/database.h"
#include "temp_folder.h"
#include "validation/lookup_keys.h"

namespace qm::validation {
namespace {

using dbf::FieldType;

// One stored value and the whole-number key expected from it. An empty key means the value must
// yield none. textColumn changes the reading of the same value: the string "10" gives 10 in a text
// column and nothing in a column that is not text.
struct KeyCase {
    db::Value stored;
    bool textColumn;
    std::optional<std::int64_t> key;
};

TEST(LookupKeys, AWholeNumberFindsWhatTheStatementFinds) {
    // Text yields a key only when it is spelled just as the number itself would be written: "10"
    // and "-3" do, while "010", " 10", "-0" and "1e1" do not, since a text comparison with 10, 0
    // or -3 would not match them. A double counts only when it is whole, so 10.0 gives 10 and 10.5
    // gives none.
    const std::vector<KeyCase> cases = {
        {std::int64_t{10}, false, 10},     {10.0, false, 10},
        {10.5, false, std::nullopt},       {db::Value{}, false, std::nullopt},
        {true, false, 1},                  {std::string("10"), true, 10},
        {std::string("-3"), true, -3},     {std::string("010"), true, std::nullopt},
        {std::string(" 10"), true, std::nullopt}, {std::string("-0"), true, std::nullopt},
        {std::string("1e1"), true, std::nullopt}, {std::string("10"), false, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const KeyCase& c = cases[i];
        // No case expects -99, so a call that reports success without setting the key fails the
        // comparison below.
        std::int64_t key = -99;
        const bool found = wholeNumberKey(c.stored, c.textColumn, key);
        EXPECT_EQ(found, c.key.has_value()) << "case " << i;
        // Both sides are tested because c.key may be empty; a disagreement has already been
        // reported above.
        if (found && c.key) {
            EXPECT_EQ(key, *c.key) << "case " << i;
        }
    }
    // The j is raised but the ä stays as it is, so folding must not reach beyond the plain
    // letters.
    EXPECT_EQ(caseBlindKey("j1234-ä"), "J1234-ä");
}

class RuleTableLookups : public ::testing::Test {
protected:
    void SetUp() override {
        db::Database db(tmp.path());
        for (const char* name : {"XXVALID", "YYVALID"}) {
            // Both tables get the same rows and differ only in the type of SEGINDEX, which lets
            // one set of expectations cover both ways of answering.
            const FieldType seg = std::string(name) == "XXVALID" ? FieldType::Numeric : FieldType::Character;
            db.createTable(name, {{"SEGINDEX", seg, 6, 0},
                                  {"ELEMENT", FieldType::Numeric, 3, 0},
                                  {"SUBELEMENT", FieldType::Numeric, 3, 0},
                                  {"SEQ", FieldType::Numeric, 4, 0},
                                  {"VALUE", FieldType::Character, 40, 0}});
            const std::string insert =
                std::string("INSERT INTO ") + name + " (SEGINDEX, ELEMENT, SUBELEMENT, SEQ, VALUE) VALUES (?, ?, ?, ?, ?)";
            const db::Value segValue = seg == FieldType::Numeric ? db::Value{std::int64_t{2500}}
                                                                 : db::Value{std::string("2500")};
            // Stored with SEQ 3, 1, 2, so an answer in stored order would differ from one in SEQ
            // order.
            db.exec(insert, {segValue, std::int64_t{1}, std::int64_t{0}, std::int64_t{3}, std::string("S=Secondary")});
            db.exec(insert, {segValue, std::int64_t{1}, std::int64_t{0}, std::int64_t{1}, std::string("P=Primary")});
            db.exec(insert, {segValue, std::int64_t{1}, std::int64_t{0}, std::int64_t{2}, db::Value{}});
            db.exec(insert, {segValue, std::int64_t{2}, std::int64_t{0}, std::int64_t{1}, std::string("18")});
            // A blank SEGINDEX must not be taken for 0: the lookup of segment 0, element 1 would
            // otherwise return this row.
            db.exec(insert, {db::Value{}, std::int64_t{1}, std::int64_t{0}, std::int64_t{1}, std::string("blank")});
        }
        db.createTable("XXCPT", {{"CPT", FieldType::Character, 10, 0}, {"ICD9", FieldType::Character, 10, 0}});
        // The same code in two letter cases, with another code between them: one lookup has to
        // gather both rows, in stored order as there is no SEQ column.
        db.exec("INSERT INTO XXCPT (CPT, ICD9) VALUES ('j1234', '4019'), ('99213', '25000'), ('J1234', 'v700')");
        db.createTable("ICD9s", {{"ICD9", FieldType::Character, 10, 0}});
        db.exec("INSERT INTO ICD9s (ICD9) VALUES ('v700'), ('4019')");
    }

    // The expected side of the comparison: asks the table directly, with SUBELEMENT fixed at 0. A
    // blank VALUE stays in the list as an empty string.
    std::vector<std::string> statementValues(const std::string& table, std::int64_t seg, std::int64_t el) {
        std::vector<std::string> out;
        auto rows = db::Database(tmp.path())
                        .query("SELECT VALUE FROM " + table +
                                   " WHERE SEGINDEX = ? AND ELEMENT = ? AND SUBELEMENT = 0 ORDER BY SEQ",
                               {seg, el});
        while (rows.next()) out.push_back(rows.text(0));
        return out;
    }

    testsupport::TempFolder tmp;
};

TEST_F(RuleTableLookups, ValidValuesInMemoryAndByStatementAgree) {
    db::Database db(tmp.path());
    CarrierRuleTables tables;
    // XXVALID is held in memory; YYVALID (SEGINDEX a text column) is asked by its statement.
    for (const char* table : {"XXVALID", "YYVALID"}) {
        SCOPED_TRACE(table);
        // In turn: three rows with one blank, a single row, no row, and the segment number a blank
        // could be mistaken for.
        for (const auto& [seg, el] : std::vector<std::pair<std::int64_t, std::int64_t>>{{2500, 1}, {2500, 2}, {2500, 3}, {0, 1}}) {
            const ValidValueRows& got = tables.validValues(db, table, seg, el, 0);
            EXPECT_EQ(got.values, statementValues(table, seg, el)) << seg << "-" << el;
            EXPECT_EQ(got.anyBlank, seg == 2500 && el == 1);
        }
    }
    EXPECT_EQ(tables.validValues(db, "XXVALID", 2500, 1, 0).values, (std::vector<std::string>{"P=Primary", "", "S=Secondary"}));
    // A missing table raises an error here, whereas cptTableExists answers false for one.
    EXPECT_THROW(tables.validValues(db, "ZZVALID", 2500, 1, 0), db::DbError);
}

TEST_F(RuleTableLookups, ProcedureAndDiagnosisCodesCompareWithoutCase) {
    db::Database db(tmp.path());
    CarrierRuleTables tables;
    EXPECT_TRUE(tables.cptTableExists(db, "XXCPT"));
    EXPECT_FALSE(tables.cptTableExists(db, "YYCPT"));
    // Case is ignored in the search only; the codes come back as stored, so v700 keeps its small
    // letter.
    EXPECT_EQ(tables.cptICD9(db, "XXCPT", "J1234"), (std::vector<std::string>{"4019", "v700"}));
    EXPECT_EQ(tables.cptICD9(db, "XXCPT", "j1234"), (std::vector<std::string>{"4019", "v700"}));
    EXPECT_TRUE(tables.cptICD9(db, "XXCPT", "J123").empty());
    EXPECT_TRUE(tables.cptICD9(db, "XXCPT", "").empty());
    EXPECT_TRUE(tables.icd9Listed(db, "ICD9s", "V700"));
    EXPECT_TRUE(tables.icd9Listed(db, "ICD9s", "4019"));
    EXPECT_FALSE(tables.icd9Listed(db, "ICD9s", "V70"));
    // A trailing blank counts as part of the code, and a shortened code such as V70 does not match
    // v700.
    EXPECT_FALSE(tables.icd9Listed(db, "ICD9s", "4019 "));
    EXPECT_FALSE(tables.icd9Listed(db, "ICD9s", ""));
}

}  // namespace
}  // namespace qm::validation
