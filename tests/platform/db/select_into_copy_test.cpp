// SELECT ... INTO from one table's columns copies whole records. What it
// writes must be byte for byte what the row-by-row path writes; SELECT ALL
// takes the row-by-row path, so each case runs both and compares the files.
#include <optional>

#include "db_fixture.h"
#include "platform/db/sql_text.h"

namespace qm::db::testing {
namespace {

using qm::testsupport::readBytes;

// NAME C6, ID N5, AMT N8.2, DOS D, OK L, BIG N20: 49-byte records.
const std::vector<FieldDef> kOdd = {C("NAME", 6), N("ID", 5), N("AMT", 8, 2), D("DOS"), L("OK"), N("BIG", 20)};
// The file header takes 32 bytes, each of the six field descriptors another 32, and one byte ends
// the list, so the first record starts at byte 225.
constexpr std::size_t kOddHeader = 32 + 6 * 32 + 1;

// Callers pass each field already padded to its full width, since the parts are joined as they
// are: 1 + 6 + 5 + 8 + 8 + 1 + 20 = 49. A wrong width would shift the fields after it.
std::string record(char flag, std::string_view name, std::string_view id, std::string_view amt, std::string_view dos,
                   char ok, std::string_view big) {
    std::string r(1, flag);
    r.append(name).append(id).append(amt).append(dos).append(1, ok).append(big);
    EXPECT_EQ(r.size(), 49u) << "bad test record";
    return r;
}

using namespace std::string_literals;

// A record as the codec writes it, then the same record with one field as
// other writers leave it: NUL padding, leading zeros and signs, left-aligned
// numbers, lower-case and unknown logicals, blank and NUL dates, numbers too
// long for a double, odd deletion flags. Some of them are stored as written.
std::vector<std::string> oddRecords() {
    const std::string base = record(' ', "ALPHA ", "    1", "    1.50", "20240229", 'T', "                   7");
    // Each number is where a field starts in the record: 0 flag, 1 NAME, 7 ID, 12 AMT, 20 DOS, 28
    // OK, 29 BIG. Each variant fills its field exactly. The s suffix keeps the NULs, which would
    // otherwise end the string, and 1.50 stands in a literal of its own because a NUL escape
    // followed by 1 would read as a single octal escape.
    const std::vector<std::pair<std::size_t, std::vector<std::string>>> odd = {
        {0, {"\0"s, "*"}},
        {1, {"ab\0\0  "s, "a\0b   "s, "\0\0\0\0\0\0"s, "beta  "}},
        {7, {"  007", "   +5", "   -0", "5    ", "\0\0\0 1"s, "   -3", "   12"}},
        {12, {"   1.5  ", "  001.50", "   -0.00", " 1.505  ", "  -12.25", "    0.00", "   .50  ", "\0\0\0\0" "1.50"s}},
        {20, {"        ", "\0\0\0\0\0\0\0\0"s, "19991231"}},
        {28, {"y", "n", "t", "f", "?", " ", "F", "\0"s}},
        {29, {"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s, "   12345678901234567", " 1234567890123456789",
              "                  -0", "                  -5", "              123456"}},
    };
    std::vector<std::string> out{base};
    for (const auto& [at, variants] : odd) {
        for (const std::string& v : variants) {
            // Starts from the base record each time, so no row has more than one field changed and
            // the length stays 49.
            std::string r = base;
            r.replace(at, v.size(), v);
            out.push_back(r);
        }
    }
    return out;
}

class SelectIntoCopy : public DbTest {
protected:
    // A table whose record area is exactly `records`.
    void writeOdd(const std::string& name, const std::vector<std::string>& records) {
        // makeFile writes a header that counts this many records. Their bytes are then overwritten
        // from the first record on, so the header still fits the file.
        makeFile(name + ".dbf", kOdd, std::vector<std::vector<Value>>(records.size()));
        std::string area;
        for (const std::string& r : records) area += r;
        qm::testsupport::patchBytes(dir / (name + ".dbf"), kOddHeader, area);
    }

    // Runs the select into FAST, and as SELECT ALL into SLOW; both files
    // must be the same bytes.
    void expectSameBytes(Database& db, const std::string& select, const Params& params = {}) {
        SCOPED_TRACE(select);
        // selectInto refuses a name that exists, so the results of the select before must go
        // first.
        db.dropTable("FAST"), db.dropTable("SLOW");
        // The select must begin with exactly SELECT and one space, as those seven characters are
        // cut off: SELECT * FROM ODD becomes SELECT ALL * FROM ODD.
        const std::string all = "SELECT ALL " + select.substr(std::string("SELECT ").size());
        const auto fast = db.selectInto("FAST", select, params);
        const auto slow = db.selectInto("SLOW", all, params);
        EXPECT_EQ(fast, slow);
        const std::string a = readBytes(db.tablePath("FAST"));
        const std::string b = readBytes(db.tablePath("SLOW"));
        // Unequal sizes stop the check here, because the loop indexes both strings by the same i.
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << "first difference at byte " << i << " of " << a.size();
    }

    void SetUp() override {
        DbTest::SetUp();
        // The tables every case drops first.
        makeFile("FAST.dbf", {C("X", 1)});
        makeFile("SLOW.dbf", {C("X", 1)});
    }
};

TEST_F(SelectIntoCopy, OddlyStoredRecordsComeOutAsTheRowByRowPathWritesThem) {
    writeOdd("ODD", oddRecords());
    Database db(dir);
    expectSameBytes(db, "SELECT * FROM ODD");
    // NULL <> 12 is not true, so blank IDs need the IS NULL to be kept. Many records share the
    // name ALPHA, and rowid settles their order; without it the two paths could differ and both be
    // right.
    expectSameBytes(db, "SELECT * FROM ODD WHERE ID <> ? OR ID IS NULL ORDER BY NAME DESC, rowid", {I(12)});
    expectSameBytes(db, "SELECT o.NAME, o.ID, AMT, o.DOS, OK AS OK, BIG FROM ODD AS o ORDER BY OK, rowid DESC");
    // FAST holds the last select's result, which has no WHERE, so the counts must agree.
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM FAST"), column(db, "SELECT COUNT(*) FROM ODD"));
}

TEST_F(SelectIntoCopy, ManyRecordsInAnyOrder) {
    {
        dbf::Table t = dbf::Table::create(dir / "BIG.dbf", kOdd);
        dbf::Table::Appender app(t);
        // Amounts are quarters, exact at two decimals, and every fifth date is empty.
        for (int i = 0; i < 6000; ++i)
            app.append({std::string("N") + std::to_string(i % 97), std::int64_t(i), double(i) / 4.0,
                        std::string(i % 5 ? "20240115" : ""), bool(i % 3), std::int64_t(i) * 1000003});
    }
    Database db(dir);
    // Takes out 546 of the 6000 records, so the copy has gaps to step over.
    db.exec("DELETE FROM BIG WHERE ID % 11 = 0");
    // 7919 and 6000 share no factor, so the third order gives each ID its own key and scatters
    // neighbours: IDs 1, 2, 3 and 4 sort by 1919, 3838, 5757 and 1676. NAME has 97 values, so ID
    // breaks its ties in the fourth.
    for (const char* order : {"", " ORDER BY ID DESC", " ORDER BY abs((ID * 7919) % 6000)",
                              " ORDER BY NAME, ID LIMIT 700 OFFSET 7", " WHERE NAME = 'n5' ORDER BY BIG DESC"})
        expectSameBytes(db, std::string("SELECT * FROM BIG") + order);
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM FAST"), column(db, "SELECT COUNT(*) FROM BIG WHERE NAME = 'N5'"));
}

TEST_F(SelectIntoCopy, AnUnreadableValueFailsBothWaysAndLeavesNoTable) {
    // ORDER BY NAME puts ALPHA first, so a good record precedes the one whose ID cannot be read.
    // Even then no FAST may be left behind.
    writeOdd("ODD", {oddRecords()[0], record(' ', "BAD   ", " 1 2 ", "    1.00", "20240101", 'T', "                   1")});
    Database db(dir);
    db.dropTable("FAST"), db.dropTable("SLOW");
    for (const char* select : {"SELECT * FROM ODD ORDER BY NAME", "SELECT ALL * FROM ODD ORDER BY NAME"}) {
        SCOPED_TRACE(select);
        try {
            db.selectInto("FAST", select);
            FAIL() << "a field holding ' 1 2 ' was copied";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::BadValue) << e.what();
            EXPECT_NE(std::string(e.what()).find("ODD"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(db.tableExists("FAST"));
    }
}

struct Rewrite {
    const char* sql;
    const char* rewritten;  // nullptr: the statement is not one table's plain columns
};

TEST(ReplaceResultColumns, OnlyPlainColumnsOfOneTable) {
    // A rewrite replaces the column list and leaves the rest of the text as written. ORDER BY 1
    // names a result column by its place, so it would mean something else once the list is
    // replaced; within a string or a comment it is plain text and does not count. A UNION inside
    // parentheses belongs to the subquery, while one at the top level rules the statement out.
    const Rewrite cases[] = {
        {"SELECT * FROM T WHERE A = ? ORDER BY B, rowid", "SELECT rowid FROM T WHERE A = ? ORDER BY B, rowid"},
        {"select t.*, x AS x, \"y\" from T as t order by Left(x, 5) desc;",
         "select rowid from T as t order by Left(x, 5) desc;"},
        {"SELECT A FROM [T] t WHERE A IN (SELECT A FROM U UNION SELECT A FROM V) LIMIT 5 OFFSET 2",
         "SELECT rowid FROM [T] t WHERE A IN (SELECT A FROM U UNION SELECT A FROM V) LIMIT 5 OFFSET 2"},
        {"SELECT * FROM T WHERE A = 'x FROM y ORDER BY 1' -- ORDER BY 1\n",
         "SELECT rowid FROM T WHERE A = 'x FROM y ORDER BY 1' -- ORDER BY 1\n"},
        {"SELECT DISTINCT * FROM T", nullptr},
        {"SELECT ALL * FROM T", nullptr},
        {"SELECT * FROM T, U", nullptr},
        {"SELECT * FROM T JOIN U ON T.A = U.A", nullptr},
        {"SELECT * FROM T LEFT JOIN U USING (A)", nullptr},
        {"SELECT * FROM (SELECT * FROM T)", nullptr},
        {"SELECT * FROM main.T", nullptr},
        {"SELECT * FROM fn(1)", nullptr},
        {"SELECT * FROM T NOT INDEXED", nullptr},
        {"SELECT * FROM T ORDER BY 1", nullptr},
        {"SELECT * FROM T ORDER BY A, (2)", nullptr},
        {"SELECT * FROM T ORDER BY -1", nullptr},
        {"SELECT * FROM T ORDER BY ?", nullptr},
        {"SELECT * FROM T GROUP BY A", nullptr},
        {"SELECT * FROM T WHERE A = 1 UNION SELECT * FROM U", nullptr},
        {"SELECT (SELECT A FROM T), B FROM T", nullptr},
        {"SELECT A + 1 FROM T", nullptr},
        {"SELECT A, ? FROM T", nullptr},
        {"SELECT count(*) FROM T", nullptr},
        {"WITH x AS (SELECT * FROM T) SELECT * FROM x", nullptr},
        {"SELECT * FROM T; SELECT 1", nullptr},
        {"SELECT * FROM T WHERE (A = 1", nullptr},
        {"SELECT * FROM T WHERE A = 'open", nullptr},
    };
    for (const Rewrite& c : cases) {
        const std::optional<std::string> got = replaceResultColumns(c.sql, "rowid");
        if (c.rewritten) {
            ASSERT_TRUE(got.has_value()) << c.sql;
            EXPECT_EQ(*got, c.rewritten) << c.sql;
        } else {
            EXPECT_FALSE(got.has_value()) << c.sql << " -> " << got.value_or("");
        }
    }
}

}  // namespace
}  // namespace qm::db::testing
