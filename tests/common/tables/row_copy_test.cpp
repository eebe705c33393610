/*
 * Runs copyRowsByName from one freshly made table into another and checks both the copied values
 * and the counts in the returned report. The first test sends a single value through a pair of
 * one-column tables for each kind of conversion; the second uses several columns and rows to check
 * matching, order and skipped records. Sources are built with makeTable and opened read-only, and
 * results are read back from disk with liveRows, so what is compared is what reached the file.
 */
#include "common/tables/row_copy.h"

#include <gtest/gtest.h>

#include "table_test_support.h"

namespace qm::common::tables {
namespace {

using namespace testing;
using dbf::FieldDef;
using dbf::FieldType;
using dbf::Value;

// One value and one pair of field definitions. cut counts a value that was shortened but kept,
// dropped a value that became blank because the new field cannot hold it; no case below has both.
struct ConversionCase {
    const char* name;
    FieldDef from;
    Value value;
    FieldDef to;
    Value expected;
    std::size_t cut;
    std::size_t dropped;
};

TEST(CopyRowsByName, ConvertsEachValueToItsNewField) {
    const FieldDef text10{"V", FieldType::Character, 10, 0};
    const FieldDef text3{"V", FieldType::Character, 3, 0};
    const FieldDef whole4{"V", FieldType::Numeric, 4, 0};
    const FieldDef whole11{"V", FieldType::Numeric, 11, 0};
    const FieldDef money{"V", FieldType::Numeric, 19, 4};
    const FieldDef date{"V", FieldType::Date, 8, 0};
    const FieldDef yesNo{"V", FieldType::Logical, 1, 0};
    // Text that is too long loses its end (123456 into three characters gives 123), but a number
    // too large for a numeric field is dropped whole, as its leading digits alone would be a
    // different amount. The rounding case pins 2.5 to 2, not 3, and yes becomes -1.
    const std::vector<ConversionCase> cases = {
        {"text kept", text10, text("ABC"), text10, text("ABC"), 0, 0},
        {"text cut to a narrower field", text10, text("ABCDEFGH"), text3, text("ABC"), 1, 0},
        {"text that fits a narrower field", text10, text("AB"), text3, text("AB"), 0, 0},
        {"blank stays blank", text10, Value{}, text3, Value{}, 0, 0},
        {"number into text", whole11, num(1234), text10, text("1234"), 0, 0},
        {"number into narrow text is cut", whole11, num(123456), text3, text("123"), 1, 0},
        {"numeric text into number", text10, text("42"), whole11, num(42), 0, 0},
        {"decimal text into money", text10, text("12.5"), money, Value{12.5}, 0, 0},
        {"non-numeric text into number", text10, text("12AB"), whole11, Value{}, 0, 1},
        {"number too large for its field", whole11, num(123456), whole4, Value{}, 0, 1},
        {"money rounds into a whole number", money, Value{2.5}, whole11, num(2), 0, 0},
        {"money widens", money, Value{1234.56}, money, Value{1234.56}, 0, 0},
        {"date kept", date, text("20240229"), date, text("20240229"), 0, 0},
        {"date text into date", text10, text("20231231"), date, text("20231231"), 0, 0},
        {"text that is no date", text10, text("31/12/2023"), date, Value{}, 0, 1},
        {"yes/no kept", yesNo, Value{true}, yesNo, Value{true}, 0, 0},
        {"text flag into yes/no", text3, text("Y"), yesNo, Value{true}, 0, 0},
        {"number into yes/no", whole11, num(0), yesNo, Value{false}, 0, 0},
        {"yes/no into number", yesNo, Value{true}, whole11, num(-1), 0, 0},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case lets all of them reuse the names OLD.dbf and NEW.dbf.
        TempFolder folder;
        makeTable(folder.path() / "OLD.dbf", {c.from}, {{c.value}});
        dbf::Table source = dbf::Table::open(folder.path() / "OLD.dbf", dbf::Table::Mode::ReadOnly);
        dbf::Table target = dbf::Table::create(folder.path() / "NEW.dbf", {c.to});
        const CopyReport report = copyRowsByName(source, target);
        EXPECT_EQ(report.rows, 1u);
        EXPECT_EQ(report.valuesCut, c.cut);
        EXPECT_EQ(report.valuesDropped, c.dropped);
        const auto rows = liveRows(folder.path() / "NEW.dbf");
        // Stops before rows[0] is read if the copy wrote nothing.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], c.expected);
    }
}

TEST(CopyRowsByName, MatchesColumnsByNameSkipsDeletedRowsAndKeepsOrder) {
    TempFolder folder;
    // Record 1, the row with two, is flagged deleted, so three of the four rows count. The column
    // a is upper case in the target, where the columns also stand in another order.
    makeTable(folder.path() / "OLD.dbf",
              {{"B", FieldType::Character, 5, 0}, {"OLDONLY", FieldType::Character, 5, 0},
               {"a", FieldType::Numeric, 5, 0}},
              {{text("one"), text("x"), num(1)},
               {text("two"), text("y"), num(2)},
               {text("three"), text("z"), num(3)},
               {text("four"), text("w"), num(4)}},
              {1});
    dbf::Table source = dbf::Table::open(folder.path() / "OLD.dbf", dbf::Table::Mode::ReadOnly);
    dbf::Table target = dbf::Table::create(
        folder.path() / "NEW.dbf",
        {{"A", FieldType::Numeric, 5, 0}, {"NEWONLY", FieldType::Character, 5, 0}, {"B", FieldType::Character, 5, 0}});
    const CopyReport report = copyRowsByName(source, target);
    EXPECT_EQ(report.rows, 3u);
    EXPECT_EQ(report.columnsLeftBehind, std::vector<std::string>{"OLDONLY"});
    const std::vector<Row> expected = {{num(1), Value{}, text("one")},
                                       {num(3), Value{}, text("three")},
                                       {num(4), Value{}, text("four")}};
    EXPECT_EQ(liveRows(folder.path() / "NEW.dbf"), expected);
}

}  // namespace
}  // namespace qm::common::tables
