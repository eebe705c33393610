#include <gtest/gtest.h>

#include "fixedfile/tovrel_file.h"
#include "fixedfile/tovrel_layout.h"
#include "platform/apdb/dbf_connection.h"
#include "platform/db/database.h"
#include "platform/numbered_error.h"
#include "tovrel_run.h"

namespace qm::fixedfile::testing {
namespace {

using dlg::UserReply;
namespace fsys = std::filesystem;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find("\r\n", at);
        if (end == std::string::npos) { lines.push_back(text.substr(at)); break; }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string field(const std::string& line, int pos, int size) { return line.substr(pos - 1, size); }

std::string lastMessage(const dlg::ScriptedPrompter& p) { return p.calls().empty() ? "" : p.calls().back().text; }

// Bill 1002 asks twice: its SSN has 7 digits (field 3) and its birth date is
// empty (field 5, required).
TEST(TovrelGenerator, WritesTheGoldenFileAndItsCountedCopy) {
    TovrelBench b;
    b.missing.answers = {"987654321", "19700515"};
    b.prompter.reply(UserReply::OK);
    const TovrelResult r = b.run(TovrelBench::options());
    ASSERT_EQ(r.outcome, TovrelOutcome::Done) << lastMessage(b.prompter);
    EXPECT_EQ(r.file, b.outFolder() / "Tovrel100607.txt");
    EXPECT_EQ(r.copy, b.outFolder() / "Tovrel100607-3.txt");
    EXPECT_EQ(r.records, 3);
    const std::string golden = testsupport::readBytes(fixtureDir() / "golden" / "Tovrel100607.txt");
    EXPECT_EQ(testsupport::readBytes(r.file), golden);
    EXPECT_EQ(testsupport::readBytes(r.copy), golden);
    EXPECT_EQ(testsupport::fileMode(r.file), 0600u);
    EXPECT_EQ(testsupport::fileMode(r.copy), 0600u);
    EXPECT_EQ(lastMessage(b.prompter), "Your Tovrel file:\r\n" + r.file.string() +
                                           "\r\nwhich has 3 records, is now ready to be transmitted.");

    ASSERT_EQ(b.missing.asked.size(), 2u);
    const common::ErrorDescriptor& first = b.missing.asked[0];
    EXPECT_EQ(first[1], "3");
    EXPECT_EQ(first[2], "Dub\xe9, Ren\xe9" "e");
    EXPECT_EQ(first[3], "P2");
    EXPECT_EQ(first[6], "Patient SSN");
    EXPECT_EQ(first[9], "1002");
    EXPECT_EQ(b.missing.asked[1][1], "5");
    EXPECT_TRUE(b.progress.shown);
    EXPECT_EQ(b.progress.max, 4);
    EXPECT_EQ(b.progress.value, 4);
}

// What the layout walk puts where, on the golden run's lines.
TEST(TovrelGenerator, LayoutWalkPlacesCodesCutsAndShortValues) {
    TovrelBench b;
    b.missing.answers = {"987654321", "19700515"};
    b.prompter.reply(UserReply::OK);
    const TovrelResult r = b.run(TovrelBench::options());
    ASSERT_EQ(r.outcome, TovrelOutcome::Done);
    const auto lines = linesOf(testsupport::readBytes(r.file));
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) EXPECT_EQ(line.size(), 382u);
    const std::string& three = lines[0];  // bill 1001: three charge lines
    EXPECT_EQ(field(three, 157, 8), "99213   ");  // the first line, before the block
    EXPECT_EQ(field(three, 170, 7), "99213  ");
    EXPECT_EQ(field(three, 177, 7), "9300026");   // hyphen gone
    EXPECT_EQ(field(three, 184, 7), "36415  ");
    EXPECT_EQ(field(three, 191, 14), std::string(14, ' '));  // slots 4 and 5 blank
    EXPECT_EQ(field(three, 205, 10), std::string(10, ' '));  // no line left after the block
    EXPECT_EQ(field(three, 300, 10), "FIRST BILL");             // cut to Size
    EXPECT_EQ(field(three, 380, 3), "SPR");                     // pos 380 writes 3
    EXPECT_EQ(field(three, 1, 20), "SUNRISE FAMILY PRACT");
    EXPECT_EQ(field(three, 109, 8), "1001    ");  // short value, rest blank
    EXPECT_EQ(field(three, 59, 8), "19610305");
    EXPECT_EQ(field(three, 103, 6), "100601");

    const std::string& answered = lines[1];  // bill 1002: answers written as given
    EXPECT_EQ(field(answered, 30, 9), "987654321");
    EXPECT_EQ(field(answered, 59, 8), "19700515");
    EXPECT_EQ(field(answered, 177, 7), "J1030  ");  // lower case comes out upper
    EXPECT_EQ(field(answered, 184, 7), "90471  ");  // Z7506 never reaches the file

    const std::string& seven = lines[2];  // bill 1003: seven lines, five slots
    EXPECT_EQ(field(seven, 170, 35), "99215  80053  85025  81001  71020  ");
    EXPECT_EQ(field(seven, 205, 10), "25        ");  // the 6th line, read after the block
    EXPECT_EQ(seven.find("G0008"), std::string::npos);  // the 7th is not written
    EXPECT_EQ(field(seven, 127, 20), std::string(20, ' '));  // REQ "r" is not required
}

struct AnswerCase {
    const char* label;
    std::deque<std::string> answers;
    std::string billFrom, billTo;
    std::string copyName;
    int lines;
};

TEST(TovrelGenerator, AnswersOfTheMissingFieldDialog) {
    const AnswerCase cases[] = {
        {"exclude the second of three", {"{Exclude}"}, "", "", "Tovrel100607-2.txt", 2},
        {"stop at the first bill", {"{Stop}"}, "1002", "1002", "Tovrel100607-0.txt", 0},
        {"ignore writes the value as read", {"{Ignore}", "{Ignore}"}, "", "", "Tovrel100607-3.txt", 3},
        {"a typed {STOP} is a value", {"{STOP}", ""}, "", "", "Tovrel100607-3.txt", 3},
    };
    for (const AnswerCase& c : cases) {
        TovrelBench b;
        b.missing.answers = c.answers;
        b.prompter.reply(UserReply::OK);
        auto o = TovrelBench::options();
        o.ranges.billFrom = c.billFrom;
        o.ranges.billTo = c.billTo;
        const TovrelResult r = b.run(o);
        ASSERT_EQ(r.outcome, TovrelOutcome::Done) << c.label << ": " << lastMessage(b.prompter);
        EXPECT_EQ(r.copy.filename(), c.copyName) << c.label;
        EXPECT_EQ(linesOf(testsupport::readBytes(r.copy)).size(), static_cast<std::size_t>(c.lines)) << c.label;
        EXPECT_TRUE(b.missing.answers.empty()) << c.label;
    }
}

TEST(TovrelGenerator, SecondRunTakesTheBracketNameAndReplacesAnOldCopy) {
    TovrelBench b;
    fsys::create_directories(b.outFolder());
    testsupport::writeBytes(b.outFolder() / "Tovrel100607.txt", "earlier\r\n");
    testsupport::writeBytes(b.outFolder() / "Tovrel100607(1)-2.txt", "stale copy\r\n");
    b.missing.answers = {"{Exclude}"};
    b.prompter.reply(UserReply::OK);
    const TovrelResult r = b.run(TovrelBench::options());
    ASSERT_EQ(r.outcome, TovrelOutcome::Done);
    EXPECT_EQ(r.file.filename(), "Tovrel100607(1).txt");
    EXPECT_EQ(r.copy.filename(), "Tovrel100607(1)-2.txt");
    EXPECT_EQ(testsupport::readBytes(r.copy), testsupport::readBytes(r.file));
    EXPECT_EQ(testsupport::readBytes(b.outFolder() / "Tovrel100607.txt"), "earlier\r\n");
}

std::vector<std::int64_t> unmarked(const fsys::path& alta) {
    db::Database d(alta);
    std::vector<std::int64_t> out;
    for (const auto& row : d.queryAll("SELECT INVOICE FROM T111 WHERE LAST_RX IS NULL").rows)
        out.push_back(std::get<std::int64_t>(row[0]));
    return out;
}

TEST(TovrelGenerator, MarkingLeavesProcessedBillsOutOfTheNextRun) {
    TovrelBench b;
    b.missing.answers = {"{Exclude}"};  // bill 1002 is excluded: not marked
    b.prompter.reply(UserReply::OK);
    auto o = TovrelBench::options();
    o.markBills = true;
    ASSERT_EQ(b.run(o).outcome, TovrelOutcome::Done);
    // 1001 and 1003 written, 1004 passed over (no charge lines): all marked.
    EXPECT_EQ(unmarked(b.tmp / "alta"), (std::vector<std::int64_t>{1002}));
    db::Database d(b.tmp / "alta");
    EXPECT_EQ(d.queryAll("SELECT COUNT(*) FROM T111").rows[0][0], db::Value{std::int64_t{5}});

    b.missing.answers = {"987654321", "19700515"};
    b.prompter.reply(UserReply::OK);
    const TovrelResult second = b.run(o);
    ASSERT_EQ(second.outcome, TovrelOutcome::Done);
    EXPECT_EQ(second.records, 1);
    EXPECT_EQ(field(linesOf(testsupport::readBytes(second.file))[0], 109, 8), "1002    ");
    EXPECT_TRUE(unmarked(b.tmp / "alta").empty());

    b.prompter.reply(UserReply::OK);
    EXPECT_EQ(b.run(o).outcome, TovrelOutcome::NoBills);
    EXPECT_NE(lastMessage(b.prompter).find("No bill"), std::string::npos);
}

struct RefusalCase {
    const char* label;
    std::function<void(TovrelBench&, TovrelRunOptions&)> set;
    const char* message;
};

TEST(TovrelGenerator, ChecksRefuseBeforeAnythingIsWritten) {
    const RefusalCase cases[] = {
        {"no blank in the entry", [](TovrelBench&, TovrelRunOptions& o) { o.practiceEntry = "T1"; },
         "You must select a valid practice to continue"},
        {"a prefix that is no table prefix", [](TovrelBench&, TovrelRunOptions& o) { o.practiceEntry = "T1;-- x"; },
         "You must select a valid practice to continue"},
        {"a prefix without tables", [](TovrelBench&, TovrelRunOptions& o) { o.practiceEntry = "ZZ  -  NONE"; },
         "You must select a valid practice to continue"},
        {"no layout table, copy ticked",
         [](TovrelBench& b, TovrelRunOptions& o) {
             fsys::remove(b.tmp / "data" / "TOVRELMX.dbf");
             o.copyData = true;
         },
         "A required support file, 'TOVRELMX.dbf' was not found in your application directory. You may not "
         "continue without this file."},
        {"copy without TO", [](TovrelBench&, TovrelRunOptions& o) { o.copyData = true; o.copyFrom = "/x"; },
         "If you want to copy the data files over first, you must specify both a copy FROM and a copy TO location."},
        {"copy FROM without the bills",
         [](TovrelBench& b, TovrelRunOptions& o) {
             o.copyData = true;
             o.copyFrom = (b.tmp / "data").string();
             o.copyTo = (b.tmp / "to").string();
         },
         "The data file copy FROM location does not appear to contain the data files we need!"},
        {"bills range not a number", [](TovrelBench&, TovrelRunOptions& o) { o.ranges.billFrom = "10O1"; },
         "The Bills range holds '10O1', which is not a bill number."},
        {"AltaPoint 6", [](TovrelBench& b, TovrelRunOptions&) { b.shared.APTableType = "ADS_ADT"; },
         "Tovrel reads AltaPoint 5 data only on this system; the AltaPoint data of the table type 'ADS_ADT' cannot "
         "be read here, so no Tovrel file can be made from it."},
    };
    for (const RefusalCase& c : cases) {
        TovrelBench b;
        auto o = TovrelBench::options();
        c.set(b, o);
        b.prompter.reply(UserReply::OK);
        const TovrelResult r = b.run(o);
        EXPECT_EQ(r.outcome, TovrelOutcome::NotStarted) << c.label;
        EXPECT_EQ(lastMessage(b.prompter), c.message) << c.label;
        EXPECT_FALSE(b.progress.shown) << c.label;
        EXPECT_FALSE(fsys::exists(b.outFolder())) << c.label;
    }
}

// Layouts that break the table's rules are refused, naming the row.
TEST(TovrelGenerator, FaultyLayoutsAreRefusedNamingTheRow) {
    struct Layout {
        const char* rows;
        const char* fault;
    };
    const Layout layouts[] = {
        {"ABC,BILL,INVOICE,,,1,8,Invoice\n", "Row 1 of the layout table TOVRELMX has no whole number in TOVREL_FLD."},
        {"1,BILL,INVOICE,,,1,8,Invoice\n42,DETAIL,CODE,,,10,5,Code\n", "Row 2 of the layout table TOVRELMX opens"},
        {"1,BILL,INVOICE,,,,8,Invoice\n", "Row 1 of the layout table TOVRELMX has no whole number in pos."},
        {"1,BILL,INVOICE,,,383,8,Invoice\n", "Row 1 of the layout table TOVRELMX has a pos outside 1 to 382."},
        {"1,BILL,INVOICE,,,0,8,Invoice\n", "Row 1 of the layout table TOVRELMX has a pos outside 1 to 382."},
        {"1,BILL,INVOICE,,,1,,Invoice\n", "Row 1 of the layout table TOVRELMX has no whole number in Size."},
        {"1,BILL,INVOICE,,,1,-2,Invoice\n", "Row 1 of the layout table TOVRELMX has a negative Size."},
        {"4294967338,BILL,INVOICE,,,1,8,Invoice\n",
         "Row 1 of the layout table TOVRELMX has no whole number in TOVREL_FLD."},
    };
    for (const Layout& l : layouts) {
        TovrelBench b;
        testsupport::TempFolder csv;
        testsupport::writeBytes(csv / "TOVRELMX.csv",
                                std::string("TOVREL_FLD:C:12,AP_TABLE:C:10,AP_FIELD:C:10,CODING:C:4,REQ:C:1,POS:N:4,"
                                            "SIZE:N:3,NAME:C:30\n") + l.rows);
        fsys::remove(b.tmp / "data" / "TOVRELMX.dbf");
        testsupport::makeTablesFromFolder(csv.path(), b.tmp / "data");
        b.prompter.reply(UserReply::OK);
        EXPECT_EQ(b.run(TovrelBench::options()).outcome, TovrelOutcome::NotStarted) << l.rows;
        EXPECT_EQ(lastMessage(b.prompter).rfind(l.fault, 0), 0u) << lastMessage(b.prompter);
        EXPECT_FALSE(fsys::exists(b.outFolder()));
    }
}

TEST(TovrelGenerator, AllNamesOfTheDayTakenRefusesTheRun) {
    TovrelBench b;
    fsys::create_directories(b.outFolder());
    testsupport::writeBytes(b.outFolder() / "Tovrel100607.txt", "");
    for (int n = 1; n <= 1000; ++n)
        testsupport::writeBytes(b.outFolder() / ("Tovrel100607(" + std::to_string(n) + ").txt"), "");
    b.prompter.reply(UserReply::OK);
    EXPECT_EQ(b.run(TovrelBench::options()).outcome, TovrelOutcome::NotStarted);
    EXPECT_NE(lastMessage(b.prompter).find("Every name for today's Tovrel file is taken"), std::string::npos);
    EXPECT_FALSE(b.progress.shown);
}

TEST(TovrelGenerator, CopiesThePracticeFilesFirstAndReadsTheCopy) {
    TovrelBench b;
    testsupport::writeBytes(b.tmp / "alta" / "t111.CDX", "index");
    testsupport::writeBytes(b.tmp / "alta" / "T199.txt", "not a table file");
    b.missing.answers = {"{Exclude}"};
    b.prompter.reply(UserReply::OK);
    auto o = TovrelBench::options();
    o.copyData = true;
    o.copyFrom = (b.tmp / "alta").string();
    o.copyTo = (b.tmp / "local").string();
    o.markBills = true;
    const TovrelResult r = b.run(o);
    ASSERT_EQ(r.outcome, TovrelOutcome::Done) << lastMessage(b.prompter);
    EXPECT_TRUE(fsys::exists(b.tmp / "local" / "T111.dbf"));
    EXPECT_TRUE(fsys::exists(b.tmp / "local" / "t111.CDX"));
    EXPECT_FALSE(fsys::exists(b.tmp / "local" / "T199.txt"));
    EXPECT_EQ(unmarked(b.tmp / "local"), (std::vector<std::int64_t>{1002}));  // the copy was read and marked
    EXPECT_EQ(unmarked(b.tmp / "alta").size(), 4u);
}

// An empty selection and a failure mid-run leave the window usable.
TEST(TovrelGenerator, EmptySelectionAndFailureMidRun) {
    {
        TovrelBench b;
        auto o = TovrelBench::options();
        o.ranges.range[0] = "NONE";
        b.prompter.reply(UserReply::OK);
        EXPECT_EQ(b.run(o).outcome, TovrelOutcome::NoBills);
        EXPECT_FALSE(fsys::exists(b.outFolder()));
    }
    {
        // The charge-line table is damaged after the checks: the error box is
        // answered Abort; the run reports the file and makes no copy.
        TovrelBench b;
        struct Failing : TovrelPracticeData {
            std::unique_ptr<TovrelPracticeData> real;
            int calls = 0;
            std::vector<PracticeRow> bills(const BillSelection& s) override { return real->bills(s); }
            const PracticeRow* practice() override { return real->practice(); }
            const PracticeRow* patient(const PracticeRow& b) override { return real->patient(b); }
            std::vector<const PracticeRow*> chargeLines(const PracticeRow& b) override {
                if (++calls == 2) throw NumberedError(3051, "The table file cannot be read.");
                return real->chargeLines(b);
            }
            const PracticeRow* provider(const PracticeRow& b) override { return real->provider(b); }
            void mark(const PracticeRow& b) override { real->mark(b); }
        };
        const auto realOpener = AltaPointPracticeData("ADS_CDX");
        TovrelGenerator g(b.shared, b.prompter, b.missing, b.progress,
                          [&](const fsys::path& folder, const std::string& prefix) {
                              auto f = std::make_unique<Failing>();
                              f->real = realOpener(folder, prefix);
                              return std::unique_ptr<TovrelPracticeData>(std::move(f));
                          });
        b.prompter.reply(UserReply::Abort).reply(UserReply::OK);
        const TovrelResult r = g.run(TovrelBench::options());
        EXPECT_EQ(r.outcome, TovrelOutcome::Failed);
        EXPECT_EQ(r.records, 1);
        EXPECT_EQ(linesOf(testsupport::readBytes(r.file)).size(), 1u);
        EXPECT_FALSE(fsys::exists(CountedCopyPath(r.file, 1)));
        EXPECT_NE(lastMessage(b.prompter).find("The table file cannot be read."), std::string::npos);
        EXPECT_NE(lastMessage(b.prompter).find(r.file.string()), std::string::npos);
    }
}

}  // namespace
}  // namespace qm::fixedfile::testing

namespace qm::fixedfile::testing {
namespace {

TEST(TovrelLayout, AWidthBeyondTheRecordStopsAtItsEnd) {
    db::RowSet table;
    table.columns = {"TOVREL_FLD", "AP_TABLE", "AP_FIELD", "POS", "SIZE"};
    table.rows.push_back({std::int64_t{1}, std::string("BILL"), std::string("NOTE"), std::int64_t{8},
                          std::int64_t{6666666666}});
    const auto rows = ReadTovrelLayout(table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size, kTovrelRecordLength);
}

}  // namespace
}  // namespace qm::fixedfile::testing
