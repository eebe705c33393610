// Tables written by another program whose fields hold bytes their type
// cannot mean: a date field with letters reads as a typed error naming the
// file (or table) and the field, as a number field with letters does.
#include <gtest/gtest.h>

#include <string>

#include "db_fixture.h"
#include "platform/db/recordset.h"

namespace qm::db::testing {
namespace {

// OTHERPRG.dbf: NAME C(4), AMOUNT N(5), DOS D; one record, "ANNA", 12, 20240131.
constexpr std::size_t kRecordStart = 32 + 3 * 32 + 1;
constexpr std::size_t kAmountAt = kRecordStart + 1 + 4;
constexpr std::size_t kDosAt = kAmountAt + 5;

class ForeignBytes : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        makeFile("OTHERPRG.dbf", {C("NAME", 4), N("AMOUNT", 5), D("DOS")}, {{T("ANNA"), I(12), T("20240131")}});
    }
    void patch(std::size_t at, const std::string& bytes) { testsupport::patchBytes(dir / "OTHERPRG.dbf", at, bytes); }
};

TEST_F(ForeignBytes, FieldsHoldingWhatTheirTypeCannotMeanAreTypedErrors) {
    const struct {
        const char* field;
        std::size_t at;
        const char* bytes;
        const char* stored;  // what the record held before
    } cases[] = {
        {"AMOUNT", kAmountAt, "ab12 ", "   12"},
        {"DOS", kDosAt, "NotAYear", "20240131"},
        {"DOS", kDosAt, "20241301", "20240131"},  // month 13
        {"DOS", kDosAt, "2024-1-1", "20240131"},
        {"DOS", kDosAt, "  202401", "20240131"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = '" + c.bytes + "'");
        patch(c.at, c.bytes);

        // The codec names the file and the field.
        const dbf::Table table = dbf::Table::open(dir / "OTHERPRG.dbf");
        try {
            (void)table.get(0, table.fieldIndex(c.field));
            ADD_FAILURE() << "read without error";
        } catch (const dbf::DbfError& e) {
            EXPECT_EQ(e.kind(), dbf::ErrorKind::BadValue);
            EXPECT_NE(std::string(e.what()).find("OTHERPRG.dbf"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
        }

        // SQL and a cursor name the table and the field.
        Database db(dir);
        const auto expectBadValue = [&](auto&& read) {
            try {
                read();
                ADD_FAILURE() << "read without error";
            } catch (const DbError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::BadValue) << e.what();
                EXPECT_NE(std::string(e.what()).find("OTHERPRG"), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
            }
        };
        expectBadValue([&] { column(db, std::string("SELECT ") + c.field + " FROM OTHERPRG"); });
        expectBadValue([&] { (void)Recordset::openTable(db, "OTHERPRG").get(c.field); });
        // The other fields of the record still read.
        EXPECT_EQ(column(db, "SELECT NAME FROM OTHERPRG"), Strings{"ANNA"});
        patch(c.at, c.stored);
    }
}

TEST_F(ForeignBytes, DatesReadAsDatesAndZerosAsNoDate) {
    Database db(dir);
    EXPECT_EQ(column(db, "SELECT DOS FROM OTHERPRG"), Strings{"2024-01-31"});
    patch(kDosAt, "00000000");
    EXPECT_EQ(column(db, "SELECT DOS FROM OTHERPRG"), Strings{"<null>"});
    EXPECT_EQ(dbf::Table::open(dir / "OTHERPRG.dbf").get(0, 2), dbf::Value{});
}

}  // namespace
}  // namespace qm::db::testing
