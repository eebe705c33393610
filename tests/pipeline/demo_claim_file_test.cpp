// The demo's claim file through the whole road with the sample rule tables:
// each of its defects stops the check in the plain or the conditional error
// dialog, and whether the user corrects, ignores or excludes, the carriers'
// finished files are valid 837 professional 4010 interchanges and the run's
// Summary and Error reports come from the templates the start-up installs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "batch/progress_port.h"
#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "errordialogs/explanation_texts.h"
#include "finishing/finishing_ports.h"
#include "finishing/post_formats.h"
#include "finishing/run_reports.h"
#include "intake/pending_search.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/report/report_registry.h"
#include "installation/report_templates.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"
#include "validation/validation_service.h"
#include "support/pipeline_run.h"
#include "reporting_run.h"
#include "x12_837_checks.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

// The demo file's defects by the dialog that shows them.
constexpr const char* kDiagnosisWithProcedure = "X-16200-SV101-2";  // MC: 36415 with a headache only
constexpr const char* kZeroTotal = "F-5500-CLM02";                 // BS: CH2003 totals 0
constexpr const char* kMissingDate = "F-17200-DTP03";              // BS: CH2003's line has no date

class DemoClaimFile : public ReportingRunFixture {
protected:
    DemoClaimFile() : ReportingRunFixture("qm_demo_file") {}

    void SetUp() override {
        // The reports are saved as files; their templates are those the start-up writes.
        saveSummaryAndErrorReports(store_);
        ASSERT_TRUE(installation::installReportTemplates(store_, data_, report::ReportRegistry::standard()).failures.empty());
        shared_.DataFolder = data_.string();
        openReports();
        ASSERT_TRUE(fs::copyFile(stdfs::path(QM_FIXTURES_DIR) / "demo/MCELEX.UNC", data_ / "input/mc/MCELEX.UNC", true));
    }

    batch::RunEnd newFile() {
        return searchAndRun(runParts(*reports_), "NEW");
    }

    // The dialogs shown, as "<carrier>:<key> plain|conditional", sorted.
    std::vector<std::string> dialogsShown() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < dialogs_.shown.size(); ++i)
            out.push_back(dialogs_.shown[i] + (dialogs_.conditional[i] ? " conditional" : " plain"));
        std::sort(out.begin(), out.end());
        return out;
    }

    // The finished file of each carrier in the out-box, by carrier.
    std::map<std::string, std::string> finishedFiles() {
        std::map<std::string, std::string> files;
        for (const auto& row : outbox_.rows.rows()) {
            EXPECT_EQ(row.field(3), "Ready to Send!") << row.field(2);
            files[row.field(2)] = fs::readFile(row.field(4)).value_or("");
        }
        return files;
    }
};

struct Answers {
    const char* name;
    std::map<std::string, std::string> answers;
    std::vector<std::string> dialogs;  // "<carrier>:<key> plain|conditional", in any order
    std::vector<std::string> present;  // texts of the finished files
    std::vector<std::string> absent;
};

void PrintTo(const Answers& answers, std::ostream* out) { *out << answers.name; }

const std::string kAllThree[] = {std::string("BS:") + kZeroTotal + " plain", std::string("BS:") + kMissingDate + " plain",
                                 std::string("MC:") + kDiagnosisWithProcedure + " conditional"};

const Answers kAnswers[] = {
    {"Corrected",
     {{kDiagnosisWithProcedure, "TWO:25000"}, {kZeroTotal, "12"}, {kMissingDate, "20261204"}},
     {kAllThree[0], kAllThree[1], kAllThree[2]},
     {"HI*BK:25000~", "CLM*CH2003*12*", "DTP*472*D8*20261204~", "CH1001", "CH1002", "CH1003", "CH2001", "CH2002"},
     {"HI*BK:7840~", "DTP*472*D8~"}},
    // An ignored zero total is replaced by the sum of the lines.
    {"Ignored",
     {{kDiagnosisWithProcedure, "{Ignore}"}, {kZeroTotal, "{Ignore}"}, {kMissingDate, "20261204"}},
     {kAllThree[0], kAllThree[1], kAllThree[2]},
     {"HI*BK:7840~", "CLM*CH2003*12*", "DTP*472*D8*20261204~", "CH1003"},
     {"DTP*472*D8~"}},
    // An excluded claim's later defects are not shown.
    {"Excluded",
     {{kDiagnosisWithProcedure, "{Exclude}"}, {kZeroTotal, "{Exclude}"}},
     {kAllThree[0], kAllThree[2]},
     {"CH1001", "CH1002", "CH2001", "CH2002"},
     {"CH1003", "CH2003", "7840"}},
};

class DemoAnswers : public DemoClaimFile, public ::testing::WithParamInterface<Answers> {};

TEST_P(DemoAnswers, EachDefectStopsTheCheckAndTheFinishedFilesAreValid) {
    const Answers& c = GetParam();
    dialogs_.answers = c.answers;

    EXPECT_EQ(newFile(), batch::RunEnd::Completed) << diagnostics();
    std::vector<std::string> expected = c.dialogs;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dialogsShown(), expected) << diagnostics();

    const auto files = finishedFiles();
    ASSERT_EQ(files.size(), 2u) << diagnostics();
    std::string all;
    for (const auto& [carrier, text] : files) {
        SCOPED_TRACE(carrier);
        EXPECT_EQ(x12Problems(text), std::vector<std::string>{});
        all += text;
    }
    for (const std::string& text : c.present) EXPECT_NE(all.find(text), std::string::npos) << text;
    for (const std::string& text : c.absent) EXPECT_EQ(all.find(text), std::string::npos) << text;
    EXPECT_EQ(reportWindow_->shownKinds, (std::vector<std::string>{"Summary", "Error"})) << diagnostics();
    EXPECT_EQ(fs::list(data_ / "Reports", "ZUZ_*.rtf").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(DemoRun, DemoAnswers, ::testing::ValuesIn(kAnswers),
                         [](const ::testing::TestParamInfo<Answers>& info) { return std::string(info.param.name); });

// The plain dialog lists the explanation of its rule key from ANSIMSGS (the
// conditional dialog shows its own text for a diagnosis the procedure does
// not accept).
TEST_F(DemoClaimFile, EveryPlainDialogOfTheDemoHasItsExplanation) {
    dialogs_.answers = {{kMissingDate, "20261204"}};
    newFile();
    ASSERT_EQ(dialogs_.shown.size(), 3u) << diagnostics();
    db::Database dataDb(data_);
    int plain = 0;
    for (std::size_t i = 0; i < dialogs_.shown.size(); ++i) {
        if (dialogs_.conditional[i])
            continue;
        ++plain;
        const std::string& shown = dialogs_.shown[i];
        SCOPED_TRACE(shown);
        const std::string carrier = shown.substr(0, 2);
        const std::string key = shown.substr(shown.find('-') + 1);  // the rule key: "17200-DTP03"
        const auto lines = errordialogs::lookupExplanation(
            dataDb, errordialogs::plainDialogQuery(key, ""), carrier, key);
        ASSERT_TRUE(lines.has_value());
        EXPECT_FALSE(lines->empty());
    }
    EXPECT_EQ(plain, 2);
}

// A carrier file refused at the finishing counts as not processed, whatever
// the answer to the error box: its claims reach neither the history nor the
// summary, the error report says its file was not made, the box names the
// claim as well as the element, and its working copy goes, so that the next
// run takes the corrected claim file and records its claims once.
TEST_F(DemoClaimFile, ARefusedCarrierFileRecordsNothingAndACorrectedRunRecordsItOnce) {
    // Medicare's interchange alone: Medicare is the run's last carrier.
    const std::string demo = fs::readFile(stdfs::path(QM_FIXTURES_DIR) / "demo/MCELEX.UNC").value();
    const std::size_t second = demo.find("ISA*", 1);
    ASSERT_NE(second, std::string::npos);
    std::string medicare = demo.substr(0, second);
    while (!medicare.empty() && medicare.back() != '~') medicare.pop_back();
    std::string refused = medicare;
    const std::size_t at = refused.find("NM1*IL*1*DOE*");
    ASSERT_NE(at, std::string::npos);
    refused.insert(at + 12, "\x80");

    const auto historyNames = [&] {
        std::multiset<std::string> names;
        db::Database d(data_);
        if (!d.tableExists("HISTORY")) return names;
        auto rows = d.query("SELECT LNAME, ELEXFXD FROM HISTORY");
        while (rows.next()) names.insert(rows.text(0) + "|" + (rows.text(1).empty() ? "no file" : "file"));
        return names;
    };
    const auto reportText = [&] {
        std::string all;
        for (const auto& entry : fs::list(data_ / "Reports", "*.rtf"))
            all += fs::readFile(data_ / "Reports" / entry.name).value_or("");
        return all;
    };
    for (const dlg::UserReply answer : {dlg::UserReply::Ignore, dlg::UserReply::Abort}) {
        SCOPED_TRACE(answer == dlg::UserReply::Ignore ? "Ignore" : "Abort");
        for (const auto& entry : fs::list(data_ / "Reports", "*.rtf")) fs::removeFile(data_ / "Reports" / entry.name);
        outbox_.rows.clear();
        prompter_.shown.clear();
        ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", refused));
        dialogs_.answers = {{kDiagnosisWithProcedure, "TWO:25000"}};
        prompter_.answers["Error"] = answer;
        EXPECT_EQ(newFile(), batch::RunEnd::Completed) << diagnostics();
        std::string box;
        for (const std::string& shown : prompter_.shown)
            if (shown.rfind("Error | ", 0) == 0) box += shown;
        EXPECT_NE(box.find("of NM103"), std::string::npos) << diagnostics();
        EXPECT_NE(box.find("claim CH1001"), std::string::npos) << box;
        EXPECT_EQ(historyNames(), std::multiset<std::string>{}) << diagnostics();
        EXPECT_EQ(fs::list(data_ / "carriers/MC", "*.pef").size(), 0u) << diagnostics();
        const std::string reports = reportText();
        EXPECT_NE(reports.find(std::string(batch::kUnmadeFileCode)), std::string::npos) << diagnostics();
        // No summary lists the claims that were not sent.
        EXPECT_EQ(reports.find("ROE"), std::string::npos);
        for (const auto& row : outbox_.rows.rows()) EXPECT_NE(row.field(3), "Ready to Send!");
        // The file's row leaves the out-box list.
        EXPECT_EQ(outbox_.rows.size(), 0u) << (outbox_.rows.empty() ? "" : outbox_.rows.rows()[0].field(3));
    }

    // Corrected, the claim file goes out and its claims are recorded once.
    prompter_.answers.clear();
    outbox_.rows.clear();
    ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", medicare));
    EXPECT_EQ(newFile(), batch::RunEnd::Completed) << diagnostics();
    const auto files = finishedFiles();
    ASSERT_EQ(files.size(), 1u) << diagnostics();
    EXPECT_EQ(x12Problems(files.begin()->second), std::vector<std::string>{});
    const auto names = historyNames();
    EXPECT_EQ(names.size(), 3u) << diagnostics();
    EXPECT_EQ(names.count("DOE|file"), 1u) << diagnostics();
    for (const std::string& name : names) EXPECT_NE(name.find("|file"), std::string::npos) << name;
}

}  // namespace
}  // namespace qm::pipeline_testing
