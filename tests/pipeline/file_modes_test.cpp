// Every file a run writes holds claims, patients or settings: whatever path
// writes it (the untouched and working copies, the raw and carrier work
// tables, their merge or SELECT ... INTO, HIST_TMP and HISTORY, the saved
// edits of a stopped file, the finished files, the saved reports, the logs),
// it is readable by its owner only. The claim file is dropped in the input
// folder world-readable, as another program would leave it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "batch/progress_port.h"
#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "finishing/finishing_ports.h"
#include "finishing/post_formats.h"
#include "finishing/report_window.h"
#include "finishing/run_reports.h"
#include "intake/pending_search.h"
#include "platform/dialogs/prompter.h"
#include "platform/fs/fs.h"
#include "platform/report/report_registry.h"
#include "platform/report/template_engine.h"
#include "platform/report/template_files.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"
#include "validation/engine_context.h"
#include "validation/validation_service.h"
#include "support/pipeline_run.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

// Answers Yes to "Save Edits Thus Far?" and OK (the first button) to the rest.
class GoingOnPrompter : public dlg::Prompter {
public:
    dlg::UserReply messageBox(const std::string&, const std::string& title, dlg::Buttons buttons, dlg::Icon,
                              int) override {
        if (title == "Save Edits Thus Far?") return dlg::UserReply::Yes;
        return dlg::repliesOf(buttons).front();
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&, bool) override {
        return std::nullopt;
    }
};

// A correction, an exclusion and a stop at the first SBR09 error; Ignore for the rest.
class AnsweringDialogs : public validation::ErrorDialogPort {
public:
    validation::DialogClose showFoundError(validation::ErrorDialogRequest& r) override { return answer(r); }
    validation::DialogClose showFoundConditionalError(validation::ErrorDialogRequest& r) override {
        return answer(r);
    }
    bool stopOnce = true;

private:
    validation::DialogClose answer(validation::ErrorDialogRequest& r) {
        const std::string& key = r.ctx.shared.ErrorDescriptor.items[1];
        std::string decision = "{Ignore}";
        if (key == "V-2500-SBR01") decision = "P";
        if (key == "M-2700-NM103") decision = "{Exclude}";
        if (key == "V-2500-SBR09" && stopOnce) {
            decision = "{Stop}";
            stopOnce = false;
        }
        r.ctx.shared.ErrorDecision = decision;
        return validation::DialogClose::Answered;
    }
};

// What a file is before the run, to tell the files the run wrote.
struct FileState {
    ino_t inode;
    timespec written;
    unsigned mode;
};

std::map<stdfs::path, FileState> filesBelow(const stdfs::path& root) {
    std::map<stdfs::path, FileState> out;
    for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
        struct stat st;
        if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out[entry.path()] = {st.st_ino, st.st_mtim, static_cast<unsigned>(st.st_mode & 0777)};
    }
    return out;
}

bool sameFile(const FileState& a, const FileState& b) {
    return a.inode == b.inode && a.written.tv_sec == b.written.tv_sec && a.written.tv_nsec == b.written.tv_nsec;
}

TEST(FileModes, EveryFileARunWritesIsOwnerOnly) {
    testsupport::SampleInstallation install("qm_modes");
    const stdfs::path& data = install.data();
    reg::Store& store = install.store();
    saveSummaryAndErrorReports(store);
    report::installTemplateFiles(data, report::ReportRegistry::standard());

    common::SharedValues shared;
    shared.DataFolder = data.string();
    GoingOnPrompter prompter;
    AnsweringDialogs dialogs;
    batch::RecordingProgress progress;
    testsupport::ListOutbox outbox;
    testsupport::NoMark mark;
    WidgetlessReportWindow reportWindow(shared, store, prompter);
    NoTextViewer textViewer;
    finishing::RunReportsPort runReports(finishing::RunReportsContext{shared, store, prompter, reportWindow, textViewer});
    const RunParts run{shared, store, prompter, dialogs, progress, outbox, runReports, mark};

    const stdfs::path claimFile = data / "input/mc/MCELEX.UNC";
    ASSERT_TRUE(fs::copyFile(stdfs::path(QM_FIXTURES_DIR) / "pipeline/three_payers_defects.837", claimFile, true));
    stdfs::permissions(claimFile, stdfs::perms(0644), stdfs::perm_options::replace);
    const auto before = filesBelow(install.root());

    // The first run stops in MC's file (its edits are saved) and finishes BS;
    // the second finishes MC's file through the Last File search.
    searchAndRun(run, "NEW");
    ASSERT_FALSE(dialogs.stopOnce) << "the run never stopped";
    EXPECT_EQ(searchAndRun(run, "LAST"), batch::RunEnd::Completed);
    ASSERT_FALSE(outbox.rows.rows().empty());

    std::vector<std::string> written, wrongModes;
    for (const auto& [path, state] : filesBelow(install.root())) {
        const auto was = before.find(path);
        if (was != before.end() && sameFile(was->second, state)) continue;  // not written by the run
        const std::string name = stdfs::relative(path, install.root()).string();
        written.push_back(name);
        // The folder's batch number and claim-run lock hold no patient data and
        // every workstation of the folder's group must open them: group-shared.
        const std::string leaf = path.filename().string();
        const unsigned expected = (leaf == ".BatchNumber" || leaf == ".ClaimRun.lock") ? 0660 : 0600;
        if (state.mode != expected) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%03o", state.mode);
            wrongModes.push_back(name + " " + mode);
        }
    }
    EXPECT_TRUE(wrongModes.empty()) << ::testing::PrintToString(wrongModes);

    // The road was walked whole: each kind of file is among those checked.
    const auto wrote = [&](const std::string& part) {
        for (const auto& name : written)
            if (name.find(part) != std::string::npos) return true;
        return false;
    };
    for (const char* part : {".UN0", "MCANSI.dbf", "BSANSI.dbf", "RAW_ANSI.dbf", "History.dbf", "Reports/",
                             "carriers/MC/", "carriers/BS/"})
        EXPECT_TRUE(wrote(part)) << part << " not written: " << ::testing::PrintToString(written);
}

}  // namespace
}  // namespace qm::pipeline_testing
