// A claim file handed to the program on its command line, offscreen: the
// start-up asks through the real question dialog; "Always" with Process runs
// the file through the batch run and stores the answer, so the next start
// runs a file of that extension without asking.
#include "common/shared_values.h"  // before Qt: see frm_main.h
#include "shell/ui/frm_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "batch/pick_lists.h"
#include "batch/ui/frmCheckingProgress.h"
#include "options/ui/frm_file_association_ask.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "shell/ui/pipeline_wiring.h"
#include "support/sample_installation.h"

namespace qm::options {
namespace {

namespace stdfs = std::filesystem;

class ClosingErrorDialogs : public validation::ErrorDialogPort {
public:
    validation::DialogClose showFoundError(validation::ErrorDialogRequest&) override {
        return validation::DialogClose::CloseBox;
    }
    validation::DialogClose showFoundConditionalError(validation::ErrorDialogRequest&) override {
        return validation::DialogClose::CloseBox;
    }
};

class AssociationStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        store_.set(testsupport::kAppSettingsKey, "DataPath", reg::Value::string(data_.string()));
        store_.set(testsupport::kAppSettingsKey, "Splash", reg::Value::dword(0));
        stdfs::create_directories(install_.root() / "in");
    }
    // Starts the program on the file and waits for the start-up and the run to end.
    void start(int* asked) {
        // The run takes the file away: each start gets a fresh copy.
        ASSERT_TRUE(fs::copyFile(stdfs::path(QM_FIXTURES_DIR) / "claims/prof_three_payers_crlf.837",
                                 install_.root() / "in" / "Claims.unc", true));
        // The first run's finished files wait in the stored out-box: the
        // start goes on without offering them.
        store_.set(testsupport::kAppSettingsKey, "IgnoreExistingFiles", reg::Value::dword(1));
        common::SharedValues shared;
        shell::StartupEnvironment environment;
        environment.commandLine = "\"" + (install_.root() / "in" / "Claims.unc").string() + "\"";
        shell::frmMain window(store_, shared, prompter_, environment);
        window.pipeline().setErrorDialogs(&dialogs_);
        window.pipeline().setRunReports(&reports_);
        // The question: Process, always.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* ask = qobject_cast<frmFileAssociationAsk*>(QApplication::activeModalWidget());
            if (!ask) return;
            ++*asked;
            ask->findChild<QRadioButton*>(QStringLiteral("optProcess"))->click();
            ask->findChild<QCheckBox*>(QStringLiteral("ckDontAskAgain"))->click();
            ask->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        answer.start(20);
        window.show();
        window.scheduleStartup();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.startupEnd().has_value(); }, 60000));
        EXPECT_EQ(*window.startupEnd(), shell::StartupEnd::Finished);
        ASSERT_EQ(shared.ClaimFileQueue.count(), 1);
        EXPECT_EQ(shared.ClaimFileQueue.row(1).carrierName, "Mixed");
        EXPECT_TRUE(QTest::qWaitFor([&] { return batch::frmCheckingProgress::loaded(window.mdiArea()) == nullptr; }, 60000))
            << "the progress window did not unload after the run";
        answer.stop();
    }
    std::int64_t historyRows() {
        auto rows = db::Database(data_).query("SELECT COUNT(*) FROM HISTORY");
        return rows.next() ? rows.integer(0) : -1;
    }

    testsupport::SampleInstallation install_{"qm_assoc_start"};
    const stdfs::path& data_ = install_.data();
    reg::Store& store_ = install_.store();
    dlg::ScriptedPrompter prompter_;
    ClosingErrorDialogs dialogs_;
    batch::NoRunReports reports_;
};

TEST_F(AssociationStartupTest, AlwaysProcessRunsTheFileAndTheNextStartDoesNotAsk) {
    int asked = 0;
    prompter_.reply(dlg::UserReply::OK);  // the third payer has no installed carrier
    start(&asked);
    EXPECT_EQ(asked, 1);
    const db::RowSet table = db::Database(data_).queryAll("SELECT EXT, ACTION FROM FILE_EXT WHERE EXT = 'UNC'");
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.at(0, "ACTION"), db::Value(std::int64_t{1}));
    const std::int64_t afterFirst = historyRows();
    EXPECT_GT(afterFirst, 0);

    asked = 0;
    const std::size_t before = prompter_.calls().size();
    prompter_.reply(dlg::UserReply::OK);
    start(&asked);
    EXPECT_EQ(asked, 0);
    for (std::size_t i = before; i < prompter_.calls().size(); ++i)
        EXPECT_NE(prompter_.calls()[i].title, "What would you like us to do....");
    EXPECT_GT(historyRows(), afterFirst);
}

}  // namespace
}  // namespace qm::options
