// A claim run over a claim file for two carriers, killed in a forked process
// at a moment of its road, then the program started again and the claim
// file finished as a user would (New File, Last File): every claim of the
// file ends in exactly one finished file that waits in the out-box, with
// one history row, and the start-up says what it settled.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "batch/outbox.h"
#include "batch/progress_port.h"
#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "finishing/finished_file_writer.h"
#include "finishing/finishing_ports.h"
#include "finishing/post_formats.h"
#include "finishing/run_reports.h"
#include "intake/pending_search.h"
#include "pipeline/x12_837_checks.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "shell/shell_window.h"
#include "shell/startup.h"
#include "support/forked_child.h"
#include "support/pipeline_ports.h"
#include "support/pipeline_run.h"
#include "support/sample_data_folder.h"
#include "support/temp_folder.h"
#include "validation/validation_service.h"

namespace qm::batch {
namespace {

namespace stdfs = std::filesystem;

// Every box answered as a careful user would (Yes to a question, OK to a
// message), each one kept.
class AnsweringUser : public dlg::Prompter {
public:
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons, dlg::Icon,
                              int) override {
        boxes.push_back(title + " | " + text);
        switch (buttons) {
        case dlg::Buttons::AbortRetryIgnore: return dlg::UserReply::Abort;
        case dlg::Buttons::YesNo:
        case dlg::Buttons::YesNoCancel: return dlg::UserReply::Yes;
        case dlg::Buttons::RetryCancel: return dlg::UserReply::Cancel;
        default: return dlg::UserReply::OK;
        }
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&, bool) override {
        return std::nullopt;
    }
    std::vector<std::string> boxes;
};

class QuietWindow : public shell::ShellWindow {
public:
    void setCaption(const std::string&) override {}
    void setMenuVisible(const std::string&, bool) override {}
    void setMenuCaption(const std::string&, const std::string&) override {}
    void showSplash() override {}
    std::optional<std::string> askDataFolder() override { return std::nullopt; }
    void runSetupWizard() override {}
    shell::ReminderReply showReminder(const shell::Reminder&) override { return {}; }
    void openWindow(const std::string&) override {}
    bool askTransmitUnsentFiles() override { return false; }
    void showOutBox() override {}
    void startBatchRun() override {}
    void openNotepad() override {}
    std::string askFileAssociation(const std::string&) override { return "0"; }
    void runNewFileCommand() override {}
    void quit() override {}
};

// The progress window; it calls `at` with every label it is given.
class WatchedProgress : public RecordingProgress {
public:
    std::function<void(std::string_view)> at;
    void setCurrentAction(std::string_view text) override {
        RecordingProgress::setCurrentAction(text);
        if (at) at(text);
    }
    void setCaption(std::string_view text) override {
        RecordingProgress::setCaption(text);
        if (at) at(text);
    }
};

class FinishingIntoStatus : public validation::CarrierFinishingPort {
public:
    FinishingIntoStatus(common::SharedValues& shared, dlg::Prompter& prompter, intake::IntakeProgress& progress,
                        testsupport::ListOutbox& outbox)
        : shared_(shared), prompter_(prompter), progress_(progress), outbox_(outbox) {}
    void AnsiPostFormats(int carrierIndex) override { finish(carrierIndex, nullptr); }
    void AnsiPostFormatsOfRows(int carrierIndex, finishing::WorkRowsRead& rows) override { finish(carrierIndex, &rows); }

private:
    void finish(int carrierIndex, finishing::WorkRowsRead* rows) {
        finishing::FinishingPorts ports{shared_, prompter_, progress_, outbox_.rows};
        finishing::AnsiPostFormats(ports, carrierIndex, rows);
        OutBoxSaveList(outbox_.rows, shared_.DataFolder, prompter_);
    }
    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    intake::IntakeProgress& progress_;
    testsupport::ListOutbox& outbox_;
};

// One start of the program on an installation: its start-up, then runs of
// claim files as New File and Last File make them.
struct Program {
    explicit Program(const stdfs::path& root) : store(root / "registry") {
        dialogs.answers["V-2500-SBR01"] = "P";
        dialogs.answers["M-2700-NM103"] = "{Exclude}";
    }
    void start() {
        QuietWindow window;
        shell::StartupEnvironment env;
        env.programFile = "/proc/self/exe";
        shell::Startup(store, shared, user, window, env).run();
    }
    void run(const char* mode) {
        OutBoxFillList(outbox.rows, shared.DataFolder, user);
        intake::DAOGetClaimsPendingList(shared, user, mode);
        shared.ClaimFileQueue = shared.FoundFileList;
        pipeline_testing::WidgetlessReportWindow reportWindow(shared, store, user);
        pipeline_testing::NoTextViewer viewer;
        finishing::RunReportsPort reports(finishing::RunReportsContext{shared, store, user, reportWindow, viewer});
        IntakeStepsOverIntake intake(shared, user, progress, store, outbox);
        FinishingIntoStatus finishing(shared, user, progress, outbox);
        validation::ValidationService validation(
            validation::EnginePorts{shared, store, user, dialogs, progress, outbox, finishing});
        BatchDriver driver(BatchRunPorts{shared, store, user, progress, intake, validation, reports, mark, outbox});
        driver.tmrGo_Timer();
        OutBoxSaveList(outbox.rows, shared.DataFolder, user);
    }

    reg::Store store;
    common::SharedValues shared;
    AnsweringUser user;
    pipeline_testing::KeyedDialogs dialogs;
    WatchedProgress progress;
    testsupport::ListOutbox outbox;
    testsupport::NoMark mark;
};

// What a data folder holds of the claims: the finished files (those the
// out-box lists and every <carrier><yymmdd>.Fnn), each claim's files, and
// the history rows by claim.
struct ClaimsState {
    std::map<std::string, int> filesOfClaim;
    std::map<std::string, int> historyOfClaim;
    std::set<std::string> unlisted;  // finished files the out-box does not list
};

ClaimsState claimsState(const stdfs::path& data) {
    ClaimsState s;
    std::set<std::string> listed;
    db::Database db(data);
    if (db.tableExists("STATUS"))
        for (const auto& row : db.queryAll("SELECT FILE FROM STATUS").rows)
            if (const auto* f = std::get_if<std::string>(&row.at(0))) listed.insert(stdfs::path(*f).filename().string());
    for (auto it = stdfs::recursive_directory_iterator(data); it != stdfs::recursive_directory_iterator(); ++it) {
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || ext.size() != 4 || (ext[1] != 'F' && ext[1] != 'f') || !std::isdigit(ext[2]) ||
            !std::isdigit(ext[3]))
            continue;
        const std::string text = testsupport::readBytes(it->path());
        const char element = text.size() > 105 ? text[3] : '*';
        const char terminator = text.size() > 105 ? text[105] : '~';
        std::string rest;
        for (const auto& seg : testsupport::x12check::segmentsOf(text, element, terminator, rest))
            if (!seg.empty() && seg[0] == "CLM" && seg.size() > 1) ++s.filesOfClaim[seg[1]];
        if (!listed.count(it->path().filename().string())) s.unlisted.insert(it->path().filename().string());
    }
    if (db.tableExists("HISTORY"))
        for (const auto& row : db.queryAll("SELECT CHARTNO FROM HISTORY").rows)
            if (const auto* c = std::get_if<std::string>(&row.at(0))) ++s.historyOfClaim[*c];
    return s;
}

class InterruptedRun : public ::testing::Test {
protected:
    void SetUp() override {
        root_.emplace("qm-interrupted");
        data_ = root_->path() / "data";
        stdfs::create_directories(data_);
        testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data_);
        reg::Store store(root_->path() / "registry");
        store.createKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings");
        const auto app = common::RegistryRoutines::at(store, common::kApplicationSettings);
        app.SetRegistryValue("DataPath", data_.string(), reg::ValueType::String);
        app.SetRegistryValue("Splash", 0, reg::ValueType::DWord);
        fs::copyFile(stdfs::path(QM_FIXTURES_DIR) / "pipeline/three_payers_defects.837", data_ / "input/mc/MCELEX.UNC",
                     true);
    }

    // The claim file run whole, without a kill: what every run must come to.
    ClaimsState cleanRun() {
        testsupport::TempFolder other("qm-clean");
        const stdfs::path data = other.path() / "data";
        stdfs::create_directories(data);
        testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
        reg::Store store(other.path() / "registry");
        store.createKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings");
        const auto app = common::RegistryRoutines::at(store, common::kApplicationSettings);
        app.SetRegistryValue("DataPath", data.string(), reg::ValueType::String);
        app.SetRegistryValue("Splash", 0, reg::ValueType::DWord);
        fs::copyFile(stdfs::path(QM_FIXTURES_DIR) / "pipeline/three_payers_defects.837", data / "input/mc/MCELEX.UNC",
                     true);
        Program p(other.path());
        p.start();
        p.run("NEW");
        return claimsState(data);
    }

    // A run of New File in a child process that `prepare` sets up; killed
    // when it says 'k', else ended by the kernel. Returns the child's wait status.
    int killedRun(const std::function<void(Program&, const testsupport::ForkedChild::Line&)>& prepare) {
        testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line& line) {
            Program p(root_->path());
            p.start();
            prepare(p, line);
            p.run("NEW");
            line.tell('e');  // ended without the kill
            line.hear();
        });
        const char said = child.hear();
        EXPECT_NE(said, 'e') << "the run did not reach the moment of the kill";
        if (said == 'k') child.kill();
        return child.wait();
    }

    // The program started again, and the claim file finished by the user.
    std::vector<std::string> restartAndFinish() {
        Program p(root_->path());
        p.start();
        std::vector<std::string> told = p.user.boxes;
        p.run("NEW");
        p.run("LAST");
        return told;
    }

    void expectEveryClaimOnce(const ClaimsState& clean) {
        const ClaimsState now = claimsState(data_);
        ASSERT_FALSE(clean.filesOfClaim.empty());
        for (const auto& [claim, n] : clean.filesOfClaim) {
            EXPECT_EQ(now.filesOfClaim.count(claim) ? now.filesOfClaim.at(claim) : 0, 1) << claim << " in files";
            EXPECT_EQ(now.historyOfClaim.count(claim) ? now.historyOfClaim.at(claim) : 0,
                      clean.historyOfClaim.count(claim) ? clean.historyOfClaim.at(claim) : 0)
                << claim << " in the history";
        }
        EXPECT_EQ(now.filesOfClaim.size(), clean.filesOfClaim.size());
        EXPECT_TRUE(now.unlisted.empty()) << *now.unlisted.begin() << " is not in the out-box";
    }

    std::optional<testsupport::TempFolder> root_;
    stdfs::path data_;
};

// Killed while the claim file moves from its input folder to the carrier's
// folder (the kernel ends the process at its first write of a file there).
TEST_F(InterruptedRun, KilledWhileTheClaimFileIsTakenInItComesBack) {
    const ClaimsState clean = cleanRun();
    const int status = killedRun([](Program& p, const testsupport::ForkedChild::Line&) {
        p.progress.at = [](std::string_view text) {
            // From the claim file's caption on, the first byte written to a
            // file ends the process: the first write of the move to the
            // carrier's folder.
            if (text.substr(0, kCaptionLead.size()) != kCaptionLead) return;
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    restartAndFinish();
    expectEveryClaimOnce(clean);
}

// Killed at moments of the finishing of the file's first carrier (MC) and
// of its second (BS): after the finished file is in place and before its
// claims are stamped, after the stamps, and before the second carrier's
// check.
TEST_F(InterruptedRun, KilledAtAFinishingEveryClaimEndsInOneFinishedFile) {
    const ClaimsState clean = cleanRun();
    struct Case {
        std::string label;
        int occurrence;  // the label's n-th showing
        bool finishedKept;  // a finished file of the run is kept (the box names it)
    };
    const std::vector<Case> cases{
        {std::string(finishing::kCreatingFileAction), 1, false},
        {std::string(finishing::kUpdatingHistoryAction), 1, true},
        {std::string(finishing::kUpdatingClaimFileAction), 1, true},
        {std::string(finishing::kUpdatingHistoryAction), 2, true},
        {std::string(finishing::kUpdatingClaimFileAction), 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + " #" + std::to_string(c.occurrence));
        SetUp();
        killedRun([&c](Program& p, const testsupport::ForkedChild::Line& line) {
            auto seen = std::make_shared<int>(0);
            p.progress.at = [&line, &c, seen](std::string_view text) {
                if (text == c.label && ++*seen == c.occurrence) {
                    line.tell('k');
                    line.hear();  // held until killed
                }
            };
        });
        const std::vector<std::string> told = restartAndFinish();
        EXPECT_EQ(told.size(), 1u) << "the start-up says what it settled, in one box";
        if (!told.empty()) {
            EXPECT_NE(told[0].find("What that run left was settled now:"), std::string::npos) << told[0];
            EXPECT_EQ(told[0].find("These finished claim files were kept") != std::string::npos, c.finishedKept)
                << told[0];
        }
        expectEveryClaimOnce(clean);
    }
}

// The user stops MC's check and saves the edits, which take the name of the
// claim file's working copy; the run is killed before the file's next
// carrier (BS) is finished. The rest of the claim file comes back with Last
// File beside the saved edits.
TEST_F(InterruptedRun, KilledAfterSavedEditsTookTheWorkingCopysNameTheRestComesBack) {
    const ClaimsState clean = cleanRun();
    killedRun([](Program& p, const testsupport::ForkedChild::Line& line) {
        p.dialogs.stopAt = "V-2500-SBR09";
        p.progress.at = [&line](std::string_view text) {
            if (text == finishing::kCreatingFileAction) {
                line.tell('k');
                line.hear();  // held until killed
            }
        };
    });
    const std::vector<std::string> told = restartAndFinish();
    EXPECT_EQ(told.size(), 1u) << "the start-up says what it settled, in one box";
    expectEveryClaimOnce(clean);
}

}  // namespace
}  // namespace qm::batch
