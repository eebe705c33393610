// What a road's doings in a file of their own (tests/support/sweep/doings_*.cpp,
// built into the sweeps' program) see of the program under test, and how
// they join it:
//
//   namespace { const qm::sweep_program::AddDoing receive{"receive", [](auto& c) { ... }}; }
//
// A doing says what the program showed with tell("box", ...) and how it ended
// with tell("end", "<doing> <how>"), as the program's own doings do.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "batch/batch_driver.h"
#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"
#include "support/pipeline_run.h"

namespace qm::sweep_program {

// The program as one doing finds it: the installation's root, its settings,
// the values its start-up set, the careful user who answers its boxes, and
// the answers of the claim-error dialogs.
struct Context {
    std::filesystem::path root;
    reg::Store& store;
    common::SharedValues& shared;
    dlg::Prompter& user;
    pipeline_testing::KeyedDialogs& dialogs;
};

using Doing = std::function<void(Context&)>;

// The installation's root: a second workstation's own settings lie in its
// "other" folder; the data folder, the arrivals and the outcomes are the
// first's.
inline std::filesystem::path installationOf(const Context& c) {
    return c.root.filename() == "other" ? c.root.parent_path() : c.root;
}

// Writes one line of what the program showed ("box", "end", ...) to the outcome.
void tell(const std::string& kind, const std::string& text);

// This program among every program of a sweep: its process number and the
// moment it started ("<pid>-<ns>"), so that a program given a stopped one's
// number (a sandbox, a reboot) still has payers' ends of its own.
std::string runName();

std::map<std::string, Doing>& doings();

// How a claim run ended, as the doings tell it ("Completed", "Aborted", "AlreadyRunning").
const char* endName(batch::RunEnd end);

// The careful user's answer to a question ("title | text", or the start's
// "askUnsent") chosen by an "answer=" argument, if one was; each question
// offering more than one answer is written to the outcome as "asked".
std::optional<dlg::UserReply> answerOf(const std::string& asked, const std::vector<dlg::UserReply>& offered);
// Takes an "answer=<Reply>:<question>" argument (false: not one).
bool chooseAnswer(const std::string& argument);
// Waits for the sweep between a read and its act ("pause").
void pauseForSweep();
// Moves the program's clock `seconds` ahead (its dates only: the real time
// functions, shifted; the monotonic clock is left alone).
void shiftClock(long seconds);

struct AddDoing {
    AddDoing(const std::string& name, Doing doing) { doings()[name] = std::move(doing); }
};

}  // namespace qm::sweep_program
