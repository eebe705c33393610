// The program the sweeps run: the real core, headless, through the tests'
// ports, over an installation laid out by the test (<root>/registry names the
// data folder). Each argument after the root is one thing a user does, run in
// order in one process:
//   start  the program's start-up (it settles what an earlier run left)
//   new    Process > New File: search the input locations and run what it finds
//   stop   New File, the user stopping the check at MC's second error and
//          saving the edits made so far (Stop Checking, Save Edits)
//   last   Process > Last File: the saved partially edited files
//   send   the out-box sends every file it lists and stamps it sent
//   rebuild  the history table brought up to the current layout
//   purge    the history purge of every row whose carrier contains "BLUE"
//   unpack   the report mailbox previews each zipped report of its InBox
//            (unpacking it and registering its reports)
// A doing may be split where a user reads, then acts on what was read:
//   new-open       the New File window opened (the out-box loaded, the input
//                  locations searched); new-go runs what it found
//   mailbox-open   the report mailbox's list loaded; mailbox-click previews
//                  the first zipped report of that list as it was loaded
//   pause          the program waits for the sweep (it writes one byte to
//                  the descriptor QM_SWEEP_HELD names and reads one from
//                  QM_SWEEP_GO), between a read and its act
// Arguments that set how the program goes on, before the doings they touch:
//   answer=<Reply>:<question>  the first question whose "title | text"
//                  begins with <question> is answered <Reply> (Yes, No,
//                  Cancel, Abort, Retry, Ignore, OK) instead of the careful
//                  user's answer; "askUnsent" names the start's unsent-files
//                  question
//   clock+<seconds>  the program's clock (its dates and times, not the
//                  machine's) runs that many seconds ahead
// A doing may be one workstation's alone, for a pair of roads whose second
// program (another workstation, its settings in a folder named "other") goes
// another road than the first:
//   first:<doing>  done only by the first workstation (not from "other")
//   other:<doing>  done only by the other workstation
// Other roads add their doings in files of their own (doings_*.cpp, through
// sweep_program.h); a doing not named here is looked up among those.
// Message boxes are answered as a careful user would (Abort in an error box,
// Yes to a question, OK otherwise), the error dialogs by the answers of the
// sample claim file; each question that offers more than one answer is
// written as "asked<TAB><answers>/... | <title> | <text>", and the answer
// given after it as "replied<TAB><Reply> | <title> | <text>". What the
// program showed, and how each step ended, is written to the file named by QM_SWEEP_OUTCOME as lines of
// "<kind>\t<text>", appended (the file lies outside the data folder).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "batch/outbox.h"
#include "batch/progress_port.h"
#include "batch/sent_marks.h"
#include "common/date_time.h"
#include "common/shared_values.h"
#include "common/tables/history_tables.h"
#include "finishing/finishing_ports.h"
#include "history/history_purge.h"
#include "platform/dbf/file_io.h"
#include "platform/dialogs/file_chooser.h"
#include "responses/mailbox_commands.h"
#include "responses/mailbox_list.h"
#include "finishing/post_formats.h"
#include "finishing/run_reports.h"
#include "intake/pending_search.h"
#include "platform/db/database.h"
#include "platform/registry/registry.h"
#include "shell/shell_window.h"
#include "shell/startup.h"
#include "support/pipeline_ports.h"
#include "support/pipeline_run.h"
#include "support/sweep/sweep_program.h"
#include "validation/validation_service.h"

namespace qm::sweep_program {

namespace {
std::ofstream outcome;
}

void tell(const std::string& kind, const std::string& text) {
    std::string flat = text;
    for (char& c : flat)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    outcome << kind << '\t' << flat << '\n';
    outcome.flush();
    // What the user is told was done names files the power cut then judges
    // (the step counter's journal notes them, when it is preloaded).
    using Told = void (*)(const char*);
    static const Told told = reinterpret_cast<Told>(::dlsym(RTLD_DEFAULT, "qm_sweep_told"));
    if (told && (kind == "box" || kind == "end" || kind == "sent" || kind == "written")) told(flat.c_str());
}

std::string runName() {
    static const std::string name =
        std::to_string(static_cast<long>(::getpid())) + "-" +
        std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
    return name;
}

const char* endName(batch::RunEnd end) {
    switch (end) {
    case batch::RunEnd::Completed: return "Completed";
    case batch::RunEnd::Aborted: return "Aborted";
    case batch::RunEnd::AlreadyRunning: return "AlreadyRunning";
    }
    return "?";
}

namespace {
struct ChosenAnswer {
    std::string question;  // the lead of "title | text"
    dlg::UserReply reply;
    bool used = false;
};
std::vector<ChosenAnswer> chosenAnswers;
}  // namespace

std::optional<dlg::UserReply> answerOf(const std::string& question, const std::vector<dlg::UserReply>& offered) {
    std::string asked = question;  // as the outcome has it: on one line
    for (char& c : asked)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    std::string list;
    for (const auto r : offered) list += std::string(list.empty() ? "" : "/") + dlg::replyName(r);
    if (offered.size() > 1) tell("asked", list + " | " + asked);
    for (auto& a : chosenAnswers) {
        if (a.used || asked.rfind(a.question, 0) != 0) continue;
        if (std::find(offered.begin(), offered.end(), a.reply) == offered.end()) continue;
        a.used = true;
        tell("answered", std::string(dlg::replyName(a.reply)) + " | " + asked);
        return a.reply;
    }
    return std::nullopt;
}

bool chooseAnswer(const std::string& argument) {
    // answer=<Reply>:<question>
    const auto colon = argument.find(':');
    if (argument.rfind("answer=", 0) != 0 || colon == std::string::npos) return false;
    const std::string name = argument.substr(7, colon - 7);
    for (const auto r : {dlg::UserReply::OK, dlg::UserReply::Cancel, dlg::UserReply::Abort, dlg::UserReply::Retry,
                         dlg::UserReply::Ignore, dlg::UserReply::Yes, dlg::UserReply::No})
        if (name == dlg::replyName(r)) {
            chosenAnswers.push_back({argument.substr(colon + 1), r});
            return true;
        }
    return false;
}

void pauseForSweep() {
    const char* held = std::getenv("QM_SWEEP_HELD");
    const char* go = std::getenv("QM_SWEEP_GO");
    if (!held || !go) return;
    tell("pause", "");
    char c = 'p';
    if (::write(std::atoi(held), &c, 1) != 1) return;
    (void)!::read(std::atoi(go), &c, 1);
}

std::map<std::string, Doing>& doings() {
    static std::map<std::string, Doing> all;
    return all;
}

}  // namespace qm::sweep_program

namespace {

using namespace qm;
using qm::sweep_program::endName;
using qm::sweep_program::tell;
namespace stdfs = std::filesystem;

// Message boxes as a careful user answers them; each one recorded.
class CarefulUser : public dlg::Prompter {
public:
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons, dlg::Icon,
                              int) override {
        tell("box", title + " | " + text);
        const dlg::UserReply reply = replyTo(title + " | " + text, buttons);
        // What the user chose, where there was a choice.
        if (dlg::repliesOf(buttons).size() > 1)
            tell("replied", std::string(dlg::replyName(reply)) + " | " + title + " | " + text);
        return reply;
    }
    static dlg::UserReply replyTo(const std::string& question, dlg::Buttons buttons) {
        if (auto chosen = sweep_program::answerOf(question, dlg::repliesOf(buttons))) return *chosen;
        switch (buttons) {
        case dlg::Buttons::AbortRetryIgnore: return dlg::UserReply::Abort;
        case dlg::Buttons::YesNo:
        case dlg::Buttons::YesNoCancel: return dlg::UserReply::Yes;
        case dlg::Buttons::RetryCancel: return dlg::UserReply::Cancel;
        default: return dlg::UserReply::OK;
        }
    }
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title, const std::string&,
                                        bool) override {
        tell("box", "input: " + title + " | " + prompt);
        return std::nullopt;
    }
};

// The main window as the start-up sees it: the unsent-files prompt is
// answered "later", everything else is recorded.
class HeadlessWindow : public shell::ShellWindow {
public:
    void setCaption(const std::string&) override {}
    void setMenuVisible(const std::string&, bool) override {}
    void setMenuCaption(const std::string&, const std::string&) override {}
    void showSplash() override {}
    std::optional<std::string> askDataFolder() override {
        tell("window", "askDataFolder");
        return std::nullopt;
    }
    void runSetupWizard() override { tell("window", "setupWizard"); }
    shell::ReminderReply showReminder(const shell::Reminder& r) override {
        tell("window", "reminder " + r.message);
        return {};
    }
    void openWindow(const std::string& name) override { tell("window", "open " + name); }
    bool askTransmitUnsentFiles() override {
        tell("window", "askUnsent");
        if (auto chosen = sweep_program::answerOf("askUnsent", {dlg::UserReply::Yes, dlg::UserReply::No}))
            return *chosen == dlg::UserReply::Yes;
        return false;
    }
    void showOutBox() override { tell("window", "outbox"); }
    void startBatchRun() override { tell("window", "batch"); }
    void openNotepad() override { tell("window", "notepad"); }
    std::string askFileAssociation(const std::string& e) override {
        tell("window", "askAssociation " + e);
        return "0";
    }
    void runNewFileCommand() override { tell("window", "newFile"); }
    void quit() override { tell("window", "quit"); }
};

// The finishing of a checked carrier, stored in the out-box at once, as the
// program's window wiring does.
class FinishingIntoStatus : public validation::CarrierFinishingPort {
public:
    FinishingIntoStatus(common::SharedValues& shared, dlg::Prompter& prompter, intake::IntakeProgress& progress,
                        testsupport::ListOutbox& outbox)
        : shared_(shared), prompter_(prompter), progress_(progress), outbox_(outbox) {}
    void AnsiPostFormats(int carrierIndex) override { finish(carrierIndex, nullptr); }
    void AnsiPostFormatsOfRows(int carrierIndex, finishing::WorkRowsRead& rows) override {
        finish(carrierIndex, &rows);
    }

private:
    void finish(int carrierIndex, finishing::WorkRowsRead* rows) {
        finishing::FinishingPorts ports{shared_, prompter_, progress_, outbox_.rows};
        finishing::AnsiPostFormats(ports, carrierIndex, rows);
        batch::OutBoxSaveList(outbox_.rows, shared_.DataFolder, prompter_);
    }
    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    intake::IntakeProgress& progress_;
    testsupport::ListOutbox& outbox_;
};

const char* endName(shell::StartupEnd end) {
    switch (end) {
    case shell::StartupEnd::Finished: return "Finished";
    case shell::StartupEnd::AtOutBox: return "AtOutBox";
    case shell::StartupEnd::ProgramEnds: return "ProgramEnds";
    case shell::StartupEnd::Aborted: return "Aborted";
    }
    return "?";
}

struct Program {
    stdfs::path root;
    reg::Store store{root / "registry"};
    common::SharedValues shared;
    CarefulUser user;
    pipeline_testing::KeyedDialogs dialogs;
    batch::RecordingProgress progress;
    testsupport::ListOutbox outbox;
    testsupport::NoMark mark;

    explicit Program(stdfs::path r) : root(std::move(r)) {
        dialogs.answers["V-2500-SBR01"] = "P";
        dialogs.answers["M-2700-NM103"] = "{Exclude}";
    }

    void start() {
        HeadlessWindow window;
        shell::StartupEnvironment env;
        env.programFile = "/proc/self/exe";
        env.workingFolder = root;
        shell::Startup startup(store, shared, user, window, env);
        tell("end", std::string("start ") + endName(startup.run()));
    }

    void search(const char* mode) {
        if (open(mode)) go(mode);
    }

    // The New File window opened: the out-box as the program has it loaded,
    // the input locations searched.
    bool open(const char* mode) {
        if (shared.DataFolder.empty()) {
            tell("end", std::string(mode) + " no data folder");
            return false;
        }
        batch::OutBoxFillList(outbox.rows, shared.DataFolder, user);
        intake::DAOGetClaimsPendingList(shared, user, mode);
        tell("found", std::string(mode) + " " + std::to_string(shared.FoundFileList.count()));
        return true;
    }

    // The window's Go: what the search found run as it was found.
    void go(const char* mode) {
        if (shared.DataFolder.empty()) return;
        shared.ClaimFileQueue = shared.FoundFileList;
        pipeline_testing::WidgetlessReportWindow reportWindow(shared, store, user);
        pipeline_testing::NoTextViewer viewer;
        finishing::RunReportsPort reports(finishing::RunReportsContext{shared, store, user, reportWindow, viewer});
        batch::IntakeStepsOverIntake intake(shared, user, progress, store, outbox);
        FinishingIntoStatus finishing(shared, user, progress, outbox);
        validation::ValidationService validation(
            validation::EnginePorts{shared, store, user, dialogs, progress, outbox, finishing});
        batch::BatchDriver driver(
            batch::BatchRunPorts{shared, store, user, progress, intake, validation, reports, mark, outbox});
        const batch::RunEnd end = driver.tmrGo_Timer();
        // The out-box window stores its list when it closes.
        batch::OutBoxSaveList(outbox.rows, shared.DataFolder, user);
        tell("end", std::string(mode) + " " + endName(end));
    }

    // The out-box sends each listed file (a transmission that succeeds) and
    // stamps it sent; the marks an earlier failure left are made first.
    void send() {
        if (shared.DataFolder.empty()) return;
        db::Database data(shared.DataFolder);
        const int waiting = batch::finishSentMarks(data);
        if (waiting > 0) tell("send", "marks still waiting " + std::to_string(waiting));
        batch::OutBoxFillList(outbox.rows, shared.DataFolder, user);
        int sent = 0;
        for (const auto& row : outbox.rows.rows()) {
            const std::string file = row.field(4);
            if (file.empty() || !stdfs::exists(file)) {
                tell("send", "missing " + file);
                continue;
            }
            try {
                batch::stampSentFile(data, stdfs::path(file).filename().string(), row.field(2),
                                     common::DateTime::now());
                ++sent;
                tell("sent", stdfs::path(file).filename().string());
            } catch (const std::exception& e) {
                tell("box", std::string("send | ") + e.what());
            }
        }
        tell("end", "send " + std::to_string(sent));
    }

    void rebuild() {
        if (shared.DataFolder.empty()) return;
        const auto result = common::tables::UpdateHxStructure(shared.DataFolder);
        tell("end", std::string("rebuild ") + (result.rebuilt ? "rebuilt" : "as it was"));
    }

    void purge() {
        if (shared.DataFolder.empty()) return;
        history::HistoryFilter filter;
        filter.kind = history::FilterKind::Contains;
        filter.containsField = "Carrier";
        filter.containsValue = "BLUE";
        const history::PurgeResult result = history::purgeHistory(shared.DataFolder, filter, user);
        const char* names[] = {"NoTable", "Refused", "Declined", "Failed", "Done", "NothingMatched"};
        tell("end", std::string("purge ") + names[static_cast<int>(result.outcome)] + " " +
                        std::to_string(result.deleted));
    }

    struct NoHandOvers : responses::MailboxHandOvers {
        void openInNotepad(const std::string&) override {}
        void showAckDetail(const std::string&) override {}
        void getMail(const std::string&) override {}
    } handOvers;
    dlg::ScriptedFileChooser chooser;
    responses::MailboxList mailbox;  // the mailbox's list as last loaded

    responses::MailboxContext mailboxContext() {
        return responses::MailboxContext{shared, user, chooser, handOvers, common::DateTime::now(),
                                         responses::reportUnpackLimits(store), {}, responses::kMaxUnpackedMembers};
    }

    // The InBox's list loaded; the row of its first zipped report that was
    // never previewed, or the list's size.
    std::size_t loadMailbox() {
        mailbox = {};
        mailbox.rows = responses::FillReportsListView(shared.DataFolder, "INBOX", user);
        mailbox.selected.assign(mailbox.rows.size(), false);
        for (std::size_t i = 0; i < mailbox.rows.size(); ++i) {
            const std::string ext = stdfs::path(mailbox.rows[i].file).extension().string();
            if ((ext == ".zip" || ext == ".ZIP") && mailbox.rows[i].type.empty()) return i;
        }
        return mailbox.rows.size();
    }

    void unpack() {
        if (shared.DataFolder.empty()) return;
        const auto context = mailboxContext();
        int unpacked = 0;
        for (;;) {
            const std::size_t zip = loadMailbox();
            if (zip == mailbox.rows.size() || unpacked > 4) break;
            mailbox.selected[zip] = true;
            responses::PreviewReport(context, mailbox);
            ++unpacked;
        }
        tell("end", "unpack " + std::to_string(unpacked));
    }

    void mailboxOpen() {
        if (shared.DataFolder.empty()) return;
        const std::size_t zip = loadMailbox();
        tell("end", "mailbox-open " + std::to_string(mailbox.rows.size()) + " rows" +
                        (zip < mailbox.rows.size() ? ", a zipped report at " + std::to_string(zip) : ""));
    }

    // A click on the zipped report's row of the list as it was loaded.
    void mailboxClick() {
        if (shared.DataFolder.empty()) return;
        std::size_t zip = mailbox.rows.size();
        for (std::size_t i = 0; i < mailbox.rows.size() && zip == mailbox.rows.size(); ++i) {
            const std::string ext = stdfs::path(mailbox.rows[i].file).extension().string();
            if ((ext == ".zip" || ext == ".ZIP") && mailbox.rows[i].type.empty()) zip = i;
        }
        if (zip == mailbox.rows.size()) {
            tell("end", "mailbox-click no zipped report listed");
            return;
        }
        mailbox.selected.assign(mailbox.rows.size(), false);
        mailbox.selected[zip] = true;
        responses::PreviewReport(mailboxContext(), mailbox);
        tell("end", "mailbox-click previewed");
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <root> start|new|last|send...\n", argv[0]);
        return 2;
    }
    // A program held by the sweep never moves on while another waits for its
    // lock, so the waiter always waits out the limit for a holder that shows
    // no progress: the program's ten seconds made that wait nearly the whole
    // cost of a second-program run. Still well above the holder's one-second
    // touches, so a live holder is never taken for a stalled one.
    qm::dbf::detail::setLockStallLimit(std::chrono::milliseconds(3000));
    const char* out = std::getenv("QM_SWEEP_OUTCOME");
    qm::sweep_program::outcome.open(out ? out : "/dev/null", std::ios::app);
    Program program{stdfs::path(argv[1])};
    for (int i = 2; i < argc; ++i) {
        std::string what = argv[i];
        // One workstation's doing of a pair of roads.
        for (const std::string at : {"first:", "other:"}) {
            if (what.rfind(at, 0) != 0) continue;
            what.erase(0, at.size());
            if ((program.root.filename() == "other") != (at == "other:")) what.clear();
        }
        if (what.empty()) continue;
        // What a doing throws reaches the user as the program's error box
        // does (its one guard), and the program goes on.
        try {
            if (what == "start") program.start();
            else if (what == "new") program.search("NEW");
            else if (what == "last") program.search("LAST");
            else if (what == "stop") {
                program.dialogs.stopAt = "V-2500-SBR09";
                program.search("NEW");
                program.dialogs.stopAt.clear();
            }
            else if (what == "send") program.send();
            else if (what == "rebuild") program.rebuild();
            else if (what == "purge") program.purge();
            else if (what == "unpack") program.unpack();
            else if (what == "new-open") program.open("NEW");
            else if (what == "new-go") program.go("NEW");
            else if (what == "mailbox-open") program.mailboxOpen();
            else if (what == "mailbox-click") program.mailboxClick();
            else if (what == "pause") qm::sweep_program::pauseForSweep();
            else if (qm::sweep_program::chooseAnswer(what)) continue;
            else if (what.rfind("clock+", 0) == 0) qm::sweep_program::shiftClock(std::atol(what.c_str() + 6));
            else if (auto d = qm::sweep_program::doings().find(what); d != qm::sweep_program::doings().end()) {
                qm::sweep_program::Context context{program.root, program.store, program.shared, program.user,
                                                   program.dialogs};
                d->second(context);
            } else {
                tell("end", "unknown " + what);
                return 2;
            }
        } catch (const std::exception& e) {
            tell("box", std::string("Error | ") + e.what());
            tell("end", what + " Aborted");
        }
    }
    tell("end", "program");
    return 0;
}
