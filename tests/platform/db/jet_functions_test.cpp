// The old engine's functions, called from SQL, as a table of cases.
#include <regex>

#include "db_fixture.h"
#include "platform/db/field_values.h"
#include "platform/db/sql_text.h"

namespace qm::db::testing {
namespace {

// Gives these tests their own group name; the temporary folder comes from the base fixture and
// stays empty, since the functions need no table.
class JetFunctions : public DbTest {};

// One call and its result. The parameters are bound to the marks in the expression, so bytes
// outside ASCII reach the function without passing through the SQL text.
struct Case {
    const char* expr;
    Params params;
    // Compared by type as well as content: Val of ' 1 2 3abc' must be the integer 123, while Val
    // of '3.25' must be a real number.
    Value expected;
};

TEST_F(JetFunctions, TableOfCases) {
    Database db(dir);
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The double nearest 2.675 lies
    // slightly below it, yet the result is 2.68, so rounding must follow the decimal digits.
    // Rounding comes before grouping and sign: 999.999 carries to 1,000.00, and -0.001 loses its
    // minus. In date patterns mm means the month, but minutes after hh. Text that is neither
    // number nor date passes through unchanged, and null stays null.
    const Case cases[] = {
        {"UCase(?)", {T("abc dé")}, T("ABC Dé")},  // UTF-8 bytes are not Windows-1252 letters
        {"UCase(?)", {T("a\xE9\xFF")}, T("A\xC9\x9F")},  // Windows-1252 letters
        {"LCase(?)", {T("AbC\xC9")}, T("abc\xE9")},
        {"UCase(?)", {Null}, Null},
        {"Left(?, 3)", {T("NM1*85")}, T("NM1")},
        {"LEFT (?, 10)", {T("short")}, T("short")},
        {"left(?, 0)", {T("abc")}, T("")},
        {"Right(?, 2)", {T("AB050103.F00")}, T("00")},
        {"Right(?, 20)", {T("abc")}, T("abc")},
        {"Mid(?, 2)", {T("abcdef")}, T("bcdef")},
        {"Mid(?, 2, 3)", {T("abcdef")}, T("bcd")},
        {"Mid(?, 9, 3)", {T("abcdef")}, T("")},
        {"Mid(?, 2, 3)", {I(123456)}, T("234")},
        {"Len(?)", {T("abc ")}, I(4)},
        {"Len(?)", {T("\xC9t\xE9")}, I(3)},  // bytes, not UTF-8 characters
        {"Len(?)", {125.5}, I(5)},
        {"Len(?)", {Null}, Null},
        {"Val(?)", {T(" 1 2 3abc")}, I(123)},
        {"Val(?)", {T("1,250.00")}, I(1)},
        {"Val(?)", {T("-12.5e1x")}, I(-125)},
        {"Val(?)", {T("3.25")}, 3.25},
        {"Val(?)", {T("&H1F")}, I(31)},
        {"Val(?)", {T("abc")}, I(0)},
        {"Val(?)", {T("")}, I(0)},
        {"Val(?)", {I(42)}, I(42)},
        {"Format(?, '0')", {2.5}, T("3")},
        {"Format(?, '0')", {-2.5}, T("-3")},
        {"Format(?, '0.00')", {2.675}, T("2.68")},
        {"Format(?, '0.00')", {I(40)}, T("40.00")},
        {"Format(?, '0.00')", {T("12.345")}, T("12.35")},
        {"Format(?, '#,##0.00')", {1234567.891}, T("1,234,567.89")},
        {"Format(?, '#,##0.00')", {-0.001}, T("0.00")},
        {"Format(?, '#,##0.00')", {999.999}, T("1,000.00")},
        {"Format(?, '00000')", {I(42)}, T("00042")},
        {"Format(?, '00000')", {I(-42)}, T("-00042")},
        {"Format(?, '#,###')", {I(0)}, T("")},
        {"Format(?, '0.00')", {T("n/a")}, T("n/a")},
        {"Format(?, 'yyyymmdd')", {T("2005-01-07")}, T("20050107")},
        {"Format(?, 'mm/dd/yyyy')", {T("20050107")}, T("01/07/2005")},
        {"Format(?, 'MM/DD/YY')", {T("2005-01-07 13:04:05")}, T("01/07/05")},
        {"Format(?, 'yymmdd')", {T("2005-01-07")}, T("050107")},
        {"Format(?, 'ccyymmdd')", {T("1999-12-31")}, T("19991231")},
        {"Format(?, 'hh:nn:ss')", {T("2005-01-07 13:04:05")}, T("13:04:05")},
        {"Format(?, 'hh:mm:ss')", {T("13:04:05")}, T("13:04:05")},
        {"Format(?, 'yyyymmdd')", {T("01/07/2005")}, T("20050107")},
        {"Format(?, 'yyyymmdd')", {T("not a date")}, T("not a date")},
        {"Format(?, '0')", {Null}, Null},
        {"Trim(?)", {T("  ab  ")}, T("ab")},
        {"RTrim(?)", {T("  ab  ")}, T("  ab")},
        {"LTrim(?)", {T("  ab  ")}, T("ab  ")},
    };
    for (const auto& c : cases) {
        // Without a FROM clause the statement gives exactly one row with one column, the value of
        // the call.
        const std::string sql = std::string("SELECT ") + c.expr;
        RowSet r = db.queryAll(sql, c.params);
        // Stops the test when the row is missing, because the next line reads it by index.
        ASSERT_EQ(r.rows.size(), 1u) << sql;
        EXPECT_EQ(r.rows[0][0], c.expected) << sql << " gave '" << asText(r.rows[0][0]) << "'";
    }
}

TEST_F(JetFunctions, NowAndDateAreLocalTimeText) {
    Database db(dir);
    // All three are asked in one statement, so a change of day between them is very unlikely. The
    // third is SQLite's own date() and serves as the measure for Date().
    RowSet r = db.queryAll("SELECT Now(), Date(), date('now', 'localtime')");
    const std::string now = asText(r.rows[0][0]);
    // The whole text must match, so a fraction of a second or a zone suffix would fail.
    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << now;
    EXPECT_EQ(asText(r.rows[0][1]), asText(r.rows[0][2]));
    EXPECT_EQ(column(db, "SELECT date('2005-01-07', '+1 day')"), Strings{"2005-01-08"});  // SQLite's date() stays
}

TEST_F(JetFunctions, ErrorsAreStatementErrors) {
    Database db(dir);
    // A named format, a negative length and a start before position 1 are refused. Their
    // neighbours in the table are not: a length of 0 or a start past the end gives an empty text.
    for (const char* expr : {"Format(1, 'General Number')", "Left('abc', -1)", "Mid('abc', 0)"}) {
        try {
            db.queryAll(std::string("SELECT ") + expr);
            ADD_FAILURE() << expr << " ran";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Sql) << expr;
        }
    }
}

// Works on the text alone, so it needs neither a database nor a folder.
TEST(SqlText, LeftAndRightCallsAreQuotedAndNothingElse) {
    // Double quotes turn the word into a name, so it cannot be read as the start of a join. Only a
    // bare word directly before a parenthesis, with or without a space, is quoted, and its
    // spelling is kept. In LEFT OUTER JOIN ( the parenthesis follows JOIN, so nothing changes.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT Left(A, 2) FROM T", "SELECT \"Left\"(A, 2) FROM T"},
        {"SELECT RIGHT (A,2) FROM T", "SELECT \"RIGHT\" (A,2) FROM T"},
        {"SELECT * FROM A LEFT JOIN B ON A.X = B.X", "SELECT * FROM A LEFT JOIN B ON A.X = B.X"},
        {"SELECT * FROM A LEFT OUTER JOIN (SELECT 1)", "SELECT * FROM A LEFT OUTER JOIN (SELECT 1)"},
        {"SELECT 'left(' || \"Left\"(x, 1) -- left(\n", "SELECT 'left(' || \"Left\"(x, 1) -- left(\n"},
        {"SELECT T.LEFT, LEFTX(1), [left](1) /* right( */", "SELECT T.LEFT, LEFTX(1), [left](1) /* right( */"},
    };
    // Text already quoted comes back the same, so a second pass adds no further quotes.
    for (const auto& c : cases) EXPECT_EQ(quoteKeywordFunctions(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qm::db::testing
