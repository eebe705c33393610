// Batch-run cases that once went wrong: AltaPoint marks of an invoice sent
// in two batches or whose first marking was cancelled, a stop answered No,
// and the error boxes of the earlier-file list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/pick_list_helpers.h"
#include "batch/pick_previous.h"
#include "batch/run_completion.h"
#include "batch/run_fakes.h"
#include "common/tables/carrier_table.h"
#include "common/tables/history_tables.h"
#include "platform/fs/fs.h"

namespace qm::batch {
namespace {

using testing::RecordingConnection;
using testing::RunSetup;

class InvoiceMarks : public ::testing::Test {
protected:
    void SetUp() override {
        common::tables::CreateTempHXTable(run.data);
        run.shared.IsAltaPoint = true;
        run.shared.APTableType = "ADS_CDX";
        run.shared.APPracticePrefix = "PR";
        run.store.set(testing::kAppSettingsKey, "ApMarkClaims", reg::Value::dword(kMarkAlways));
    }
    void claim(std::int64_t ucn, const std::string& chartNo, const std::string& batch) {
        run.db().exec("INSERT INTO HIST_TMP (UCN, CHARTNO, BATCH, EXCLUDED, ELEXFXD) VALUES (?, ?, ?, 0, 'F1')",
                      {ucn, chartNo, batch});
    }
    // Each statement run: "U <invoice>", "H <invoice> <batch>", or
    // "D <invoice> <batch>" for a history row taken back.
    std::vector<std::string> complete(std::function<void(const apdb::Command&)> failWith = {}) {
        auto log = std::make_shared<RecordingConnection::Log>();
        BatchRunPorts ports = run.ports();
        common::ErrorGuard guard(run.prompter, "tmrGo_Timer");
        RunCompletion(ports, guard, std::make_unique<RecordingConnection>(log, std::move(failWith))).run();
        std::vector<std::string> out;
        for (const auto& c : log->executed) {
            std::string line = c.text.rfind("UPDATE", 0) == 0 ? "U" : c.text.rfind("DELETE", 0) == 0 ? "D" : "H";
            for (const auto& p : c.params) line += " " + std::to_string(std::get<std::int64_t>(p));
            out.push_back(line);
        }
        return out;
    }
    RunSetup run;
};

// One billing-history row and one mark per invoice and batch, the mark
// following the row.
TEST_F(InvoiceMarks, AnInvoiceSentInTwoBatchesIsRecordedForEach) {
    claim(1, "ACC-5678", " 42");
    claim(2, "ACC-5678", " 43");
    claim(3, "ACC-5678", " 42");  // the same invoice and batch again
    EXPECT_EQ(complete(), (std::vector<std::string>{"H 5678 42", "U 5678", "H 5678 43", "U 5678"}));
}

// Cancel in the "invoice in use" box passes over that row only, its history
// row taken back: the next row of the same invoice is tried again.
TEST_F(InvoiceMarks, AfterACancelledMarkTheNextRowOfTheInvoiceIsTried) {
    claim(1, "ACC-91", " 42");
    claim(2, "ACC-91", " 42");
    int attempts = 0;
    run.prompter.reply(dlg::UserReply::Cancel);
    const auto marks = complete([&](const apdb::Command& c) {
        if (c.text.rfind("UPDATE", 0) == 0 && ++attempts == 1)
            throw apdb::ApdbError(apdb::ErrorKind::RecordInUse, apdb::kRecordInUseNumber, "in use");
    });
    EXPECT_EQ(run.prompter.calls().size(), 1u);
    EXPECT_EQ(marks, (std::vector<std::string>{"H 91 42", "D 91 42", "H 91 42", "U 91"}));
}

// No to "go on?" after a stop keeps the claims of the stopped file's
// carriers that were finished before the stop: their file is in the out-box.
TEST(StopAnsweredNo, FinishedCarriersOfTheStoppedFileKeepTheirHistory) {
    RunSetup run;
    for (const char* name : {"a.unc", "b.unc"}) {
        const std::string file = (run.data / name).string();
        ASSERT_TRUE(fs::writeFile(file, "x"));
        run.queue("Mixed", "ZZ", file);
        run.intake.claims[file] = 2;
    }
    // The first file's claims 1 and 2: claim 1's carrier is finished, then
    // the user stops at claim 2's carrier.
    run.validation.onCheck = [&](int) {
        run.db().exec("UPDATE HIST_TMP SET ELEXFXD = 'MC261212.F00' WHERE UCN = 1");
        run.shared.ErrorDecision = "{Stop}";
    };
    run.prompter.reply(dlg::UserReply::No);
    BatchDriver driver(run.ports());
    EXPECT_EQ(driver.tmrGo_Timer(), RunEnd::Completed);

    std::vector<std::string> history;
    auto rows = run.db().query("SELECT CHARTNO FROM HISTORY");
    while (rows.next()) history.push_back(rows.text(0));
    EXPECT_EQ(history, (std::vector<std::string>{"CH1"}));
}

// A failure while the earlier-file list re-lists its carrier names the
// handler that was clicked.
class FailingFirstBox : public dlg::ScriptedPrompter {
public:
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons,
                              dlg::Icon icon, int help) override {
        const dlg::UserReply reply = ScriptedPrompter::messageBox(text, title, buttons, icon, help);
        if (armed) {
            armed = false;
            throw NumberedError(7, "Out of memory");
        }
        return reply;
    }
    bool armed = false;
};

TEST(PreviousFileHandlers, EachNamesItselfInItsErrorBox) {
    for (std::string_view handler : {kCarrierClickHandler, kShowFinishedHandler, kShowUncorrectedHandler}) {
        testsupport::TempFolder temp;
        common::SharedValues shared;
        shared.DataFolder = temp.path().string();
        common::tables::CreateCarrierTable(temp.path());
        // The carrier's folder is missing: listing it shows a message, which fails here.
        db::Database(temp.path())
            .exec("INSERT INTO CARRIER (CAR_NAME, CAR_ABBR, CAR_PATH) VALUES ('Medicare', 'MC', ?)",
                  {(temp.path() / "gone").string()});
        FailingFirstBox prompter;
        prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK).reply(dlg::UserReply::Ignore);
        testing::RecordingRuns runs;
        SortMemory memory;
        PreviousFileList list(shared, prompter, runs, memory);
        list.FormLoad();
        prompter.armed = true;
        list.CarrierClick(handler);
        ASSERT_EQ(prompter.calls().size(), 3u) << handler;  // on loading, then the failing one, then the error box
        EXPECT_EQ(prompter.calls()[2].title, "Error");
        EXPECT_NE(prompter.calls()[2].text.find("in " + std::string(handler) + "\r\n"), std::string::npos)
            << prompter.calls()[2].text;
    }
}

}  // namespace
}  // namespace qm::batch
