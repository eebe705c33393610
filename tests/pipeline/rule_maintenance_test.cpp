// What the rule-table and routing maintenance changes do to the next run of
// the demo claim file on the sample installation: a matrix row written back
// by the viewer changes what validation reports, a CPT/ICD9 pair stored by
// the editor is enforced, and a receiver ID routed by the editor sends its
// claims to the new carrier.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "carriers/cpt_icd9.h"
#include "carriers/matrix.h"
#include "carriers/receiver_ids.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "support/pipeline_run.h"
#include "reporting_run.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

class RuleMaintenance : public ReportingRunFixture {
protected:
    RuleMaintenance() : ReportingRunFixture("qm_rule_maintenance") {}

    void SetUp() override {
        shared_.DataFolder = data_.string();
        openReports();
        ASSERT_TRUE(fs::copyFile(stdfs::path(QM_FIXTURES_DIR) / "demo/MCELEX.UNC", data_ / "input/mc/MCELEX.UNC", true));
    }

    std::vector<std::string> run() {
        EXPECT_EQ(searchAndRun(runParts(*reports_), "NEW"), batch::RunEnd::Completed) << diagnostics();
        std::vector<std::string> shown = dialogs_.shown;
        std::sort(shown.begin(), shown.end());
        return shown;
    }
    std::vector<std::string> outboxCarriers() {
        std::vector<std::string> carriers;
        for (const auto& row : outbox_.rows.rows()) carriers.push_back(row.field(2));
        std::sort(carriers.begin(), carriers.end());
        return carriers;
    }
    stdfs::path mc() const { return data_ / "carriers" / "MC"; }
};

TEST_F(RuleMaintenance, AMatrixRowWrittenBackChangesWhatValidationReports) {
    db::Database carrierDb(mc());
    auto rows = carriers::ReadMatrixRows(carrierDb, "MCMatrix");
    auto row = std::find_if(rows.begin(), rows.end(),
                            [](const carriers::MatrixRow& r) { return r[carriers::kX12KeyCell] == "00005500-CLM01"; });
    ASSERT_NE(row, rows.end());
    (*row)[5] = "NNNNNN";  // the account numbers CH1001... are letters and digits
    carriers::WriteX12MatrixRow(carrierDb, "MCMatrix", *row);

    const auto shown = run();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "MC:F-5500-CLM01"), shown.end()) << diagnostics();
}

TEST_F(RuleMaintenance, ACptPairStoredByTheEditorIsEnforcedOnTheNextRun) {
    // 36415 with diagnosis 784.0 is refused by the sample table; the editor adds the pair.
    auto pairs = carriers::ReadCptPairs(mc(), "MC");
    pairs.push_back({"36415", "784.0"});
    dlg::ScriptedPrompter editor;
    editor.reply(dlg::UserReply::Yes).reply(dlg::UserReply::OK);
    ASSERT_EQ(carriers::ReplaceCptTableFromList(editor, mc(), "MC", pairs), carriers::CptReplaceOutcome::Replaced);

    const auto shown = run();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& s) { return s.rfind("MC:", 0) == 0; }), 0)
        << diagnostics();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "BS:F-5500-CLM02"), shown.end()) << diagnostics();
}

TEST_F(RuleMaintenance, AReceiverIdRoutedByTheEditorSendsTheNextClaimFileToItsCarrier) {
    // The Blue Shield claims carry C67890; a typed row routes them to Medicare.
    db::Database data(data_);
    carriers::ReceiverIdTable table(data, {});
    dlg::ScriptedPrompter prompter;
    carriers::ReceiverIdEditor editor(table, prompter, true, "");
    ASSERT_EQ(editor.apply({"MC = Medicare", 1, "C = Medicare Carriers Only", "67890", "BLUE SHIELD AS MEDICARE"}),
              carriers::ApplyOutcome::Written);

    run();
    EXPECT_EQ(outboxCarriers(), std::vector<std::string>{"MC"}) << diagnostics();
}

}  // namespace
}  // namespace qm::pipeline_testing
