/*
 * Runs TovrelGenerator on the bench's practice tables and checks the records written, the bills
 * marked and the messages shown. A marking run writes its file, makes a copy whose name carries
 * the record count, and only then marks the bills; a journal in the data folder lets the next run
 * settle one that was cut short. Dialog answers are scripted in advance, so each test queues as
 * many as its run will ask for. Cut runs are made in child processes, either forked with a hook in
 * the practice data or started anew under a step counter that can kill or fail one file operation.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>

#include "fixedfile/tovrel_file.h"
#include "fixedfile/tovrel_layout.h"
#include "platform/apdb/dbf_connection.h"
#include "platform/db/database.h"
#include "platform/numbered_error.h"
#include "forked_child.h"
#include "support/power_cut_child.h"
#include "tovrel_run.h"

namespace qm::fixedfile::testing {
namespace {

using dlg::UserReply;
namespace fsys = std::filesystem;

// A closing line break adds no empty line, so the number of lines equals the number of records,
// and an empty file gives none. Text after the last break counts as a line, which makes a
// half-written record visible.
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

// Positions count from 1 as in the layout table, so field(line, 109, 8) reads the characters at
// offsets 108 to 115.
std::string field(const std::string& line, int pos, int size) { return line.substr(pos - 1, size); }

std::string lastMessage(const dlg::ScriptedPrompter& p) { return p.calls().empty() ? "" : p.calls().back().text; }

// Bill 1002 asks twice: its SSN has 7 digits (field 3) and its birth date is
// empty (field 5, required).
TEST(TovrelGenerator, WritesTheGoldenFileAndItsCountedCopy) {
    TovrelBench b;
    b.missing.answers = {"987654321", "19700515"};
    // The one reply is for the closing message that the file is ready.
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

    // Two questions for the whole run: both belong to bill 1002 and come in the order of the
    // layout's fields, 3 before 5.
    ASSERT_EQ(b.missing.asked.size(), 2u);
    const common::ErrorDescriptor& first = b.missing.asked[0];
    EXPECT_EQ(first[1], "3");
    // The literal is split because a hex escape takes in every hex digit that follows; unsplit,
    // the last e would become part of the character code.
    EXPECT_EQ(first[2], "Dub\xe9, Ren\xe9" "e");
    EXPECT_EQ(first[3], "P2");
    EXPECT_EQ(first[6], "Patient SSN");
    EXPECT_EQ(first[9], "1002");
    EXPECT_EQ(b.missing.asked[1][1], "5");
    EXPECT_TRUE(b.progress.shown);
    // Progress counts the bills selected, not the records: 1001 to 1004 are gone through, while
    // 1004 has no charge lines and gives no record.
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
    // Each record has the full 382 characters whatever its values are; the position checks below
    // depend on that.
    for (const auto& line : lines) EXPECT_EQ(line.size(), 382u);
    const std::string& three = lines[0];  // bill 1001: three charge lines
    EXPECT_EQ(field(three, 157, 8), "99213   ");  // the first line, before the block
    // The block has five slots of 7 characters from position 170, so slot n starts at 170 + 7 * (n
    // - 1) and the last one ends at 204. Three charge lines fill slots 1 to 3.
    EXPECT_EQ(field(three, 170, 7), "99213  ");
    EXPECT_EQ(field(three, 177, 7), "9300026");   // hyphen gone
    EXPECT_EQ(field(three, 184, 7), "36415  ");
    EXPECT_EQ(field(three, 191, 14), std::string(14, ' '));  // slots 4 and 5 blank
    EXPECT_EQ(field(three, 205, 10), std::string(10, ' '));  // no line left after the block
    EXPECT_EQ(field(three, 300, 10), "FIRST BILL");             // cut to Size
    // Only positions 380, 381 and 382 are left in the record, so the value is cut there whatever
    // its Size says.
    EXPECT_EQ(field(three, 380, 3), "SPR");                     // pos 380 writes 3
    EXPECT_EQ(field(three, 1, 20), "SUNRISE FAMILY PRACT");
    EXPECT_EQ(field(three, 109, 8), "1001    ");  // short value, rest blank
    EXPECT_EQ(field(three, 59, 8), "19610305");
    // This date has a two-digit year, yymmdd, while the birth date at 59 is written with four.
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

// Empty bill texts leave the range open. `copyName` carries the expected record count after its
// hyphen, and `lines` checks the same count against the content.
struct AnswerCase {
    const char* label;
    std::deque<std::string> answers;
    std::string billFrom, billTo;
    std::string copyName;
    int lines;
};

TEST(TovrelGenerator, AnswersOfTheMissingFieldDialog) {
    // Bill 1002 has two faulty fields, so answers that keep it come in pairs, while {Exclude} and
    // {Stop} settle the bill with one. The words count only in this exact spelling, which is why
    // {STOP} is written as a value. A run stopped before its first record still ends as Done, with
    // an empty copy named -0.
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
        // An answer left over would mean that the run asked fewer questions than the case expects.
        EXPECT_TRUE(b.missing.answers.empty()) << c.label;
    }
}

TEST(TovrelGenerator, SecondRunTakesTheBracketNameAndReplacesAnOldCopy) {
    TovrelBench b;
    fsys::create_directories(b.outFolder());
    // The plain name of the day is taken, which forces the new file to Tovrel100607(1).txt; the
    // excluded bill leaves two records, so its copy meets the stale -2 file made on the next line.
    testsupport::writeBytes(b.outFolder() / "Tovrel100607.txt", "earlier\r\n");
    testsupport::writeBytes(b.outFolder() / "Tovrel100607(1)-2.txt", "stale copy\r\n");
    b.missing.answers = {"{Exclude}"};
    b.prompter.reply(UserReply::OK);
    const TovrelResult r = b.run(TovrelBench::options());
    ASSERT_EQ(r.outcome, TovrelOutcome::Done);
    EXPECT_EQ(r.file.filename(), "Tovrel100607(1).txt");
    EXPECT_EQ(r.copy.filename(), "Tovrel100607(1)-2.txt");
    // Equal bytes show that the stale copy was replaced as a whole, neither kept nor added to.
    EXPECT_EQ(testsupport::readBytes(r.copy), testsupport::readBytes(r.file));
    EXPECT_EQ(testsupport::readBytes(b.outFolder() / "Tovrel100607.txt"), "earlier\r\n");
}

// Opens the tables anew on each call, so it sees what is stored and not what a generator holds in
// memory. The query has no ORDER BY; the expected lists rely on the bills coming in table order.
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
    // Five bills before and after: marking changes rows and removes none. The fifth was marked
    // from the start, since a fresh bench offers only 1001 to 1004.
    EXPECT_EQ(d.queryAll("SELECT COUNT(*) FROM T111").rows[0][0], db::Value{std::int64_t{5}});

    // Only bill 1002 is still unmarked, so the same options now select it alone, and this time its
    // two fields are answered.
    b.missing.answers = {"987654321", "19700515"};
    b.prompter.reply(UserReply::OK);
    const TovrelResult second = b.run(o);
    ASSERT_EQ(second.outcome, TovrelOutcome::Done);
    EXPECT_EQ(second.records, 1);
    EXPECT_EQ(field(linesOf(testsupport::readBytes(second.file))[0], 109, 8), "1002    ");
    EXPECT_TRUE(unmarked(b.tmp / "alta").empty());

    // With each bill marked the selection is empty; the single reply answers the message that
    // there is no bill.
    b.prompter.reply(UserReply::OK);
    EXPECT_EQ(b.run(o).outcome, TovrelOutcome::NoBills);
    EXPECT_NE(lastMessage(b.prompter).find("No bill"), std::string::npos);
}

// The real practice data with a hook before each mark and each bill's
// charge lines are read.
struct Watched : TovrelPracticeData {
    // Must be set before the first call, since the methods forward to it without a check.
    std::unique_ptr<TovrelPracticeData> real;
    // Each hook gets a count starting at 1 and runs before the call is passed on. A hook that ends
    // the process at n == 2 therefore leaves exactly one mark made.
    std::function<void(int)> beforeMark, beforeLines;
    int marks = 0, lines = 0;
    std::vector<PracticeRow> bills(const BillSelection& s) override { return real->bills(s); }
    const PracticeRow* practice() override { return real->practice(); }
    const PracticeRow* patient(const PracticeRow& b) override { return real->patient(b); }
    std::vector<const PracticeRow*> chargeLines(const PracticeRow& b) override {
        if (beforeLines) beforeLines(++lines);
        return real->chargeLines(b);
    }
    const PracticeRow* provider(const PracticeRow& b) override { return real->provider(b); }
    void mark(const PracticeRow& b) override {
        if (beforeMark) beforeMark(++marks);
        real->mark(b);
    }
    // Marks set or taken back by invoice number go past the hooks and are not counted.
    void markInvoice(const std::string& i) override { real->markInvoice(i); }
    void unmarkInvoice(const std::string& i) override { real->unmarkInvoice(i); }
    bool invoiceMarked(const std::string& i) override { return real->invoiceMarked(i); }
};

// The generator is given an opener instead of open data, so the wrapper goes in there: the real
// data is opened with the folder and prefix the generator chose, then wrapped with the two hooks.
TovrelResult runWatched(TovrelBench& b, const TovrelRunOptions& o, std::function<void(int)> beforeMark,
                        std::function<void(int)> beforeLines = {}) {
    const auto realOpener = AltaPointPracticeData("ADS_CDX");
    TovrelGenerator g(b.shared, b.prompter, b.missing, b.progress,
                      [&](const fsys::path& folder, const std::string& prefix) {
                          auto w = std::make_unique<Watched>();
                          w->real = realOpener(folder, prefix);
                          w->beforeMark = beforeMark;
                          w->beforeLines = beforeLines;
                          return std::unique_ptr<TovrelPracticeData>(std::move(w));
                      });
    return g.run(o);
}

TovrelRunOptions marking() {
    auto o = TovrelBench::options();
    o.markBills = true;
    return o;
}

// A bill is marked only once the file and its counted copy hold every record.
TEST(TovrelGenerator, BillsAreMarkedOnlyOnceTheFileAndItsCopyAreWhole) {
    TovrelBench b;
    b.missing.answers = {"{Exclude}"};
    b.prompter.reply(UserReply::OK);
    const fsys::path file = b.outFolder() / "Tovrel100607.txt", copy = b.outFolder() / "Tovrel100607-2.txt";
    std::vector<std::string> seen;
    // Called before each mark, this notes the lines in the copy and in the file at that moment.
    // Three entries for two records are right, because bill 1004 has no record and is marked all
    // the same.
    const TovrelResult r = runWatched(b, marking(), [&](int) {
        seen.push_back(fsys::exists(copy) ? std::to_string(linesOf(testsupport::readBytes(copy)).size()) + "/" +
                                                std::to_string(linesOf(testsupport::readBytes(file)).size())
                                          : "no copy");
    });
    ASSERT_EQ(r.outcome, TovrelOutcome::Done);
    EXPECT_EQ(seen, (std::vector<std::string>{"2/2", "2/2", "2/2"}));
    // The journal goes once the last mark is made; one left behind would make the next run treat
    // this one as cut short.
    EXPECT_FALSE(fsys::exists(TovrelJournalPath(b.tmp / "data")));
}

// A run made in a child under the sweeps' step counter, on the bench's
// folders: its steps logged to <tmp>/steps.log, and, with `at`, `action`
// ("kill", "fail") done at the step `at` (a failure with `error`). The child
// is the test binary again, running the current test, whose first line calls
// runIfStepCounterChild.
void runIfStepCounterChild() {
    // The variable is set only for the child, so in the parent the function returns at once and
    // the test goes on.
    const char* root = std::getenv("QM_TOVREL_STEPS_ROOT");
    if (!root) return;
    // The child is a newly started program and shares no objects with the parent. The settings are
    // therefore built again from the bench's root folder, and the dialog answers are scripted
    // here.
    common::SharedValues shared;
    shared.DataFolder = (fsys::path(root) / "data").string();
    shared.APDataFolder = (fsys::path(root) / "alta").string();
    shared.APTableType = "ADS_CDX";
    dlg::ScriptedPrompter prompter;
    prompter.reply(UserReply::OK);
    ScriptedMissingField missing;
    missing.answers = {"{Exclude}"};
    RecordingTovrelProgress progress;
    // Stays 1 unless the run ends as Done, so an exception or another outcome is seen in the exit
    // status. Leaving through _exit keeps the child from returning into the test body.
    int code = 1;
    try {
        TovrelGenerator g(shared, prompter, missing, progress, AltaPointPracticeData("ADS_CDX"));
        code = g.run(marking()).outcome == TovrelOutcome::Done ? 0 : 1;
    } catch (...) {
    }
    ::_exit(code);
}

// The step log of the run, "<k> <call> <path>" a line.
std::string runUnderStepCounter(TovrelBench& b, int at = 0, const char* action = "", const char* error = "EIO",
                                int* status = nullptr) {
    const fsys::path log = b.tmp / "steps.log";
    // A log from an earlier call on the same bench must not pass for this run's; a child that logs
    // nothing then gives an empty text.
    fsys::remove(log);
    // Steps are logged for the data folder and for the AltaPoint folder, so writes to the Tovrel
    // files and to the bills' table appear in one numbered order. With `at` 0 and no action the
    // run is only recorded.
    const int ended = testsupport::runHookedChild({{"QM_TOVREL_STEPS_ROOT", b.tmp.path().string()},
                                                   {"QM_SWEEP_ROOTS", (b.tmp / "data").string()},
                                                   {"QM_SWEEP_ALSO", (b.tmp / "alta").string()},
                                                   {"QM_SWEEP_LOG", log.string()},
                                                   {"QM_SWEEP_AT", std::to_string(at)},
                                                   {"QM_SWEEP_ACTION", action},
                                                   {"QM_SWEEP_ERRNO", error}});
    if (status) *status = ended;
    return fsys::exists(log) ? testsupport::readBytes(log) : std::string();
}

// The file and its counted copy reach the disk before the first bill is
// marked: the run is made again in a child under the sweeps' step counter,
// whose log shows each flush and each write in order.
TEST(TovrelGenerator, TheFileAndItsCopyAreFlushedBeforeTheFirstMark) {
    // Has to come before the bench is made: in the child this call does not return, so the rest of
    // the test runs in the parent alone.
    runIfStepCounterChild();
    TovrelBench b;
    int status = -1;
    const std::string steps = runUnderStepCounter(b, 0, "", "EIO", &status);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The first change of the bills' table, and the flushes before it.
    const std::size_t firstMark = steps.find("T111.dbf");
    ASSERT_NE(firstMark, std::string::npos) << steps;
    // Everything looked for below must stand in this part of the log; a flush that came only after
    // the first change of T111.dbf would not be found.
    const std::string before = steps.substr(0, firstMark);
    const fsys::path file = b.outFolder() / "Tovrel100607.txt", copy = b.outFolder() / "Tovrel100607-2.txt";
    EXPECT_NE(before.find(" fsync " + file.string() + "\n"), std::string::npos) << steps;
    EXPECT_NE(before.find(" -> " + copy.string() + "\n"), std::string::npos) << steps;  // flushed, then named
    // Flushing a file does not secure its name: the entry made by the rename lasts through a power
    // cut only once the folder itself is flushed.
    EXPECT_NE(before.find(" fsync " + b.outFolder().string() + "\n"), std::string::npos) << steps;
}

// The number of the first step of the log at or after `from` whose line
// holds `text`; 0 when there is none.
int stepOf(const std::string& steps, const std::string& text, int from = 1) {
    std::size_t at = 0;
    while (at < steps.size()) {
        std::size_t end = steps.find('\n', at);
        // The last line may lack its line break when the child was killed.
        if (end == std::string::npos) end = steps.size();
        const std::string line = steps.substr(at, end - at);
        at = end + 1;
        const int k = std::atoi(line.c_str());
        if (k >= from && line.find(text) != std::string::npos) return k;
    }
    return 0;
}

// For each invoice of a record of a counted Tovrel file in `folder`, the
// counted files that hold it.
std::map<std::string, int> countedFilesOf(const fsys::path& folder) {
    std::map<std::string, int> files;
    // The hyphen and count are required, so Tovrel100607-2.txt and Tovrel100607(1)-2.txt match and
    // the uncounted Tovrel100607.txt does not.
    const std::regex counted(R"(Tovrel\d{6}(?:\(\d+\))?-\d+\.txt)");
    for (const auto& e : fsys::directory_iterator(folder)) {
        if (!std::regex_match(e.path().filename().string(), counted)) continue;
        for (const std::string& line : linesOf(testsupport::readBytes(e.path()))) {
            // Invoices stand at position 109, filled with blanks to 8 characters; without the
            // trimming "1001    " would not equal the expected key "1001".
            std::string invoice = field(line, 109, 8);
            while (!invoice.empty() && invoice.back() == ' ') invoice.pop_back();
            // Adds one for each record, so a bill written twice within one file shows up as 2 just
            // like a bill in two files.
            ++files[invoice];
        }
    }
    return files;
}

// A run whose counted copy was put in place while a flush of its folder
// failed (the run told of the failure and marked nothing, or flushed the
// folder again and finished) leaves its bills, after the next Next, in
// exactly one counted file, marked.
TEST(TovrelGenerator, AFailedFlushOfTheCopysFolderLeavesTheBillsInOneCountedFile) {
    runIfStepCounterChild();
    TovrelBench b;
    const fsys::path copy = b.outFolder() / "Tovrel100607-2.txt";
    // An undisturbed run gives the step numbers. They hold for the later runs as long as a run on
    // a fresh bench repeats the same steps, which is checked again for each failure below.
    const std::string clean = runUnderStepCounter(b);
    const int named = stepOf(clean, " -> " + copy.string());
    ASSERT_GT(named, 0) << clean;
    // Each flush of the Tovrel folder from the copy's rename to the next
    // file made.
    std::vector<int> flushes;
    // A single blank matches any step, so this visits each step after the rename until one creates
    // a file or the log ends. The line break before the number and the blank after it keep step 2
    // from matching step 12 or 21.
    for (int k = stepOf(clean, " ", named + 1); k > 0 && clean.find("\n" + std::to_string(k) + " create ") ==
                                                           std::string::npos;
         k = stepOf(clean, " ", k + 1))
        if (clean.find("\n" + std::to_string(k) + " fsync " + b.outFolder().string() + "\n") != std::string::npos)
            flushes.push_back(k);
    ASSERT_FALSE(flushes.empty()) << clean;

    for (const int flush : flushes) {
        SCOPED_TRACE("the flush at step " + std::to_string(flush));
        TovrelBench again;
        const std::string failed = runUnderStepCounter(again, flush, "fail");
        // The folder has another path on this bench, so the log must confirm that the failure
        // struck the flush of the Tovrel folder and not some other step.
        ASSERT_NE(failed.find(std::to_string(flush) + " fsync " + again.outFolder().string() + " FAILED"),
                  std::string::npos)
            << failed;
        again.missing.answers = {"{Exclude}"};
        again.prompter.reply(UserReply::OK);
        const TovrelResult r = again.run(marking());
        // The outcome may differ with how the first run took the failure, so only Failed is ruled
        // out; the files and marks below are what must agree.
        EXPECT_NE(r.outcome, TovrelOutcome::Failed) << lastMessage(again.prompter);
        // A count of 0 would mean a bill lost from the counted files, and 2 a bill handed over
        // twice.
        EXPECT_EQ(countedFilesOf(again.outFolder()), (std::map<std::string, int>{{"1001", 1}, {"1003", 1}}))
            << failed;
        EXPECT_EQ(unmarked(again.tmp / "alta"), (std::vector<std::int64_t>{1002}));
    }
}

// A run killed once its counted copy had its name, before its bills were
// on record, is settled by another workstation's run the next morning: the
// cut run's file and copy go, and the new run's file is the only counted
// one holding the bills; also when the cut run's record is as an earlier
// build wrote it (the copy named only with the marks).
TEST(TovrelGenerator, ARunCutAfterItsCopyWasNamedIsSettledBesideTheNextDaysRun) {
    runIfStepCounterChild();
    for (const bool earlierRecord : {false, true}) {
        SCOPED_TRACE(earlierRecord ? "the record as an earlier build wrote it" : "the record as written");
        TovrelBench b;
        // These paths lie in the clean run's bench; for the cut run's bench only their file names
        // are used.
        const fsys::path file = b.outFolder() / "Tovrel100607.txt", copy = b.outFolder() / "Tovrel100607-2.txt";
        const std::string clean = runUnderStepCounter(b);
        const int named = stepOf(clean, " -> " + copy.string());
        ASSERT_GT(named, 0) << clean;

        TovrelBench cut;
        // The kill takes effect with the rename done, as the next check shows, and before the
        // first mark, so all four bills are still unmarked.
        runUnderStepCounter(cut, named, "kill");
        ASSERT_TRUE(fsys::exists(cut.outFolder() / copy.filename()));
        EXPECT_EQ(unmarked(cut.tmp / "alta"), (std::vector<std::int64_t>{1001, 1002, 1003, 1004}));
        const fsys::path journal = TovrelJournalPath(cut.tmp / "data");
        if (earlierRecord) {
            // Keeps the journal's other lines in their order and drops those starting with the
            // keys "copy" and "records", each followed by a tab.
            std::string kept;
            for (const std::string& line : linesOf(testsupport::readBytes(journal)))
                if (line.rfind("copy\t", 0) != 0 && line.rfind("records\t", 0) != 0) kept += line + "\r\n";
            testsupport::writeBytes(journal, kept);
        }

        auto nextMorning = marking();
        // On another day the new run takes the name Tovrel100608.txt, so the cut run's file cannot
        // vanish just by being written over; it has to be removed on purpose.
        nextMorning.today = *common::DateTime::fromParts(2010, 6, 8);
        cut.missing.answers = {"{Exclude}"};
        // The first OK answers the notice about the cut run, the second the message that the new
        // file is ready.
        cut.prompter.reply(UserReply::OK).reply(UserReply::OK);
        const TovrelResult r = cut.run(nextMorning);
        ASSERT_EQ(r.outcome, TovrelOutcome::Done) << lastMessage(cut.prompter);
        EXPECT_EQ(r.file.filename(), "Tovrel100608.txt");
        EXPECT_NE(cut.prompter.calls().front().text.find("cut short"), std::string::npos);
        EXPECT_FALSE(fsys::exists(cut.outFolder() / file.filename()));
        EXPECT_FALSE(fsys::exists(cut.outFolder() / copy.filename()));
        EXPECT_EQ(countedFilesOf(cut.outFolder()), (std::map<std::string, int>{{"1001", 1}, {"1003", 1}}));
        EXPECT_EQ(unmarked(cut.tmp / "alta"), (std::vector<std::int64_t>{1002}));
        EXPECT_FALSE(fsys::exists(journal));
    }
}

// A run killed between its marks: the next Next names its file and the bills
// it marked; No takes the marks back and removes the file, Yes marks the rest.
TEST(TovrelGenerator, ARunKilledInItsMarksIsNamedAndItsMarksCanBeTakenBack) {
    for (const UserReply answer : {UserReply::No, UserReply::Yes}) {
        SCOPED_TRACE(answer == UserReply::No ? "No" : "Yes");
        TovrelBench b;
        {
            // The forked child works on its own copy of the bench, so the answers queued in it are
            // not used up in the parent. Only what it did to the files on disk remains.
            testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line&) {
                b.missing.answers = {"{Exclude}"};
                runWatched(b, marking(), [](int n) {
                    if (n == 2) ::_exit(9);  // killed after the first mark
                });
            });
            child.wait();
        }
        const fsys::path file = b.outFolder() / "Tovrel100607.txt";
        ASSERT_TRUE(fsys::exists(file));
        // Bill 1001 alone was marked. 1002 was excluded and would have stayed unmarked anyway;
        // 1003 and 1004 were still to come.
        EXPECT_EQ(unmarked(b.tmp / "alta"), (std::vector<std::int64_t>{1002, 1003, 1004}));

        b.prompter.reply(answer);
        if (answer == UserReply::No) {
            // The bills are offered again in the same Next.
            b.missing.answers = {"{Exclude}"};
            // With 1001's mark taken back the run selects the same four bills as the cut one, so
            // it needs one {Exclude} and one closing OK.
            b.prompter.reply(UserReply::OK);
        } else {
            // The cut run's file is ready; the new one holds bill 1002.
            b.missing.answers = {"987654321", "19700515"};
            // Marking the rest leaves only bill 1002, which needs both answers. Two files are then
            // reported ready, the cut run's and the new one, each with its own message.
            b.prompter.reply(UserReply::OK).reply(UserReply::OK);
        }
        const TovrelResult r = b.run(marking());
        ASSERT_FALSE(b.prompter.calls().empty());
        const std::string asked = b.prompter.calls().front().text;
        EXPECT_NE(asked.find("cut short"), std::string::npos) << asked;
        EXPECT_NE(asked.find(file.string()), std::string::npos) << asked;
        // The lists cover the bills the cut run had to mark: 1004 appears although it has no
        // record, and the excluded 1002 appears in neither.
        EXPECT_NE(asked.find("Bills marked: 1001\r\n"), std::string::npos) << asked;
        EXPECT_NE(asked.find("Bills not marked yet: 1003, 1004"), std::string::npos) << asked;
        if (answer == UserReply::No) {
            ASSERT_EQ(r.outcome, TovrelOutcome::Done);
            EXPECT_EQ(r.file, file);  // the cut run's file went; its bills are in the new one
            EXPECT_EQ(r.records, 2);
            // The cut run's file is removed before a name is chosen, so the plain name is free
            // again and no bracket is needed.
            EXPECT_FALSE(fsys::exists(b.outFolder() / "Tovrel100607(1).txt"));
            EXPECT_EQ(unmarked(b.tmp / "alta"), (std::vector<std::int64_t>{1002}));
        } else {
            ASSERT_EQ(r.outcome, TovrelOutcome::Done);
            // After Yes the cut run's file stays under the plain name, which leaves the bracket
            // name for the new one.
            EXPECT_EQ(r.file.filename(), "Tovrel100607(1).txt");
            EXPECT_EQ(r.records, 1);
            EXPECT_TRUE(unmarked(b.tmp / "alta").empty());
            EXPECT_EQ(linesOf(testsupport::readBytes(file)).size(), 2u);
            EXPECT_TRUE(fsys::exists(b.outFolder() / "Tovrel100607-2.txt"));
            // Message 0 is the question about the cut run; message 1 reports that run's file with
            // its two records, ahead of the new run's own message.
            const std::string ready = b.prompter.calls().at(1).text;
            EXPECT_NE(ready.find(file.string() + "\r\nwhich has 2 records, is now ready"), std::string::npos) << ready;
        }
        EXPECT_FALSE(fsys::exists(TovrelJournalPath(b.tmp / "data")));
    }
}

// A run killed while it writes its file marked nothing: the next Next says
// so, removes the unfinished file and makes the whole one under its name.
TEST(TovrelGenerator, ARunKilledWhileWritingIsNamedAndItsFileRemoved) {
    TovrelBench b;
    {
        testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line&) {
            b.missing.answers = {"{Exclude}"};
            // Charge lines are read bill by bill: the first call is for 1001, the second for 1002,
            // which is excluded, and the third for 1003. The process therefore ends with just 1001
            // written and nothing marked.
            runWatched(b, marking(), {}, [](int n) {
                if (n == 3) ::_exit(9);  // killed with the first record written
            });
        });
        child.wait();
    }
    const fsys::path file = b.outFolder() / "Tovrel100607.txt";
    ASSERT_TRUE(fsys::exists(file));
    EXPECT_EQ(unmarked(b.tmp / "alta"), (std::vector<std::int64_t>{1001, 1002, 1003, 1004}));
    b.missing.answers = {"{Exclude}"};
    b.prompter.reply(UserReply::OK).reply(UserReply::OK);
    const TovrelResult r = b.run(marking());
    // Two messages and no choice to make: with no marks to keep or take back, the first is only a
    // notice answered by OK.
    ASSERT_EQ(b.prompter.calls().size(), 2u);
    EXPECT_NE(b.prompter.calls()[0].text.find("cut short before its file was finished"), std::string::npos);
    EXPECT_NE(b.prompter.calls()[0].text.find(file.string()), std::string::npos);
    ASSERT_EQ(r.outcome, TovrelOutcome::Done);
    // The unfinished file gave up its name, so the whole one gets it without a bracket.
    EXPECT_EQ(r.file, file);
    EXPECT_EQ(r.records, 2);
    EXPECT_EQ(unmarked(b.tmp / "alta"), (std::vector<std::int64_t>{1002}));
}

struct RefusalCase {
    const char* label;
    std::function<void(TovrelBench&, TovrelRunOptions&)> set;
    const char* message;
};

TEST(TovrelGenerator, ChecksRefuseBeforeAnythingIsWritten) {
    // The table prefix is the part of the practice entry before the first blank. It becomes part
    // of the table names and cannot be bound as a value, so anything that does not look like a
    // prefix has to be refused. The bill text 10O1 holds a letter O.
    const RefusalCase cases[] = {
        {"no blank in the entry", [](TovrelBench&, TovrelRunOptions& o) { o.practiceEntry = "T1"; },
         "You must select a valid practice to continue"},
        {"a prefix that is no table prefix", [](TovrelBench&, TovrelRunOptions& o) { o.practiceEntry = "T1;-- x"; },
         "You must select a valid practice to continue"},
        {"a prefix without tables", [](TovrelBench&, TovrelRunOptions& o) { o.practiceEntry = "ZZ  -  NONE"; },
         "You must select a valid practice to continue"},
        {"no layout table, copy ticked",
         [](TovrelBench& b, TovrelRunOptions& o) {
             // No copy TO is given either, yet the layout message is expected, so the layout table
             // is checked before the copy locations.
             fsys::remove(b.tmp / "data" / "TOVRELMX.dbf");
             o.copyData = true;
         },
         "A required support file, 'TOVRELMX.dbf' was not found in your application directory. You may not "
         "continue without this file."},
        {"copy without TO", [](TovrelBench&, TovrelRunOptions& o) { o.copyData = true; o.copyFrom = "/x"; },
         "If you want to copy the data files over first, you must specify both a copy FROM and a copy TO location."},
        {"copy FROM without the bills",
         [](TovrelBench& b, TovrelRunOptions& o) {
             // This folder exists and holds the layout table but not the practice's bills, so
             // finding the folder alone is not enough to start copying.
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
        // A refusal must come before the progress window opens and before the output folder is
        // made.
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
    // Positions run from 1 to 382, so 0 and 383 are the nearest wrong ones. 4294967338 is 2^32 +
    // 42: cut to 32 bits it would pass as field 42, so it must be refused as too large.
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
        // The header line gives each column's name, type and width. TOVREL_FLD is a text column
        // here, which lets a row hold ABC or a number too large for the field.
        testsupport::writeBytes(csv / "TOVRELMX.csv",
                                std::string("TOVREL_FLD:C:12,AP_TABLE:C:10,AP_FIELD:C:10,CODING:C:4,REQ:C:1,POS:N:4,"
                                            "SIZE:N:3,NAME:C:30\n") + l.rows);
        // The bench's own layout table has to go first, so that the run reads the faulty one built
        // from the CSV.
        fsys::remove(b.tmp / "data" / "TOVRELMX.dbf");
        testsupport::makeTablesFromFolder(csv.path(), b.tmp / "data");
        b.prompter.reply(UserReply::OK);
        EXPECT_EQ(b.run(TovrelBench::options()).outcome, TovrelOutcome::NotStarted) << l.rows;
        // An rfind from position 0 that returns 0 means the message begins with the fault; some of
        // the expected texts are only the start of the sentence.
        EXPECT_EQ(lastMessage(b.prompter).rfind(l.fault, 0), 0u) << lastMessage(b.prompter);
        EXPECT_FALSE(fsys::exists(b.outFolder()));
    }
}

TEST(TovrelGenerator, AllNamesOfTheDayTakenRefusesTheRun) {
    TovrelBench b;
    fsys::create_directories(b.outFolder());
    testsupport::writeBytes(b.outFolder() / "Tovrel100607.txt", "");
    // Together with the plain name this takes 1001 names, up to the bracket number 1000, after
    // which the run gives up instead of counting on.
    for (int n = 1; n <= 1000; ++n)
        testsupport::writeBytes(b.outFolder() / ("Tovrel100607(" + std::to_string(n) + ").txt"), "");
    b.prompter.reply(UserReply::OK);
    EXPECT_EQ(b.run(TovrelBench::options()).outcome, TovrelOutcome::NotStarted);
    EXPECT_NE(lastMessage(b.prompter).find("Every name for today's Tovrel file is taken"), std::string::npos);
    EXPECT_FALSE(b.progress.shown);
}

TEST(TovrelGenerator, CopiesThePracticeFilesFirstAndReadsTheCopy) {
    TovrelBench b;
    // The lower-case t111.CDX must be copied along, so upper and lower case make no difference in
    // picking the files; T199.txt has the prefix but not a table file's extension.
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
    // Marks go to the copy that was read; the source tables still have their four unmarked bills.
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
        // The output folder is made only once there are bills to write, so an empty selection
        // leaves nothing behind.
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
                // The second call is for bill 1002, so the failure comes when the record of 1001
                // is already in the file.
                if (++calls == 2) throw NumberedError(3051, "The table file cannot be read.");
                return real->chargeLines(b);
            }
            const PracticeRow* provider(const PracticeRow& b) override { return real->provider(b); }
            void mark(const PracticeRow& b) override { real->mark(b); }
            void markInvoice(const std::string& i) override { real->markInvoice(i); }
            void unmarkInvoice(const std::string& i) override { real->unmarkInvoice(i); }
            bool invoiceMarked(const std::string& i) override { return real->invoiceMarked(i); }
        };
        const auto realOpener = AltaPointPracticeData("ADS_CDX");
        TovrelGenerator g(b.shared, b.prompter, b.missing, b.progress,
                          [&](const fsys::path& folder, const std::string& prefix) {
                              auto f = std::make_unique<Failing>();
                              f->real = realOpener(folder, prefix);
                              return std::unique_ptr<TovrelPracticeData>(std::move(f));
                          });
        // Abort answers the error box, and OK the closing message that names the file and the
        // error.
        b.prompter.reply(UserReply::Abort).reply(UserReply::OK);
        const TovrelResult r = g.run(TovrelBench::options());
        EXPECT_EQ(r.outcome, TovrelOutcome::Failed);
        EXPECT_EQ(r.records, 1);
        EXPECT_EQ(linesOf(testsupport::readBytes(r.file)).size(), 1u);
        // This is the name a copy for one record would have had; a failed run must not leave a
        // file that looks finished.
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
    // The CODING, REQ and NAME columns are left out, and the row is still read.
    table.columns = {"TOVREL_FLD", "AP_TABLE", "AP_FIELD", "POS", "SIZE"};
    table.rows.push_back({std::int64_t{1}, std::string("BILL"), std::string("NOTE"), std::int64_t{8},
                          std::int64_t{6666666666}});
    const auto rows = ReadTovrelLayout(table);
    ASSERT_EQ(rows.size(), 1u);
    // 6666666666 does not fit in 32 bits and would turn into another number if it were cut down
    // before the comparison. The size is held to the record length and not to the places left
    // after position 8.
    EXPECT_EQ(rows[0].size, kTovrelRecordLength);
}

}  // namespace
}  // namespace qm::fixedfile::testing
