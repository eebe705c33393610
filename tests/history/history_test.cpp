// The claim history: lookup and purge conditions over a real HISTORY table,
// the report table TMPHXRPT beside the list, the text report, the export and
// the print choice.
#include <gtest/gtest.h>

#include <utime.h>

#include <chrono>
#include <ctime>
#include <thread>

#include <algorithm>
#include <set>

#include "common/registry_routines.h"
#include "common/tables/history_tables.h"
#include "fixture_tables.h"
#include "history/history_fill.h"
#include "history/history_list.h"
#include "history/history_output.h"
#include "history/history_purge.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "temp_folder.h"

namespace qm::history {
namespace {

using testsupport::readBytes;
using testsupport::TempFolder;

// QM_FIXTURES_DIR comes from the build. The folder holds the CSV the table is made from and, under
// "golden", the expected outputs.
const std::filesystem::path kFixtures = std::filesystem::path(QM_FIXTURES_DIR) / "history";

// Gives each test its own HISTORY table of 30 rows in a temporary folder, so a purge in one test
// cannot change the counts of another.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::makeTableFromCsv(kFixtures / "HISTORY.csv", tmp_.path(), "HISTORY");
    }
    // Opens a connection of its own on each call, so it counts what the tested code really left in
    // the folder. The table name goes straight into the SQL, so pass only fixed names.
    std::int64_t count(const std::string& table) {
        db::Database database(tmp_.path());
        return std::get<std::int64_t>(database.queryAll("SELECT COUNT(*) FROM " + table).rows.at(0).at(0));
    }
    // Runs a lookup the way the window does: the filter becomes a condition, and the condition
    // selects the rows. A null filter reads the whole table. The filter must be a valid one, since
    // std::get throws when buildCondition returns a refusal.
    std::vector<HistoryRow> fill(const HistoryFilter* filter, FillResult* result = nullptr) {
        std::vector<HistoryRow> rows;
        HistoryCondition condition;
        if (filter != nullptr) condition = std::get<HistoryCondition>(buildCondition(*filter));
        const FillResult r = fillHistoryList(tmp_.path(), filter ? &condition : nullptr, rows);
        if (result) *result = r;
        return rows;
    }
    TempFolder tmp_;
};

// The field and the sign are the labels shown to the user, such as "Date Sent" and "Before", not
// column names or operators.
HistoryFilter dateFilter(std::string field, std::string sign, std::string value) {
    HistoryFilter f;
    f.kind = FilterKind::Date;
    f.dateField = std::move(field), f.dateSign = std::move(sign), f.dateValue = std::move(value);
    return f;
}

HistoryFilter containsFilter(std::string field, std::string value) {
    HistoryFilter f;
    f.kind = FilterKind::Contains;
    f.containsField = std::move(field), f.containsValue = std::move(value);
    return f;
}

// A set drops repeated chart numbers, so its size equals the row count only when each row has a
// chart number of its own.
std::set<std::string> charts(const std::vector<HistoryRow>& rows) {
    std::set<std::string> out;
    for (const auto& r : rows) out.insert(r[0]);
    return out;
}

// One table for the lookup and the purge: the rows a condition matches, as
// the list shows them, and the rows the purge deletes with it.
TEST_F(HistoryTest, LookupAndPurgeMatchTheSameRows) {
    struct Case {
        HistoryFilter filter;
        int matches;
        const char* someChart;  // a chart that must be among them ("" for none)
    };
    // The date counts check one another: 15 rows were sent on 9/30/2009 and 14 on 10/1/2009, and
    // the one row without a sent date matches neither side, so 15 + 14 gives 29 of 30. The dates
    // are typed in three forms on purpose: 10/1/2009, Oct 1, 2009 and 2009-09-30.
    const Case cases[] = {
        {dateFilter("Date Sent", "Before", "10/1/2009"), 15, "C0001"},
        {dateFilter("Date Sent", "Equal to or Before", "10/1/2009"), 29, "C0002"},
        {dateFilter("Date Sent", "After", "9/30/2009"), 14, "C0002"},
        {dateFilter("Date Sent", "Equal to or After", "Oct 1, 2009"), 14, "C0002"},
        {dateFilter("Date Sent", "Equal", "2009-09-30"), 15, "C0003"},
        {dateFilter("Date of Service(To)", "Equal", "9/1/2009"), 0, ""},   // its DOS2 is null
        {dateFilter("Date of Service(From)", "Before", "9/3/2009"), 4, "C0029"},
        {dateFilter("Created Date", "Equal", "9/29/2009"), 30, "C0030"},
        {containsFilter("Last Name", "smith"), 18, "C0005"},              // case-blind, anywhere
        {containsFilter("Last Name", "SMITH*S"), 6, "C0002"},             // "*" is any text
        {containsFilter("Last Name", "\"NEIL"), 1, "C0013"},             // a quote is plain text
        {containsFilter("CHART", "%"), 1, "PCT%_1"},                      // "%" is plain text
        {containsFilter("CHART", "T%_"), 1, "PCT%_1"},
        {containsFilter("CHART", "C00_1"), 0, ""},                        // "_" is plain text
        {containsFilter("Charge", "125.5"), 8, "C0002"},                  // the charge as the list shows it
        {containsFilter("Charge", "40"), 8, "C0001"},
        {containsFilter("Charge", ".50"), 8, "C0002"},                    // two decimals, as shown
        {containsFilter("Charge", "40.5"), 0, ""},
        {containsFilter("Diagnosis", "4019"), 0, ""},                     // the first code only
        {containsFilter("Diagnosis", "v70"), 5, "C0001"},
        {containsFilter("Procedure Code", "99214"), 6, "C0005"},
        {containsFilter("First Name", "mar"), 6, "C0003"},
        {containsFilter("Carrier", "bc"), 10, "C0002"},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, since all cases share the checks below.
        SCOPED_TRACE(c.filter.kind == FilterKind::Date ? c.filter.dateField + " " + c.filter.dateSign + " " + c.filter.dateValue
                                                       : c.filter.containsField + " contains " + c.filter.containsValue);
        FillResult result{};
        const auto rows = fill(&c.filter, &result);
        EXPECT_EQ(int(rows.size()), c.matches);
        // A lookup without matches is reported as NoRows, not as an error.
        EXPECT_EQ(result, c.matches ? FillResult::Filled : FillResult::NoRows);
        // An empty string starts with its end mark, so cases that expect no rows skip this check.
        if (*c.someChart) {
            EXPECT_TRUE(charts(rows).count(c.someChart));
        }

        // The purge runs on a copy, because the next cases still need all 30 rows in the original
        // table.
        TempFolder copy;
        std::filesystem::copy(tmp_.path() / "HISTORY.dbf", copy.path() / "HISTORY.dbf");
        dlg::ScriptedPrompter prompter;
        if (c.matches == 0) {
            // Nothing matches: said plainly, nothing asked, nothing deleted.
            prompter.reply(dlg::UserReply::OK);
            const PurgeResult purged = purgeHistory(copy.path(), c.filter, prompter);
            EXPECT_EQ(purged.outcome, PurgeOutcome::NothingMatched);
            EXPECT_EQ(purged.deleted, 0);
            // A single box with only an OK button shows that the question about deleting was never
            // asked.
            ASSERT_EQ(prompter.calls().size(), 1u);
            EXPECT_EQ(prompter.calls().at(0).text, kPurgeNothingText);
            EXPECT_EQ(prompter.calls().at(0).buttons, dlg::Buttons::OKOnly);
        } else {
            // Two boxes are expected in this order: Yes to the question, then OK to the closing
            // message.
            prompter.reply(dlg::UserReply::Yes).reply(dlg::UserReply::OK);
            const PurgeResult purged = purgeHistory(copy.path(), c.filter, prompter);
            // Stops here on any other outcome, since the second box read below might not exist.
            ASSERT_EQ(purged.outcome, PurgeOutcome::Done);
            EXPECT_EQ(purged.deleted, c.matches);
            EXPECT_EQ(prompter.calls().at(0).text, purgeQuestion(c.matches));
            EXPECT_EQ(prompter.calls().at(1).text, kPurgeDoneText);
        }
        // Counts through a new connection what is left. For "smith" that is 30 - 18 = 12, so the
        // purge took the matched rows and no others.
        db::Database left(copy.path());
        EXPECT_EQ(std::get<std::int64_t>(left.queryAll("SELECT COUNT(*) FROM HISTORY").rows.at(0).at(0)),
                  30 - c.matches);
    }
}

TEST_F(HistoryTest, RefusalsNameTheControlAndTheReason) {
    struct Case {
        HistoryFilter filter;
        FilterControl focus;
        const char* message;
    };
    // Labels are matched exactly. SQL text in place of a label gets the same refusal as an empty
    // one, and "last name" is refused for its letter case, although searched values are
    // case-blind. A date that does not exist, such as 13/45/2005, is treated like a missing one.
    const Case cases[] = {
        {dateFilter("", "Before", "1/1/2009"), FilterControl::DateField,
         "Please select which kind of date you are searching for."},
        {dateFilter("Date Sent", "", "1/1/2009"), FilterControl::DateSign,
         "Please select whether you are searching for a date equal to, greater than, or less than the date "
         "specified."},
        {dateFilter("Date Sent", "Before", ""), FilterControl::DateValue, "Please specify a date to search for."},
        {dateFilter("Date Sent", "Before", "tomorrow"), FilterControl::DateValue,
         "Please specify a date to search for."},
        {dateFilter("Date Sent", "Before", "13/45/2005"), FilterControl::DateValue,
         "Please specify a date to search for."},
        {dateFilter("DATE_SENT) OR (1=1", "Before", "1/1/2009"), FilterControl::DateField,
         "Please select which kind of date you are searching for."},
        {dateFilter("Date Sent", "<> 0 OR 1 =", "1/1/2009"), FilterControl::DateSign,
         "Please select whether you are searching for a date equal to, greater than, or less than the date "
         "specified."},
        {containsFilter("", "x"), FilterControl::ContainsField,
         "Please select which field to search for the specified value."},
        {containsFilter("Last Name", ""), FilterControl::ContainsValue, "Please specify which value to search for."},
        {containsFilter("last name", "x"), FilterControl::ContainsField,
         "Please select which field to search for the specified value."},
    };
    for (const Case& c : cases) {
        const auto built = buildCondition(c.filter);
        // Has to be an ASSERT: std::get below throws if the filter was accepted after all.
        ASSERT_TRUE(std::holds_alternative<FilterRefusal>(built)) << c.message;
        EXPECT_EQ(std::get<FilterRefusal>(built).focus, c.focus);
        EXPECT_EQ(std::get<FilterRefusal>(built).message, c.message);

        dlg::ScriptedPrompter prompter;  // a refused purge asks nothing and deletes nothing
        // The purge has to refuse the same filter with the same message, which keeps it in step
        // with the lookup.
        const PurgeResult purged = purgeHistory(tmp_.path(), c.filter, prompter);
        EXPECT_EQ(purged.outcome, PurgeOutcome::Refused);
        EXPECT_EQ(purged.refusal.message, c.message);
        EXPECT_TRUE(prompter.calls().empty());
    }
    // One count after the loop is enough, because all cases ran on the same table.
    EXPECT_EQ(count("HISTORY"), 30);
}

TEST_F(HistoryTest, ListTextsFollowThePlainConversions) {
    auto rows = fill(nullptr);
    ASSERT_EQ(rows.size(), 30u);
    // The row is searched for by its chart number, so the test does not rely on the order in which
    // the table is read.
    const auto first = std::find_if(rows.begin(), rows.end(), [](const HistoryRow& r) { return r[0] == "C0001"; });
    ASSERT_NE(first, rows.end());
    // All 17 columns in list order. Dates have no leading zeros, a missing date or code is an
    // empty text, and the charge has two decimals.
    const HistoryRow expected = {"C0001",  "SMITH", "JOHN", "A", "9/1/2009", "", "99210", "40.00", "V700", "4019",
                                 "",       "",      "WELBY, MARCUS MD", "MEDICARE", "9/29/2009", "9/30/2009",
                                 "MC00930.X12"};
    EXPECT_EQ(*first, expected);
    const auto second = std::find_if(rows.begin(), rows.end(), [](const HistoryRow& r) { return r[0] == "C0002"; });
    EXPECT_EQ((*second)[7], "125.50");  // money: two decimals

    // Sorting compares texts: 100 before 20, 10/1/2009 before 9/30/2009.
    batch::ListSort sort;
    batch::SortMemory memory;
    // Column 7 is the charge. As texts, "100.00" comes before "125.50" and "125.50" before
    // "40.00", because the first differing character decides.
    batch::headerClickSort(sort, memory, 7);
    sortHistoryRows(rows, sort);
    EXPECT_EQ(rows.front()[7], "100.00");  // a new column sorts ascending
    EXPECT_EQ(rows.back()[7], "40.00");
    batch::headerClickSort(sort, memory, 7);
    sortHistoryRows(rows, sort);
    EXPECT_EQ(rows.front()[7], "40.00");  // the same column again flips
    // Changing to column 15, the sent date, starts ascending again although the charge was last
    // sorted descending.
    batch::headerClickSort(sort, memory, 15);
    sortHistoryRows(rows, sort);
    // An empty text sorts before all others, so the row that was never sent comes first.
    EXPECT_EQ(rows.front()[15], "");
    EXPECT_EQ(rows[1][15], "10/1/2009");
}

// A fill reads only: TMPHXRPT is written when a print asks for it, from the
// lookups that made the list.
// A date that could not be read is stored as the zero date: the list shows
// it blank, not as 12/30/1899.
TEST_F(HistoryTest, AZeroDateShowsBlank) {
    // The unnamed connection closes at the end of the statement, before the lookup opens the
    // table. The row gets a zero service date and a real sent date.
    db::Database(tmp_.path())
        .exec("INSERT INTO HISTORY (CHARTNO, LNAME, DOS1, DATE_SENT) VALUES ('Z0001', 'ZERO', '1899-12-30', "
              "'2009-09-30')");
    const auto rows = fill(nullptr);
    const auto zero = std::find_if(rows.begin(), rows.end(), [](const HistoryRow& r) { return r[0] == "Z0001"; });
    ASSERT_NE(zero, rows.end());
    EXPECT_EQ((*zero)[4], "");
    // The real date of the same row still shows, so only the zero date is blanked.
    EXPECT_EQ((*zero)[15], "9/30/2009");
}

TEST_F(HistoryTest, ReportTableIsWrittenFromTheListsLookups) {
    const auto smith = std::get<HistoryCondition>(buildCondition(containsFilter("Last Name", "smith")));
    const auto nobody = std::get<HistoryCondition>(buildCondition(containsFilter("Last Name", "nobody")));
    const auto reportFile = tmp_.path() / kReportTableFile;

    fill(nullptr);
    // Filling the list must not leave a report table behind.
    EXPECT_FALSE(std::filesystem::exists(reportFile));

    struct Case {
        const char* name;
        bool tablePresent;
        // One entry for each lookup that went into the list, where nullopt stands for the whole
        // table.
        ReportSources sources;
        std::int64_t expected;
    };
    // The lookups add up without removing duplicates: the same one twice gives 18 + 18 = 36 rows,
    // and the whole table followed by a lookup gives 30 + 18 = 48. With no sources, or no matches,
    // the table is still there but empty.
    const Case cases[] = {
        {"whole table, missing", false, {std::nullopt}, 30},
        {"whole table, present", true, {std::nullopt}, 30},
        {"one lookup", true, {smith}, 18},
        {"two Add lookups", false, {smith, smith}, 36},
        {"whole table then a lookup", true, {std::nullopt, smith}, 48},
        {"no match", true, {nobody}, 0},
        {"an empty list", true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(reportFile);
        // Leaves a table of 60 rows in place first. If the next write appended instead of
        // replacing, each expected count would be off by 60.
        if (c.tablePresent) writeReportTable(tmp_.path(), {std::nullopt, std::nullopt});
        writeReportTable(tmp_.path(), c.sources);
        EXPECT_EQ(count("TMPHXRPT"), c.expected);
    }
}

// The list fills on a thread of its own: its rows come sorted; a failure is
// kept for the window to show; a cancelled fill ends without an error.
TEST_F(HistoryTest, BackgroundFillReadsSortsAndCanBeCancelled) {
    {
        // Sorts by column 7, descending. The worker does the sorting, so the rows are ready for
        // display once it has finished.
        BackgroundFill done(tmp_.path(), std::nullopt, batch::ListSort{7, true, true});
        // The rows and the result are read only after wait(), when the worker no longer changes
        // them.
        done.wait();
        ASSERT_TRUE(done.finished());
        EXPECT_EQ(done.result(), FillResult::Filled);
        EXPECT_EQ(done.total(), 30);
        EXPECT_EQ(done.read(), 30);
        ASSERT_EQ(done.rows().size(), 30u);
        EXPECT_EQ(done.rows().front()[7], "40.00");  // descending text order
        EXPECT_EQ(done.rows().back()[7], "100.00");
    }
    {
        // This folder has no HISTORY table. The failure does not come out of wait(); it is kept in
        // error(), and the rows stay empty.
        TempFolder none;
        BackgroundFill failed(none.path(), std::nullopt, batch::ListSort{});
        failed.wait();
        EXPECT_TRUE(failed.error());
        EXPECT_TRUE(failed.rows().empty());
    }
    BackgroundFill cancelled(tmp_.path(),
                             std::get<HistoryCondition>(buildCondition(containsFilter("Last Name", "smith"))),
                             batch::ListSort{});
    cancelled.cancel();
    cancelled.wait();
    // Both results are correct: with only 30 rows, the worker may have finished before the cancel
    // reached it.
    EXPECT_TRUE(cancelled.result() == FillResult::Cancelled || cancelled.result() == FillResult::Filled);
    EXPECT_FALSE(cancelled.error());
}

// Rows of an Add lookup merged into a sorted list keep it sorted, the list's
// own rows first among equals.
// The sort through prepared keys gives the list's text order exactly: texts
// that differ only in letter case, share their first eight bytes, are
// prefixes of one another, are empty or hold a NUL byte; either direction,
// equal texts in the order they had.
TEST(HistorySortKeys, KeyedSortKeepsTheTextOrder) {
    // The text with a NUL byte is given its length, 4, since a plain literal would end at the NUL
    // and become a second "AB".
    const std::vector<std::string> texts = {"SMITHSONIAN", "smithsonian", "SMITHSONIAM", "SMITH", "smith", "",
                                            "SMITHSON", "SMITHSONX", std::string("AB\0C", 4), "AB", "ab", "9/30/2009",
                                            "10/1/2009", "\xE9T\xC9", "zz", "SMITHSONIAN MD"};
    std::vector<HistoryRow> rows;
    for (std::size_t i = 0; i < 3 * texts.size(); ++i) {
        HistoryRow row;
        // Spreads the 16 texts over 48 rows. 7 and 16 share no factor, so each text turns up
        // exactly three times, 16 rows apart: the first one at rows 0, 16 and 32.
        row[4] = texts[(i * 7) % texts.size()];
        row[16] = std::to_string(i);  // where the row was, to see equal texts keep their order
        rows.push_back(row);
    }
    for (bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        const batch::ListSort sort{4, descending, true};
        std::vector<HistoryRow> expected = rows;
        // The reference result comes from the general sort, which compares the texts directly
        // without prepared keys.
        batch::sortRows(expected, sort, [](const HistoryRow& r, int c) { return std::string_view(r[c]); });
        std::vector<HistoryRow> keyed = rows;
        sortHistoryRows(keyed, sort);
        // Whole rows are compared, including the position in column 16, so two equal texts in
        // swapped order fail as well.
        EXPECT_EQ(keyed, expected);

        // Merged halves give the same as the whole sorted at once.
        std::vector<HistoryRow> first(rows.begin(), rows.begin() + 20), second(rows.begin() + 20, rows.end());
        // The parts hold 20 and 28 rows, and each must be sorted on its own before the merge. The
        // earlier rows are in the first part, so equal texts keep their order only if the merge
        // takes that part first.
        sortHistoryRows(first, sort);
        sortHistoryRows(second, sort);
        mergeHistoryRows(first, std::move(second), sort);
        EXPECT_EQ(first, expected);
    }
}

TEST_F(HistoryTest, AddedRowsMergeIntoTheListsOrder) {
    const batch::ListSort byCharge{7, false, true};
    std::vector<HistoryRow> list = fill(nullptr);
    sortHistoryRows(list, byCharge);
    // Kept in a variable because fill() takes the filter by pointer.
    const auto smithFilter = containsFilter("Last Name", "smith");
    std::vector<HistoryRow> added = fill(&smithFilter);
    // Marks the added rows in column 16. The sort looks only at column 7, so the mark does not
    // affect the order.
    for (HistoryRow& r : added) r[16] = "added";
    sortHistoryRows(added, byCharge);
    // Both lists must already be sorted by the same column and direction as the one passed here,
    // or the merged list would not be in order.
    mergeHistoryRows(list, std::move(added), byCharge);
    // 30 + 18 rows: a row that was already in the list is added again, not dropped.
    ASSERT_EQ(list.size(), 48u);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const HistoryRow& a, const HistoryRow& b) { return batch::textLess(a[7], b[7]); }));
    // Looks at neighbours with the same charge and fails if an added row stands before one of the
    // list's own.
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i][7] == list[i - 1][7]) { EXPECT_FALSE(list[i - 1][16] == "added" && list[i][16] != "added") << i; }
}

TEST_F(HistoryTest, EmptyHistoryCreatesNoReportTable) {
    TempFolder empty;
    // The table exists but has no rows, which is a different case from a folder without the table.
    common::tables::CreateHistoryTable(empty.path());
    std::vector<HistoryRow> rows;
    EXPECT_EQ(fillHistoryList(empty.path(), nullptr, rows), FillResult::NoRows);
    EXPECT_TRUE(rows.empty());
    // Looked up without regard to letter case, so a report table under any spelling would be
    // found.
    EXPECT_FALSE(fs::findCaseBlind(empty.path(), kReportTableFile));
}

TEST_F(HistoryTest, PurgeAsksWithTheCountAndNoKeepsEveryRow) {
    dlg::ScriptedPrompter prompter;
    prompter.reply(dlg::UserReply::No);
    const PurgeResult purged = purgeHistory(tmp_.path(), containsFilter("Last Name", "smith"), prompter);
    EXPECT_EQ(purged.outcome, PurgeOutcome::Declined);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, "18 rows of the history table match. Do you want to delete them?");
    EXPECT_EQ(prompter.calls()[0].buttons, dlg::Buttons::YesNo);
    // The second of the two buttons, No, is the default, so pressing Enter without reading keeps
    // the rows.
    EXPECT_EQ(prompter.calls()[0].defaultButton, 2);
    EXPECT_EQ(count("HISTORY"), 30);

    // Without a HISTORY table the purge has nothing to count, so the first and only answer needed
    // is an OK to the message.
    TempFolder none;
    dlg::ScriptedPrompter told;
    told.reply(dlg::UserReply::OK);
    EXPECT_EQ(purgeHistory(none.path(), containsFilter("Last Name", "smith"), told).outcome, PurgeOutcome::NoTable);
    EXPECT_EQ(told.calls().at(0).text, kNoHistoryTableText);
}

// Ports of the print and export.
struct RecordingReportWindow : finishing::ReportWindow {
    void show() override { ++shown; }
    int shown = 0;
};
// Stands in for the text viewer and keeps the file paths in call order, with previews and prints
// apart.
struct RecordingTextViewer : finishing::TextReportViewer {
    void preview(const std::string& file) override { previewed.push_back(file); }
    void print(const std::string& file) override { printed.push_back(file); }
    std::vector<std::string> previewed, printed;
};

// Adds what printing and exporting need: shared values, a settings store, scripted dialogs and
// recording windows. The rows are the whole table sorted by chart number.
class HistoryOutputTest : public HistoryTest {
protected:
    void SetUp() override {
        // The base class has to run first, because fill() below reads the table it creates.
        HistoryTest::SetUp();
        shared_.DataFolder = tmp_.path().string();
        rows_ = fill(nullptr);
        batch::ListSort sort{0, false, true};
        sortHistoryRows(rows_, sort);
    }
    // The context works on the fixture's own members, so a test can read shared_, prompter_ and
    // viewer_ after a call to see what happened.
    HistoryOutputContext context() {
        HistoryOutputContext c{shared_, settings_, prompter_, files_, window_, viewer_};
        // The clock stands still at 5 October 2009, 9:30, which gives the "091005" in the expected
        // file names.
        c.now = [] { return *common::DateTime::fromParts(2009, 10, 5, 9, 30); };
        return c;
    }
    // CreateKey comes first so that the key exists when the value is written.
    void setUseText(int value) {
        auto reports = common::RegistryRoutines::at(settings_, common::kReports);
        reports.CreateKey();
        reports.SetRegistryValue("HxUseText", value, reg::ValueType::DWord);
    }
    // Creates the template and sets its time of change to the given day. As in connect-style
    // helpers, a failed ASSERT ends only this function, not the test that called it.
    void touchTemplate(int y, int m, int d) {
        const auto file = tmp_.path() / "Hxdbf1.rpt";
        testsupport::writeBytes(file, "template");
        std::tm t{};
        // std::tm counts years from 1900 and months from 0, so December 2004 becomes 104 and 11.
        // Noon, with daylight saving left for mktime to work out, keeps the local date from
        // slipping to a neighbouring day.
        t.tm_year = y - 1900, t.tm_mon = m - 1, t.tm_mday = d, t.tm_hour = 12, t.tm_isdst = -1;
        const utimbuf times{std::mktime(&t), std::mktime(&t)};
        ASSERT_EQ(::utime(file.c_str(), &times), 0);
    }

    common::SharedValues shared_;
    // A folder apart from the tables, declared before settings_ because the store's path is built
    // from it.
    TempFolder regFolder_;
    reg::Store settings_{regFolder_.path() / "registry"};
    dlg::ScriptedPrompter prompter_;
    dlg::ScriptedFileChooser files_;
    RecordingReportWindow window_;
    RecordingTextViewer viewer_;
    std::vector<HistoryRow> rows_;
};

TEST_F(HistoryOutputTest, TextReportAndExportMatchTheirGoldenFiles) {
    const std::string reportPath = "/data/HX091005.txt";
    // The whole text is compared byte for byte, so spacing and line ends count too. The path and
    // the date are fixed to keep the result the same on any machine and day.
    EXPECT_EQ(historyTextReport(rows_, reportPath, *common::DateTime::fromParts(2009, 10, 5)),
              readBytes(kFixtures / "golden" / "HX091005.txt"));
    EXPECT_EQ(historyExportText(rows_), readBytes(kFixtures / "golden" / "export.csv"));
    // An empty list: lines 1 to 7 only, and the heading line only.
    EXPECT_EQ(historyTextReport({}, reportPath, *common::DateTime::fromParts(2009, 10, 5)).size(), 5u * 81 + 2 * 80 + 7 * 2);
    // With no rows the export is the heading alone, without a line end after it.
    EXPECT_EQ(historyExportText({}),
              "Chart, Last Name, First Name, MI, DOS1, DOS2, CPT, Charge, Dx1, Dx2, Dx3, Dx4, Provider, Carrier, "
              "Date Created, Date Sent, Claim File");
}

TEST_F(HistoryOutputTest, PrintChoosesTheTemplateOrTheTextReport) {
    auto c = context();
    // A template changed on 1 December 2004 is accepted.
    touchTemplate(2004, 12, 1);
    const auto smith = std::get<HistoryCondition>(buildCondition(containsFilter("Last Name", "smith")));
    // The list passed in has all 30 rows, but its source is the "smith" lookup. The 18 rows
    // counted below show that the report table is built from the sources and not from the rows.
    printHistoryList(c, rows_, {smith});
    EXPECT_EQ(window_.shown, 1);
    EXPECT_EQ(count("TMPHXRPT"), 18);  // written from the list's lookup before the report shows
    // show() takes no arguments; the kind of report, the template and the data file are found in
    // the shared values.
    EXPECT_EQ(shared_.ReportKind, "History");
    EXPECT_EQ(shared_.ReportTemplate, tmp_.path().string() + "/Hxdbf1.rpt");
    EXPECT_EQ(shared_.ReportDataFile, tmp_.path().string() + "/TMPHXRPT.dbf");

    // Older ones are refused, December 1999 too (dates compared, not texts).
    for (auto [y, m, d] : {std::tuple{2004, 11, 30}, std::tuple{1999, 12, 31}}) {
        // 30 November 2004 is one day too early. 31 December 1999 would pass as a text, since
        // "12/31/1999" sorts after "12/1/2004", and is refused only when real dates are compared.
        touchTemplate(y, m, d);
        prompter_.reply(dlg::UserReply::OK);
        printHistoryList(c, rows_, {std::nullopt});
        EXPECT_EQ(prompter_.calls().back().text, kOutdatedTemplateText);
        // Still 1 from the accepted template: a refusal shows no report.
        EXPECT_EQ(window_.shown, 1);
    }

    // A missing template is the error box.
    std::filesystem::remove(tmp_.path() / "Hxdbf1.rpt");
    prompter_.reply(dlg::UserReply::Abort);
    printHistoryList(c, rows_, {std::nullopt});
    // The error box names the procedure in which the error arose.
    EXPECT_NE(prompter_.calls().back().text.find("in cmdPrintLookup_Click"), std::string::npos);

    // HxUseText 1: the text report, previewed.
    setUseText(1);
    // The template was removed above and the report still comes out, so the text report does not
    // depend on it.
    printHistoryList(c, rows_, {std::nullopt});
    ASSERT_EQ(viewer_.previewed.size(), 1u);
    EXPECT_EQ(viewer_.previewed[0], tmp_.path().string() + "/HX091005.txt");
    // The first 83 bytes are a line of 81 equals signs and the two bytes of its line end.
    EXPECT_EQ(readBytes(viewer_.previewed[0]).substr(0, 83), std::string(81, '=') + "\r\n");
    // The report holds patient data, so only the owner may read or write the file.
    EXPECT_EQ(testsupport::fileMode(viewer_.previewed[0]), 0600u);
}

TEST_F(HistoryOutputTest, ExportWritesOwnerOnlyAndAsksBeforeReplacing) {
    auto c = context();
    const auto target = (regFolder_.path() / "out.csv").string();
    files_.choose(target);
    // The return value is the path that was written; an empty string means that nothing was
    // written.
    EXPECT_EQ(exportHistoryList(c, rows_), target);
    // The suggested name carries the date of the fixed clock as year, month and day.
    EXPECT_EQ(files_.requests().at(0).fileName, "Claim History_091005.csv");
    EXPECT_EQ(files_.requests().at(0).title, kExportTitle);
    EXPECT_EQ(readBytes(target), historyExportText(rows_));
    EXPECT_EQ(testsupport::fileMode(target), 0600u);

    // No and Cancel leave the file; Yes replaces it.
    testsupport::writeBytes(target, "old");
    for (auto answer : {dlg::UserReply::No, dlg::UserReply::Cancel}) {
        files_.choose(target);
        prompter_.reply(answer);
        // The path and the answer are queued anew in each round, since each export asks for both.
        EXPECT_EQ(exportHistoryList(c, rows_), "");
        EXPECT_EQ(readBytes(target), "old");
    }
    EXPECT_EQ(prompter_.calls().back().title, kOverwriteTitle);
    EXPECT_EQ(prompter_.calls().back().text,
              "The File: " + target + " already exists in the specified location. Do you want to overwrite the file?");
    files_.choose(target);
    prompter_.reply(dlg::UserReply::Yes);
    EXPECT_EQ(exportHistoryList(c, rows_), target);
    EXPECT_EQ(readBytes(target), historyExportText(rows_));

    // Cancel in the dialog writes nothing; a failed write is reported.
    files_.cancel();
    // With the file dialog cancelled, no further question needs an answer.
    EXPECT_EQ(exportHistoryList(c, rows_), "");
    // The folder "missing" does not exist, so the file cannot be created. No question about
    // overwriting comes first, and the one queued OK answers the error message.
    files_.choose((regFolder_.path() / "missing" / "out.csv").string());
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(exportHistoryList(c, rows_), "");
    EXPECT_NE(prompter_.calls().back().text.find("could not be exported"), std::string::npos);
}

}  // namespace
}  // namespace qm::history

namespace qm::history {
namespace {

// Another workstation purges the rows while this one asks: none are left to
// delete, and the user is told so rather than "All done".
TEST_F(HistoryTest, APurgeWhoseRowsAnotherWorkstationRemovedSaysSo) {
    // Slips a second purge in between the count and the deletion by acting at the moment the
    // question is shown.
    struct OtherPurgesFirst : dlg::ScriptedPrompter {
        std::filesystem::path data;
        dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons,
                                  dlg::Icon icon, int defaultButton) override {
            // No call has been recorded when the first box appears, so the deletion runs once,
            // before the Yes is returned. It takes the same 18 rows that the purge has just
            // counted.
            if (calls().empty()) db::Database(data).exec("DELETE FROM HISTORY WHERE LNAME LIKE '%smith%'");
            return ScriptedPrompter::messageBox(text, title, buttons, icon, defaultButton);
        }
    } prompter;
    // Must be set before the purge starts, as the first box already uses it.
    prompter.data = tmp_.path();
    prompter.reply(dlg::UserReply::Yes).reply(dlg::UserReply::OK);
    const PurgeResult purged = purgeHistory(tmp_.path(), containsFilter("Last Name", "smith"), prompter);
    // The user said Yes, but the count reports what was really deleted and not the number in the
    // question.
    EXPECT_EQ(purged.deleted, 0);
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[1].text, kPurgeGoneText);
    // 30 - 18 = 12: the rows are gone, removed by the other purge.
    EXPECT_EQ(count("HISTORY"), 12);
}

// A stamp of the program's own thread while the history list fills on its
// worker: the fill holds the table one piece at a time, so the stamp waits
// for a piece, not for the whole fill; the list still holds every row once.
TEST_F(HistoryTest, AStampWhileTheListFillsWaitsForAPieceOfTheFill) {
    // Large enough for the fill to be still at work when the stamp begins.
    constexpr std::int64_t kBulk = 60000;
    // The recursive query counts n from 0 to 59999. Each row gets a chart number of its own, and n
    // % 300 spreads the rows over 300 file names, so each name, such as F7, has 60000 / 300 = 200
    // rows.
    db::Database(tmp_.path())
        .exec("WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n + 1 < ?) "
              "INSERT INTO HISTORY (CHARTNO, LNAME, ELEXFXD) SELECT 'B' || n, 'BULK', 'F' || (n % 300) FROM c",
              {kBulk});
    BackgroundFill fill(tmp_.path(), std::nullopt, batch::ListSort{});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until the worker has read its first rows, so that the stamp falls in the middle of the
    // fill. The time limit keeps a stuck worker from hanging the test here.
    while (fill.read() == 0 && !fill.finished() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    // A stamp after the end of the fill would prove nothing about waiting, so the test stops here.
    ASSERT_FALSE(fill.finished()) << "the fill ended before the stamp could start";
    db::Database stamp(tmp_.path());
    // The bulk rows were inserted without a sent date, so all 200 rows of F7 still qualify.
    EXPECT_EQ(stamp.exec("UPDATE HISTORY SET DATE_SENT = ? WHERE ELEXFXD = ? AND DATE_SENT IS NULL",
                         {std::string("2026-12-14"), std::string("F7")}),
              200);
    // Taken right after the stamp and before wait(), since afterwards it would always be the full
    // number.
    const std::int64_t readWhenStamped = fill.read();
    fill.wait();
    // Fewer than 30000 rows read means that the stamp got its turn between pieces, well before the
    // fill was over.
    EXPECT_LT(readWhenStamped, kBulk / 2) << "the stamp waited for the fill";
    ASSERT_EQ(fill.result(), FillResult::Filled);
    EXPECT_EQ(fill.rows().size(), std::size_t(kBulk + 30));
    // As many different chart numbers as rows: the stamp in between made the fill neither skip a
    // row nor read one twice.
    EXPECT_EQ(charts(fill.rows()).size(), std::size_t(kBulk + 30));
}

}  // namespace
}  // namespace qm::history
