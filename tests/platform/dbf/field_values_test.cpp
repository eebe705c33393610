// Values through real table files: each type written and read back, blanks,
// widths, bad values.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/dbf/dbf.h"
#include "platform/dbf/temp_folder.h"

namespace qm::dbf {
namespace {

using test::TempFolder;

// Tests dbf::Table on its own, with no SQL: values go in through append, put or putRecord and are
// checked both as typed values from get and as the stored characters from raw. The layout built
// here has one field or more of each type under test and serves the round trip and the blank test;
// the other tests make small tables of their own. Refused values must throw a DbfError and leave
// the record and the record count as they were.
std::vector<FieldDef> everyType() {
    return {{"NAME", FieldType::Character, 10, 0}, {"COUNT", FieldType::Numeric, 6, 0},
            {"AMOUNT", FieldType::Numeric, 9, 2},  {"RATE", FieldType::Float, 8, 3},
            {"BORN", FieldType::Date, 8, 0},       {"ACTIVE", FieldType::Logical, 1, 0},
            {"NOTES", FieldType::Memo, 10, 0}};
}

TEST(DbfValues, EveryTypeRoundTripsThroughTheFile) {
    TempFolder dir;
    {
        // The inner block ends this Table before the file is opened again, so the checks below
        // read what reached the disk.
        Table t = Table::create(dir / "people.dbf", everyType());
        EXPECT_EQ(t.append({std::string("Ann  Lee"), std::int64_t{-42}, 1234.5, 0.125, std::string("2024-02-29"),
                            true, std::string("line one\r\nline two")}),
                  0u);
        // Values are converted to the field's type: the integer 3 reads back as 3.0 from AMOUNT,
        // and the text " 2.5 " as the number 2.5 from RATE. The append returns the number of the
        // new record, counted from zero.
        EXPECT_EQ(t.append({std::string("Bob"), std::int64_t{7}, std::int64_t{3}, std::string(" 2.5 "),
                            std::string("19991231"), false, std::string(600, 'x')}),
                  1u);
    }
    Table t = Table::open(dir / "people.dbf");
    ASSERT_EQ(t.recordCount(), 2u);
    // The hyphens of the date are gone, while the two blanks inside the name are kept.
    EXPECT_EQ(t.getRecord(0), (std::vector<Value>{std::string("Ann  Lee"), std::int64_t{-42}, 1234.5, 0.125,
                                                  std::string("20240229"), true,
                                                  std::string("line one\r\nline two")}));
    EXPECT_EQ(t.getRecord(1), (std::vector<Value>{std::string("Bob"), std::int64_t{7}, 3.0, 2.5,
                                                  std::string("19991231"), false, std::string(600, 'x')}));
    EXPECT_EQ(t.raw(1, 0), "Bob       ");
    // 1234.50 takes 7 of the 9 places, so two blanks stand before it. Text is padded on the right
    // instead, as Bob is above.
    EXPECT_EQ(t.raw(0, 2), "  1234.50");
    EXPECT_EQ(t.raw(0, 3), "   0.125");
    EXPECT_FALSE(t.isDeleted(0));
}

TEST(DbfValues, BlankFieldsReadAsNullAndNullOrEmptyWritesBlanks) {
    TempFolder dir;
    Table t = Table::create(dir / "blank.dbf", everyType());
    // An empty list is a valid record in which each field is blank.
    t.append({});
    // Empty text, text of blanks, a null and, for a logical, a question mark mean no value. Each
    // is stored as blanks over the field's full length, so the question mark itself does not reach
    // the file.
    t.append({std::string(""), std::string(""), std::string("  "), std::monostate{}, std::string(""),
              std::string("?"), std::string("")});
    for (std::uint32_t r = 0; r < 2; ++r) {
        for (int f = 0; f < 7; ++f) {
            EXPECT_TRUE(isNull(t.get(r, f))) << "record " << r << " field " << f;
            EXPECT_EQ(t.raw(r, f), std::string(static_cast<std::size_t>(t.fields()[f].length), ' '));
        }
    }
    // A null must also clear a field that already holds something.
    t.put(0, 0, std::string("x"));
    t.put(0, 0, std::monostate{});
    EXPECT_TRUE(isNull(t.get(0, 0)));
}

TEST(DbfValues, BytesAreKeptAsTheyAre) {
    TempFolder dir;
    Table t = Table::create(dir / "bytes.dbf", {{"RAW", FieldType::Character, 12, 0}});
    // The literals are split because B and C are hex digits and would be drawn into the escape
    // before them. With the two blanks and the x this makes 11 bytes in a field of 12: the one
    // byte of padding is dropped on reading, the blanks inside stay.
    const std::string bytes = std::string("A\x1c" "B\x1d" "C\x1f\xe9\xfc", 8) + "  x";
    t.append({bytes});
    EXPECT_EQ(t.get(0, 0), Value(bytes));
}

// One number and the characters it should become. `length` is the whole width of the field, with
// sign, decimal point and decimals counted in it.
struct NumberCase {
    int length;
    int decimals;
    Value in;
    std::string stored;  // empty: expect ValueTooWide
};

TEST(DbfValues, NumbersAreRightAlignedWithTheirDecimals) {
    // Width is judged on the finished text: 123 with two decimals is 123.00, 6 characters for 5
    // places, and -12345 fails by its sign. Rounding comes first, so -0.001 becomes 0.00 without a
    // minus, and 1.25 to one decimal gives 1.2, the even neighbour of an exact half. The smallest
    // 64-bit integer fills its 20 places to the digit, which a detour through double could not
    // promise for integers of that size.
    const NumberCase cases[] = {
        {5, 0, std::int64_t{12}, "   12"},     {5, 0, std::int64_t{-1234}, "-1234"},
        {5, 0, std::int64_t{123456}, ""},      {5, 0, std::int64_t{-12345}, ""},
        {8, 2, 3.14159, "    3.14"},           {8, 2, std::int64_t{5}, "    5.00"},
        {8, 2, -0.001, "    0.00"},            {6, 2, 1234.5, ""},
        {6, 0, 2.0, "     2"},                 {4, 1, std::string("+1.25"), " 1.2"},
        {10, 0, std::string("9876543210"), "9876543210"},
        {20, 0, std::int64_t{-9223372036854775807LL}, "-9223372036854775807"},
        {10, 2, 1e25, ""},                     {5, 2, std::int64_t{123}, ""},
        {20, 0, std::int64_t{INT64_MIN}, "-9223372036854775808"},
    };
    TempFolder dir;
    int n = 0;
    for (const NumberCase& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n));
        // The field's width changes with each case, so each gets a table file of its own.
        Table t = Table::create(dir / ("n" + std::to_string(n++) + ".dbf"),
                                {{"V", FieldType::Numeric, c.length, c.decimals}});
        if (c.stored.empty()) {
            try {
                t.append({c.in});
                ADD_FAILURE() << "no error";
            } catch (const DbfError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::ValueTooWide);
                EXPECT_EQ(e.number(), 3163);
            }
            // The refused value must not leave a blank record behind.
            EXPECT_EQ(t.recordCount(), 0u);
        } else {
            t.append({c.in});
            EXPECT_EQ(t.raw(0, 0), c.stored);
        }
    }
}

TEST(DbfValues, WholeNumbersReadAsIntegerOthersAsReal) {
    TempFolder dir;
    Table t = Table::create(dir / "n.dbf", {{"I", FieldType::Numeric, 5, 0}, {"R", FieldType::Float, 7, 2}});
    t.append({std::int64_t{4}, std::int64_t{4}});
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(t.get(0, 0)));
    // Comparing Values also compares the type held, so an integer 4 would not pass for 4.0 here.
    EXPECT_EQ(t.get(0, 1), Value(4.0));
}

TEST(DbfValues, DatesAcceptTwoSpellingsAndRefuseNonsense) {
    TempFolder dir;
    Table t = Table::create(dir / "d.dbf", {{"D", FieldType::Date, 8, 0}});
    t.append({});
    const std::pair<std::string, std::string> good[] = {
        {"20240131", "20240131"}, {"2000-02-29", "20000229"}, {" 19990101 ", "19990101"}};
    // The last good date stays in the record, and the loop over bad ones relies on it: after each
    // refusal the field must still read 19990101.
    for (const auto& [in, out] : good) {
        t.put(0, 0, in);
        EXPECT_EQ(t.get(0, 0), Value(out)) << in;
    }
    // 1900 was no leap year, since a century year must divide by 400, as 2000 in the good list
    // does. The rest fail on the day, the month, the separator, the length or for not being
    // digits.
    const std::string bad[] = {"2023-02-29", "20241301", "20240100", "2024/01/01", "240101", "tomorrow",
                               "1900-02-29"};
    for (const std::string& in : bad) {
        try {
            t.put(0, 0, in);
            ADD_FAILURE() << in;
        } catch (const DbfError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::BadValue) << in;
        }
        EXPECT_EQ(t.get(0, 0), Value(std::string("19990101"))) << in;
    }
    // A number is refused even when its digits would spell a valid date.
    EXPECT_THROW(t.put(0, 0, std::int64_t{20240101}), DbfError);
}

TEST(DbfValues, LogicalBytesReadTheDbaseWay) {
    TempFolder dir;
    Table t = Table::create(dir / "l.dbf", {{"L", FieldType::Logical, 1, 0}});
    t.append({});
    // Adds up to 66, the offset of the field's single byte counted from the start of the file.
    const std::size_t firstField = 32 + 32 + 1 + 1;  // header, one descriptor, terminator, deletion flag
    const std::pair<std::string, Value> cases[] = {
        {"T", true}, {"t", true}, {"Y", true}, {"y", true}, {"F", false}, {"f", false},
        {"N", false}, {"n", false}, {"?", std::monostate{}}, {" ", std::monostate{}}};
    for (const auto& [stored, want] : cases) {
        // Writing through put would turn these letters into T or F, so the byte is set in the file
        // itself. The Table stays open meanwhile, and get must see each change.
        test::patchBytes(dir / "l.dbf", firstField, stored);
        EXPECT_EQ(t.get(0, 0), want) << stored;
    }
    t.put(0, 0, true);
    EXPECT_EQ(t.raw(0, 0), "T");
    t.put(0, 0, std::int64_t{0});
    EXPECT_EQ(t.raw(0, 0), "F");
    // Any accepted spelling is stored as T or F: y goes in and T is in the file.
    t.put(0, 0, std::string("y"));
    EXPECT_EQ(t.raw(0, 0), "T");
    EXPECT_THROW(t.put(0, 0, std::string("maybe")), DbfError);
    EXPECT_EQ(t.raw(0, 0), "T");
}

TEST(DbfValues, TooWideTextThrowsAndLeavesTheRecordAlone) {
    TempFolder dir;
    Table t = Table::create(dir / "w.dbf", {{"A", FieldType::Character, 3, 0}, {"B", FieldType::Character, 3, 0}});
    t.append({std::string("abc"), std::string("def")});
    try {
        // Four characters for a field of three; the text must be refused, not cut to ghi.
        t.put(0, 1, std::string("ghij"));
        ADD_FAILURE() << "no error";
    } catch (const DbfError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::ValueTooWide);
        EXPECT_NE(std::string(e.what()).find("w.dbf"), std::string::npos) << e.what();
    }
    // The first value fits and the second does not. Nothing may be written until the whole record
    // has been checked, or field A would now hold xyz.
    EXPECT_THROW(t.putRecord(0, {std::string("xyz"), std::string("wxyz")}), DbfError);
    EXPECT_THROW(t.append({std::string("x"), std::string("wxyz")}), DbfError);
    EXPECT_EQ(t.getRecord(0), (std::vector<Value>{std::string("abc"), std::string("def")}));
    EXPECT_EQ(t.recordCount(), 1u);
}

TEST(DbfValues, TextIntoNumberIsADataTypeMismatch) {
    TempFolder dir;
    Table t = Table::create(dir / "m.dbf", {{"N", FieldType::Numeric, 5, 0}});
    t.append({std::int64_t{1}});
    try {
        // The text fits the width and starts with digits, yet it must not be taken as 12. The kind
        // is BadValue, which keeps it apart from a number that is too wide.
        t.put(0, 0, std::string("12a"));
        ADD_FAILURE() << "no error";
    } catch (const DbfError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::BadValue);
        EXPECT_EQ(e.number(), 3464);
    }
    EXPECT_EQ(t.get(0, 0), Value(std::int64_t{1}));
}

}  // namespace
}  // namespace qm::dbf
