// A claim run of the three-payer claim file whose check is stopped, for the
// tests of what a stop leaves: the fixture's interchanges apart, the
// progress window whose Stop is pressed as a given carrier's check begins,
// and a run over the sample installation that saves its Summary and Error
// reports, with readers of the history, the reports and the carrier folders.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/progress_port.h"
#include "common/shared_values.h"
#include "finishing/run_reports.h"
#include "platform/db/database.h"
#include "platform/dialogs/prompter.h"
#include "platform/fs/fs.h"
#include "platform/report/report_registry.h"
#include "platform/report/template_files.h"
#include "support/pipeline_ports.h"
#include "support/pipeline_run.h"
#include "support/sample_installation.h"
#include "reporting_run.h"

namespace qm::pipeline_testing {

// The fixture's interchanges: Medicare's, then Blue Shield's, then a payer
// with no carrier.
struct Interchanges {
    std::string medicare, blueShield, rest;
};

inline Interchanges splitThreePayers() {
    const std::string all =
        fs::readFile(std::filesystem::path(QM_FIXTURES_DIR) / "pipeline/three_payers_defects.837").value_or("");
    const std::size_t second = all.find("ISA*", 1);
    const std::size_t third = all.find("ISA*", second + 1);
    return {all.substr(0, second), all.substr(second, third - second), all.substr(third)};
}

// `text` with `what` (which must be there) followed by `inserted`.
inline std::string insertAfter(std::string text, const std::string& what, const std::string& inserted) {
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.insert(at + what.size(), inserted);
    return text;
}

// The progress window whose Stop is pressed as the check of the run's
// `carrier`-th carrier begins (0: never).
class StopButtonProgress : public batch::RecordingProgress {
public:
    explicit StopButtonProgress(common::SharedValues& shared) : shared_(shared) {}
    void setCurrentAction(std::string_view text) override {
        batch::RecordingProgress::setCurrentAction(text);
        if (text.rfind("Now Checking for errors with your ", 0) == 0 && ++checked_ == carrier) {
            // What the window's Stop button does.
            shared_.CurrentClaimFile = std::string(batch::kStopPath);
            shared_.ErrorDecision = std::string(batch::kStopDecision);
        }
    }
    int carrier = 0;

private:
    common::SharedValues& shared_;
    int checked_ = 0;
};

// Message boxes answered as `boxes` answers them (and recorded there), but
// for the answers queued for a title, given first, one per box.
class FirstAnswers : public dlg::Prompter {
public:
    explicit FirstAnswers(TitlePrompter& boxes) : boxes_(boxes) {}
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons, dlg::Icon icon,
                              int help) override {
        const dlg::UserReply reply = boxes_.messageBox(text, title, buttons, icon, help);
        auto it = first.find(title);
        if (it == first.end() || it->second.empty()) return reply;
        const dlg::UserReply queued = it->second.front();
        it->second.pop_front();
        return queued;
    }
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& initial, bool hidden) override {
        return boxes_.inputBox(prompt, title, initial, hidden);
    }
    std::map<std::string, std::deque<dlg::UserReply>> first;

private:
    TitlePrompter& boxes_;
};

class StopRunFixture : public ReportingRunFixture {
protected:
    explicit StopRunFixture(const char* installName) : ReportingRunFixture(installName) {}

    void SetUp() override {
        saveSummaryAndErrorReports(store_);
        report::installTemplateFiles(data_, report::ReportRegistry::standard());
        shared_.DataFolder = data_.string();
        openReports();
        dialogs_.answers["V-2500-SBR01"] = "P";
        dialogs_.answers["M-2700-NM103"] = "{Exclude}";
    }

    batch::RunEnd searchAndRun(const char* mode) {
        const RunParts parts{shared_, store_, boxes_, dialogs_, window_, outbox_, *reports_, mark_};
        return pipeline_testing::searchAndRun(parts, mode, &found_);
    }

    void placeClaimFile(const Interchanges& file) {
        ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", file.medicare + file.blueShield + file.rest));
    }

    // HISTORY's claims: claim -> finished file ("no file" when blank), one per row.
    std::multimap<std::string, std::string> history() {
        std::multimap<std::string, std::string> out;
        db::Database d(data_);
        if (!d.tableExists("HISTORY")) return out;
        auto rows = d.query("SELECT CHARTNO, ELEXFXD FROM HISTORY");
        while (rows.next()) {
            // CHARTNO: "<claim>-<account>".
            const std::string chart = rows.text(0);
            out.emplace(chart.substr(0, chart.find('-')), rows.text(1).empty() ? "no file" : rows.text(1));
        }
        return out;
    }
    std::string historyText() {
        std::string s;
        for (const auto& [claim, file] : history()) s += claim + "|" + file + "\n";
        return s;
    }

    std::string reportsText() {
        std::string all;
        for (const auto& entry : fs::list(data_ / "Reports", "*.rtf"))
            all += fs::readFile(data_ / "Reports" / entry.name).value_or("");
        return all;
    }

    std::vector<std::string> folderFiles(const char* carrier, const char* pattern) {
        std::vector<std::string> out;
        for (const auto& entry : fs::list(data_ / "carriers" / carrier, pattern)) out.push_back(entry.name);
        return out;
    }

    // "<carrier> <state>" per out-box row.
    std::vector<std::string> outboxCarriers() {
        std::vector<std::string> out;
        for (const auto& row : outbox_.rows.rows()) out.push_back(row.field(2) + " " + row.field(3));
        return out;
    }
    StopButtonProgress window_{shared_};
    FirstAnswers boxes_{prompter_};  // the runs' message boxes
};

}  // namespace qm::pipeline_testing
