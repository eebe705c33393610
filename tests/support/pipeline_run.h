// Stand-ins for the windows of a batch run without a screen: message boxes
// answered by title, error dialogs answered by error key, the report window
// over the report engine saving its reports, no text viewer; and an X12 file
// read back by its own separators; the search-and-run of one batch run and
// the reports saved as files.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "batch/ports.h"
#include "batch/progress_port.h"
#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "finishing/finishing_ports.h"
#include "finishing/post_formats.h"
#include "finishing/report_window.h"
#include "finishing/run_reports.h"
#include "intake/pending_search.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"
#include "platform/report/report_registry.h"
#include "platform/report/template_engine.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"
#include "validation/engine_context.h"
#include "validation/validation_service.h"

namespace qm::pipeline_testing {

// Message boxes answered by title (OK when the title is not listed); every
// box is recorded.
class TitlePrompter : public dlg::Prompter {
public:
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons, dlg::Icon,
                              int) override {
        shown.push_back(title + " | " + text);
        auto it = answers.find(title);
        return it == answers.end() ? dlg::UserReply::OK : it->second;
    }
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title, const std::string&,
                                        bool) override {
        shown.push_back("input: " + title + " | " + prompt);
        return std::nullopt;
    }
    std::map<std::string, dlg::UserReply> answers;
    std::vector<std::string> shown;
};

// Error dialogs answered by error key (slot 1, e.g. "V-2500-SBR01"); "{Ignore}"
// for keys without an answer (an answer for "<carrier>:<key>" comes before
// the key's own); "TWO:<value>" corrects the conditional
// dialog's second entry. The dialog of the key `stopAt` (or of
// "<carrier>:<key>") is answered "{Stop}" the first time it comes.
class KeyedDialogs : public validation::ErrorDialogPort {
public:
    validation::DialogClose showFoundError(validation::ErrorDialogRequest& r) override { return answer(r, false); }
    validation::DialogClose showFoundConditionalError(validation::ErrorDialogRequest& r) override {
        return answer(r, true);
    }
    std::map<std::string, std::string> answers;
    std::vector<std::string> shown;
    std::vector<bool> conditional;  // per dialog shown: the conditional dialog
    std::string stopAt;

private:
    validation::DialogClose answer(validation::ErrorDialogRequest& r, bool inConditional) {
        const std::string key = r.ctx.shared.ErrorDescriptor.items[1];
        shown.push_back(r.ctx.shared.CurrentCarrierAbbr + ":" + key);
        conditional.push_back(inConditional);
        std::string decision = "{Ignore}";
        if (!stopAt.empty() && (key == stopAt || r.ctx.shared.CurrentCarrierAbbr + ":" + key == stopAt)) {
            decision = "{Stop}";
            stopAt.clear();
        } else if (auto own = answers.find(r.ctx.shared.CurrentCarrierAbbr + ":" + key); own != answers.end()) {
            decision = own->second;
        } else if (auto it = answers.find(key); it != answers.end()) {
            decision = it->second;
        }
        // "TWO:<value>": the conditional dialog's second entry corrected.
        if (inConditional && decision.rfind("TWO:", 0) == 0) {
            r.ctx.shared.ErrorDescriptor.items[19] = "TWO";
            decision = decision.substr(4);
        } else if (inConditional && !decision.empty() && decision[0] != '{') {
            r.ctx.shared.ErrorDescriptor.items[19] = "ONE";
        }
        r.ctx.shared.ErrorDecision = decision;
        return validation::DialogClose::Answered;
    }
};

// The report window without its widget: its load step over the report
// engine, which saves the report as rich text when the kind's output setting
// says SAVE. Nothing is previewed or printed here.
class WidgetlessReportWindow : public finishing::ReportWindow {
public:
    WidgetlessReportWindow(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter)
        : shared_(shared), settings_(settings), prompter_(prompter) {}
    void show() override {
        shownKinds.push_back(shared_.ReportKind);
        report::TemplateEngine engine(registry_, output_);
        finishing::ReportWindowContext context{shared_, settings_, prompter_, engine, state_};
        finishing::loadReportWindow(context);
    }
    std::vector<std::string> shownKinds;

private:
    struct NoScreen : report::ReportOutput {
        int preview(const report::FilledReport&) override { return 0; }
        int print(const report::FilledReport&) override { return 0; }
    };
    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    const report::ReportRegistry registry_ = report::ReportRegistry::standard();
    NoScreen output_;
    finishing::ReportWindowState state_;
};

class NoTextViewer : public finishing::TextReportViewer {
public:
    void preview(const std::string&) override {}
    void print(const std::string&) override {}
};

// The Summary and Error reports of a run saved as files.
inline void saveSummaryAndErrorReports(reg::Store& store) {
    const auto reports = common::RegistryRoutines::at(store, common::kReports);
    reports.CreateKey();
    for (const char* value : {"SumOutput", "ErrOutput"})
        reports.SetRegistryValue(value, std::string("SAVE"), reg::ValueType::String);
}

// The windows and ports one batch run goes through.
struct RunParts {
    common::SharedValues& shared;
    reg::Store& store;
    dlg::Prompter& prompter;
    validation::ErrorDialogPort& dialogs;
    batch::RecordingProgress& progress;
    testsupport::ListOutbox& outbox;
    batch::RunReports& reports;
    batch::APMarkQuestion& mark;
};

// Runs the driver over the queue as it stands.
inline batch::RunEnd runQueued(const RunParts& p) {
    batch::IntakeStepsOverIntake intake(p.shared, p.prompter, p.progress, p.store, p.outbox);
    finishing::FinishingPorts finishingPorts{p.shared, p.prompter, p.progress, p.outbox.rows};
    finishingPorts.settings = &p.store;
    validation::PostFormatsFinishing finishing(finishingPorts);
    validation::ValidationService validation(
        validation::EnginePorts{p.shared, p.store, p.prompter, p.dialogs, p.progress, p.outbox, finishing});
    batch::BatchDriver driver(batch::BatchRunPorts{p.shared, p.store, p.prompter, p.progress, intake, validation,
                                                   p.reports, p.mark, p.outbox});
    return driver.tmrGo_Timer();
}

// Searches in `mode` ("NEW" or "LAST"), queues what was found (its count in
// `found` when given) and runs the driver.
inline batch::RunEnd searchAndRun(const RunParts& p, const char* mode, int* found = nullptr) {
    intake::DAOGetClaimsPendingList(p.shared, p.prompter, mode);
    if (found) *found = p.shared.FoundFileList.count();
    p.shared.ClaimFileQueue = p.shared.FoundFileList;
    return runQueued(p);
}

// The error dialogs and message boxes a run showed, for a failure message.
inline std::string shownDialogsAndPrompts(const KeyedDialogs& dialogs, const TitlePrompter& prompter) {
    std::string s = "dialogs:";
    for (const auto& d : dialogs.shown) s += " " + d;
    s += "\nprompts:";
    for (const auto& p : prompter.shown) s += "\n  " + p;
    return s;
}

// A test over the sample installation with the stand-ins one batch run goes
// through; the reports port is the test's own.
class RunFixture : public ::testing::Test {
protected:
    explicit RunFixture(const char* installName) : install_(installName) {}

    RunParts runParts(batch::RunReports& reports) {
        return {shared_, store_, prompter_, dialogs_, progress_, outbox_, reports, mark_};
    }
    std::string diagnostics() const { return shownDialogsAndPrompts(dialogs_, prompter_); }

    testsupport::SampleInstallation install_;
    const std::filesystem::path& data_ = install_.data();
    reg::Store& store_ = install_.store();
    common::SharedValues shared_;
    TitlePrompter prompter_;
    KeyedDialogs dialogs_;
    batch::RecordingProgress progress_;
    testsupport::ListOutbox outbox_;
    testsupport::NoMark mark_;
    int found_ = 0;  // files the last search found
};

// An X12 file read back by its own separators.
struct X12Read {
    std::vector<std::vector<std::string>> segments;
    bool ok = false;
};

inline X12Read readX12(const std::string& text) {
    X12Read out;
    if (text.size() < 106 || text.rfind("ISA", 0) != 0) return out;
    const char element = text[3];
    const char terminator = text[105];
    std::string seg;
    for (char c : text) {
        if (c == terminator) {
            std::vector<std::string> parts;
            std::string cur;
            for (char d : seg) {
                if (d == element) {
                    parts.push_back(cur);
                    cur.clear();
                } else if (d != '\r' && d != '\n') {
                    cur += d;
                }
            }
            parts.push_back(cur);
            out.segments.push_back(parts);
            seg.clear();
        } else {
            seg += c;
        }
    }
    out.ok = true;
    return out;
}

}  // namespace qm::pipeline_testing
