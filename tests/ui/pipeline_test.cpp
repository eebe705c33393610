// The claim pipeline from the main window, offscreen: New File finds the
// claim file waiting in a carrier's input folder, the progress window runs
// intake, split, validation and the completion over real tables, and the
// out-box lists the carriers' files. A check stopped in an error dialog is
// taken up again through Last File.
#include "common/shared_values.h"  // before Qt: see frm_main.h
#include "shell/ui/frm_main.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QTest>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "batch/pick_lists.h"
#include "batch/ui/frmCheckingProgress.h"
#include "batch/ui/frmStatus.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "shell/ui/pipeline_wiring.h"
#include "support/sample_installation.h"
#include "altapoint/ui/frmAPGetClaims.h"
#include "altapoint/ui/frmAPPreviewClaims.h"
#include "common/registry_routines.h"
#include "support/fixture_tables.h"
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace qm::shell {
namespace {

namespace stdfs = std::filesystem;

// The error dialogs, closed by their close box (the engine takes "{Ignore}").
// With `stopInCarrier` set, the first dialog of that carrier is answered Stop.
class ClosingErrorDialogs : public validation::ErrorDialogPort {
public:
    validation::DialogClose showFoundError(validation::ErrorDialogRequest& r) override { return close(r); }
    validation::DialogClose showFoundConditionalError(validation::ErrorDialogRequest& r) override {
        return close(r);
    }
    int shown = 0;
    std::string stopInCarrier;
    std::vector<std::string> carriers;  // the carrier of each dialog shown

private:
    validation::DialogClose close(validation::ErrorDialogRequest& r) {
        ++shown;
        carriers.push_back(r.ctx.shared.CurrentCarrierAbbr);
        if (!stopInCarrier.empty() && r.ctx.shared.CurrentCarrierAbbr == stopInCarrier) {
            stopInCarrier.clear();
            r.ctx.shared.ErrorDecision = "{Stop}";
            return validation::DialogClose::Answered;
        }
        return validation::DialogClose::CloseBox;
    }
};

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared_.DataFolder = data_.string();
        window_ = std::make_unique<frmMain>(store_, shared_, prompter_, StartupEnvironment{});
        window_->pipeline().setErrorDialogs(&dialogs_);
        window_->pipeline().setRunReports(&reports_);
        window_->show();
    }
    void TearDown() override { window_.reset(); }
    // Triggers a search command whose one file starts the run, and waits for the run's end.
    void runThrough(const char* command) {
        action(command)->trigger();
        ASSERT_EQ(shared_.FoundFileList.count(), 1);
        ASSERT_NE(batch::frmCheckingProgress::loaded(window_->mdiArea()), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(batch::frmCheckingProgress::loaded(window_->mdiArea()) == nullptr, 60000);
    }
    std::set<std::string> outboxCarriers() {
        std::set<std::string> carriers;
        batch::frmStatusHost& outbox = window_->pipeline().outbox();
        if (!outbox.loaded())
            return carriers;
        for (const auto& row : outbox.list().rows()) {
            carriers.insert(row.field(2));
            EXPECT_EQ(row.field(3), "Ready to Send!") << row.field(2);
            EXPECT_TRUE(fs::exists(row.field(4))) << row.field(4);
        }
        return carriers;
    }
    QAction* action(const char* name) { return window_->findChild<QAction*>(QString::fromLatin1(name)); }
    std::int64_t countOf(const char* sql) {
        auto rows = db::Database(data_).query(sql);
        return rows.next() ? rows.integer(0) : -1;
    }

    testsupport::SampleInstallation install_{"qm_pipeline"};
    const stdfs::path& data_ = install_.data();
    reg::Store& store_ = install_.store();
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    ClosingErrorDialogs dialogs_;
    batch::NoRunReports reports_;
    std::unique_ptr<frmMain> window_;
};

TEST_F(PipelineTest, NewFileRunsTheWaitingClaimFileIntoTheOutBoxAndHistory) {
    ASSERT_TRUE(fs::copyFile(stdfs::path(QM_FIXTURES_DIR) / "claims/prof_three_payers_crlf.837",
                             data_ / "input/mc/MCELEX.UNC", true));
    ASSERT_TRUE(action("mnuNewFile")->isVisible());

    // The third payer's receiver ID leads to no installed carrier: its claims are left out.
    prompter_.reply(dlg::UserReply::OK);
    action("mnuNewFile")->trigger();
    ASSERT_EQ(shared_.FoundFileList.count(), 1);
    ASSERT_NE(batch::frmCheckingProgress::loaded(window_->mdiArea()), nullptr);

    // The run happens in the progress window's first tick; the window unloads at its end.
    QTRY_VERIFY_WITH_TIMEOUT(batch::frmCheckingProgress::loaded(window_->mdiArea()) == nullptr, 60000);

    ASSERT_EQ(prompter_.calls().size(), 1u) << prompter_.calls().back().title;
    EXPECT_EQ(prompter_.calls()[0].title, "Incorrect Carrier Abbreviation detected!");
    EXPECT_TRUE(fs::exists(data_ / "carriers/MC/MCANSI.dbf"));
    EXPECT_TRUE(fs::exists(data_ / "carriers/BS/BSANSI.dbf"));
    EXPECT_GT(countOf("SELECT COUNT(*) FROM HISTORY"), 0);
    EXPECT_FALSE(db::Database(data_).tableExists("HIST_TMP"));

    // The out-box lists a finished file for each carrier the claims went to.
    batch::frmStatusHost& outbox = window_->pipeline().outbox();
    ASSERT_TRUE(outbox.loaded());
    std::set<std::string> carriers;
    for (const auto& row : outbox.list().rows()) {
        carriers.insert(row.field(2));
        EXPECT_EQ(row.field(3), "Ready to Send!") << row.field(2);
        EXPECT_TRUE(fs::exists(row.field(4))) << row.field(4);
    }
    EXPECT_TRUE(carriers.count("MC")) << carriers.size();
    EXPECT_TRUE(carriers.count("BS")) << carriers.size();
}

// A carrier file refused at the finishing is not made: its row leaves the
// open out-box, whatever the answer to the error box, and does not come back
// when the out-box is loaded again from its stored list. The other carrier's
// file is listed ready to send.
TEST_F(PipelineTest, ARefusedCarrierFileLeavesTheOpenOutBox) {
    std::string claims = fs::readFile(stdfs::path(QM_FIXTURES_DIR) / "claims/prof_three_payers_crlf.837").value();
    const std::size_t at = claims.find("NM1*IL*1*DOE*");
    ASSERT_NE(at, std::string::npos);
    claims.insert(at + 12, "\x80");  // the euro sign has no form in a claim file
    for (const dlg::UserReply answer : {dlg::UserReply::Ignore, dlg::UserReply::Abort}) {
        SCOPED_TRACE(answer == dlg::UserReply::Ignore ? "Ignore" : "Abort");
        ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", claims));
        window_->pipeline().outbox().show();  // open through the whole run
        const std::size_t before = prompter_.calls().size();
        prompter_.reply(dlg::UserReply::OK);  // the third payer's claims are left out
        prompter_.reply(answer);              // the refused value's error box
        runThrough("mnuNewFile");
        ASSERT_EQ(prompter_.pending(), 0u);
        bool refused = false;
        for (std::size_t i = before; i < prompter_.calls().size(); ++i)
            refused = refused || prompter_.calls()[i].text.find("NM103") != std::string::npos;
        EXPECT_TRUE(refused);

        batch::frmStatusHost& outbox = window_->pipeline().outbox();
        ASSERT_TRUE(outbox.loaded());
        const auto shown = [&] {
            std::vector<std::string> rows;
            QTreeWidget* list = outbox.window().list();
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                rows.push_back(list->topLevelItem(i)->text(2).toStdString() + " " +
                               list->topLevelItem(i)->text(3).toStdString());
            return rows;
        };
        EXPECT_EQ(outboxCarriers(), (std::set<std::string>{"BS"}));
        for (const std::string& row : shown()) EXPECT_EQ(row.rfind("BS ", 0), 0u) << row;
        outbox.unload();
        outbox.show();  // loaded anew from the stored list
        EXPECT_EQ(outboxCarriers(), (std::set<std::string>{"BS"}));
        for (const std::string& row : shown()) EXPECT_EQ(row.rfind("BS ", 0), 0u) << row;
        // Sent elsewhere: the next round starts from an empty out-box.
        outbox.unload();
        db::Database(data_).exec("UPDATE STATUS SET SENT = 'Y'");
    }
}

TEST_F(PipelineTest, StoppedCheckIsTakenUpAgainThroughLastFile) {
    ASSERT_TRUE(fs::copyFile(stdfs::path(QM_FIXTURES_DIR) / "pipeline/three_payers_defects.837",
                             data_ / "input/mc/MCELEX.UNC", true));
    dialogs_.stopInCarrier = "MC";
    prompter_.reply(dlg::UserReply::OK);   // the third payer's claims are left out
    prompter_.reply(dlg::UserReply::Yes);  // Save Edits Thus Far?
    runThrough("mnuNewFile");
    ASSERT_EQ(prompter_.pending(), 0u);
    EXPECT_EQ(prompter_.calls().back().title, "Save Edits Thus Far?");
    EXPECT_EQ(outboxCarriers(), (std::set<std::string>{"BS"}));
    const auto saved = fs::list(data_ / "carriers/MC", "MC*.pef");
    ASSERT_EQ(saved.size(), 1u);

    // Last File lists the saved file and the run finishes MC's claims from it.
    const std::size_t before = dialogs_.carriers.size();
    runThrough("mnuLastFile");
    EXPECT_EQ(prompter_.calls().size(), 2u) << prompter_.calls().back().title;
    for (std::size_t i = before; i < dialogs_.carriers.size(); ++i) EXPECT_EQ(dialogs_.carriers[i], "MC");
    EXPECT_FALSE(fs::exists(saved[0].path));
    EXPECT_EQ(outboxCarriers(), (std::set<std::string>{"BS", "MC"}));
    EXPECT_FALSE(db::Database(data_).tableExists("HIST_TMP"));
}

TEST_F(PipelineTest, NothingFoundShowsTheCommandsMessage) {
    struct Case {
        const char* command;
        std::string title, text;
    };
    const Case cases[] = {
        {"mnuNewFile", std::string(batch::kNoNewClaimsTitle), batch::NoNewClaimsText()},
        {"mnuLastFile", std::string(batch::kNoLastFilesTitle), std::string(batch::kNoLastFilesText)},
        {"mnuPendingClaims", "No Pending Claims Found!",
         "Pending Claims is a feature which lets you see which claims you may still need to transmit to the "
         "carrier. At this time, you have no claims that meet this criteria."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::size_t before = prompter_.calls().size();
        prompter_.reply(dlg::UserReply::OK);
        action(c.command)->trigger();
        ASSERT_EQ(prompter_.calls().size(), before + 1);
        EXPECT_EQ(prompter_.calls().back().title, c.title);
        EXPECT_EQ(prompter_.calls().back().text, c.text);
        EXPECT_EQ(batch::frmCheckingProgress::loaded(window_->mdiArea()), nullptr);
    }
}


// In AltaPoint 5 mode Get Claims opens the selection; its Next and the
// preview's Next generate the claims and the batch run finishes them.
TEST_F(PipelineTest, GetClaimsFromAltaPointGeneratesAndFinishesTheClaims) {
    const stdfs::path alta = install_.root() / "alta";
    stdfs::create_directories(alta);
    for (const char* folder : {"ap5", "templates"})
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "altapoint" / folder, alta);
    shared_.IsAltaPoint = true;
    shared_.PMSName = "AltaPoint";
    shared_.APTableType = "ADS_CDX";
    shared_.APDataFolder = alta.string();
    common::RegistryRoutines::at(store_, common::kApplicationSettings)
        .SetRegistryValue("ApMarkClaims", std::int32_t{0}, reg::ValueType::DWord);  // never mark

    action("mnuNewFile")->trigger();
    altapoint::frmAPGetClaims* selection = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<altapoint::frmAPGetClaims*>(w))
            selection = s;
    ASSERT_NE(selection, nullptr);
    // The selection connects to its folder from its own short timer. A timer
    // of ours, started after it and longer, fires after it: timers fire in
    // the order they fall due.
    {
        QObject after;
        bool connected = false;
        QTimer::singleShot(50, &after, [&] { connected = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return connected; }, 60000)) << "the selection's timer never ran";
    }
    selection->nextButton()->click();
    QApplication::processEvents();
    altapoint::frmAPPreviewClaims* preview = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<altapoint::frmAPPreviewClaims*>(w); p && p->isVisible())
            preview = p;
    ASSERT_NE(preview, nullptr);
    prompter_.reply(dlg::UserReply::OK);  // the unmatched payer's carrier is not installed
    preview->nextButton()->click();
    ASSERT_NE(batch::frmCheckingProgress::loaded(window_->mdiArea()), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(batch::frmCheckingProgress::loaded(window_->mdiArea()) == nullptr, 60000);
    EXPECT_EQ(outboxCarriers(), (std::set<std::string>{"BS", "MC"}));
}

}  // namespace
}  // namespace qm::shell
