// Whole-road cases of claim files and runs that once went wrong: claim files
// whose segment terminator is a line end, and a run's claim table left
// behind by a run whose history could not be written or that was aborted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "batch/ports.h"
#include "batch/progress_port.h"
#include "common/shared_values.h"
#include "finishing/finishing_ports.h"
#include "finishing/post_formats.h"
#include "intake/pending_search.h"
#include "support/pipeline_run.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"
#include "validation/engine_context.h"
#include "validation/validation_service.h"
#include "x12_837_checks.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

// Every box a prompter recorded, one a line.
std::string shownBoxes(const TitlePrompter& prompter) {
    std::string out;
    for (const auto& box : prompter.shown) out += box + "\n";
    return out;
}

// The Summary report as the run shows it: the chart numbers of HIST_TMP.
class RecordingReports : public batch::RunReports {
public:
    explicit RecordingReports(const stdfs::path& data) : data_(data) {}
    void ShowReports() override {
        std::vector<std::string> charts;
        db::Database db(data_);
        if (db.tableExists("HIST_TMP")) {
            auto rows = db.query("SELECT CHARTNO FROM HIST_TMP");
            while (rows.next()) charts.push_back(rows.text(0));
        }
        summaries.push_back(charts);
    }
    std::vector<std::vector<std::string>> summaries;

private:
    stdfs::path data_;
};

// The sample installation with its claim road: New File search, driver,
// validation with Ignore answers, finishing, out-box as a list.
class Road {
public:
    Road() { shared.DataFolder = data().string(); }

    const stdfs::path& data() const { return install_.data(); }

    void placeInputFile(const std::string& text) {
        ASSERT_TRUE(fs::writeFile(data() / "input/mc/MCELEX.UNC", text, true));
    }

    batch::RunEnd searchAndRun() {
        intake::DAOGetClaimsPendingList(shared, prompter, "NEW");
        shared.ClaimFileQueue = shared.FoundFileList;
        batch::IntakeStepsOverIntake intake(shared, prompter, progress, install_.store(), outbox);
        finishing::FinishingPorts finishingPorts{shared, prompter, progress, outbox.rows};
        validation::PostFormatsFinishing finishing(finishingPorts);
        validation::ValidationService validation(
            validation::EnginePorts{shared, install_.store(), prompter, dialogs, progress, outbox, finishing});
        batch::BatchDriver driver(batch::BatchRunPorts{shared, install_.store(), prompter, progress, intake,
                                                       validation, reports, mark, outbox});
        return driver.tmrGo_Timer();
    }

    // The finished file of each carrier in the out-box, by abbreviation.
    std::map<std::string, std::string> finishedFiles() const {
        std::map<std::string, std::string> out;
        for (const auto& row : outbox.rows.rows()) out[row.field(2)] = fs::readFile(row.field(4)).value_or("");
        return out;
    }

    std::vector<std::string> historyCharts() const {
        std::vector<std::string> out;
        db::Database db(data());
        if (!db.tableExists("HISTORY")) return out;
        auto rows = db.query("SELECT CHARTNO FROM HISTORY");
        while (rows.next()) out.push_back(rows.text(0));
        std::sort(out.begin(), out.end());
        return out;
    }

    void exec(const std::string& sql) { db::Database(data()).exec(sql); }

    testsupport::SampleInstallation install_{"qm_faults"};
    common::SharedValues shared;
    TitlePrompter prompter;
    KeyedDialogs dialogs;  // every error dialog answered Ignore
    batch::RecordingProgress progress;
    testsupport::ListOutbox outbox;
    RecordingReports reports{install_.data()};
    testsupport::NoMark mark;
};

std::string sampleFile(const char* name) {
    return fs::readFile(stdfs::path(QM_FIXTURES_DIR) / "claims" / name).value_or("");
}

// The finishing stamps BHT with the time it runs: left out of comparisons.
std::string withoutRunTime(const std::string& text) {
    static const std::regex stamp(R"((BHT\*[^*]*\*[^*]*\*[^*]*\*)\d{8}\*\d{4})");
    return std::regex_replace(text, stamp, "$1<date>*<time>");
}

std::string replaced(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// The three-payer sample runs with "~" as its terminator, then with LF and
// with CR in its place: the finished files are those of the "~" run, apart
// from the terminator where a carrier keeps the claim file's own.
class LineEndTerminator : public ::testing::TestWithParam<char> {};

TEST_P(LineEndTerminator, FinishedFilesAreThoseOfTheTildeRun) {
    const std::string tilde = sampleFile("prof_three_payers_unbroken.837");
    ASSERT_FALSE(tilde.empty());
    const char terminator = GetParam();

    // BS keeps the claim file's separators; MC writes its own ("~", "*", ":").
    std::vector<std::string> dialogs[2];
    auto runWith = [&dialogs](const std::string& text, int run) {
        Road road;
        road.exec("UPDATE CARRIER SET SEGMENT = 0, ELEMENT = 0, SUBEL = 0 WHERE CAR_ABBR = 'BS'");
        road.placeInputFile(text);
        EXPECT_EQ(road.searchAndRun(), batch::RunEnd::Completed) << shownBoxes(road.prompter);
        for (const auto& row : road.outbox.rows.rows()) EXPECT_EQ(row.field(3), "Ready to Send!");
        dialogs[run] = road.dialogs.shown;
        return road.finishedFiles();
    };
    const auto expected = runWith(tilde, 0);
    ASSERT_EQ(expected.size(), 2u);
    const auto got = runWith(replaced(tilde, '~', terminator), 1);
    ASSERT_EQ(got.size(), 2u);
    // The check raised the same errors.
    EXPECT_EQ(dialogs[1], dialogs[0]);

    EXPECT_EQ(withoutRunTime(got.at("MC")), withoutRunTime(expected.at("MC")));
    EXPECT_EQ(withoutRunTime(got.at("BS")), withoutRunTime(replaced(expected.at("BS"), '~', terminator)));
    // Well formed: what a validator finds is what it finds in the "~" run's
    // files (the sample's own data, not the envelope).
    for (const auto& [abbr, text] : got) EXPECT_EQ(x12Problems(text), x12Problems(expected.at(abbr))) << abbr;
    // The interchange header of each file ends with the carrier's terminator.
    EXPECT_EQ(got.at("MC").substr(104, 3), ":~G");
    EXPECT_EQ(got.at("BS").substr(104, 3), std::string(":") + terminator + "G");
}

INSTANTIATE_TEST_SUITE_P(LfAndCr, LineEndTerminator, ::testing::Values('\n', '\r'));

// A claim file whose segments end in "~" and a bare LF each is taken as the
// same file with "~" alone.
TEST(LineEndTerminatorTolerance, TildeFollowedByBareLineFeed) {
    const std::string tilde = sampleFile("prof_three_payers_unbroken.837");
    std::string withLf;
    for (char c : tilde) {
        withLf += c;
        if (c == '~') withLf += '\n';
    }
    Road plain, lf;
    plain.placeInputFile(tilde);
    lf.placeInputFile(withLf);
    ASSERT_EQ(plain.searchAndRun(), batch::RunEnd::Completed);
    ASSERT_EQ(lf.searchAndRun(), batch::RunEnd::Completed);
    const auto expected = plain.finishedFiles(), got = lf.finishedFiles();
    ASSERT_EQ(got.size(), 2u);
    for (const auto& [abbr, text] : expected) EXPECT_EQ(withoutRunTime(got.at(abbr)), withoutRunTime(text)) << abbr;
}

// A run whose history could not be written (the error box answered Ignore)
// or that was aborted there leaves HIST_TMP behind. The next run settles it:
// the claims of the first run's finished files reach HISTORY once, the new
// run's claims are numbered and reported on their own.
class LeftOverRunClaims : public ::testing::TestWithParam<dlg::UserReply> {};

TEST_P(LeftOverRunClaims, ReachTheHistoryOnceAndStayOutOfTheNextRun) {
    Road road;
    const std::string file = sampleFile("prof_three_payers_unbroken.837");
    // HISTORY cannot be written: something that is no table stands in its place.
    ASSERT_TRUE(fs::writeFile(road.data() / "History.dbf", std::string("not a table")));
    road.prompter.answers["Error"] = GetParam();
    road.placeInputFile(file);
    road.searchAndRun();
    ASSERT_TRUE(db::Database(road.data()).tableExists("HIST_TMP")) << shownBoxes(road.prompter);
    ASSERT_EQ(road.reports.summaries.size(), 1u);  // the reports come before the history
    const std::vector<std::string> firstRun = road.reports.summaries.back();
    ASSERT_FALSE(firstRun.empty());

    // The history can be written again; the same claims come in once more.
    ASSERT_TRUE(fs::removeFile(road.data() / "History.dbf"));
    road.prompter.answers.erase("Error");
    road.prompter.shown.clear();
    road.outbox.rows.clear();
    road.placeInputFile(file);
    EXPECT_EQ(road.searchAndRun(), batch::RunEnd::Completed) << shownBoxes(road.prompter);

    // The second run's Summary holds its own claims only.
    ASSERT_EQ(road.reports.summaries.size(), 2u);
    EXPECT_EQ(road.reports.summaries.back(), firstRun);
    // Each run's claims are in the history once.
    std::vector<std::string> twice;
    for (int run = 0; run < 2; ++run) twice.insert(twice.end(), firstRun.begin(), firstRun.end());
    std::sort(twice.begin(), twice.end());
    EXPECT_EQ(road.historyCharts(), twice);
    EXPECT_FALSE(db::Database(road.data()).tableExists("HIST_TMP"));
}

INSTANTIATE_TEST_SUITE_P(IgnoreAndAbort, LeftOverRunClaims,
                         ::testing::Values(dlg::UserReply::Ignore, dlg::UserReply::Abort));

}  // namespace
}  // namespace qm::pipeline_testing
