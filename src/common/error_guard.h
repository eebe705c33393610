// The common error box. A procedure runs as numbered steps under one guard;
// when a step throws, the user sees
//
//     Error <number>: <description>
//     in <procedure>
//     The error occured at line: <step>
//
// in a box titled "Error" with the critical icon and Abort, Retry, Ignore.
// Retry runs the same step again, Ignore goes on with the next step, Abort
// leaves the procedure: the guard runs its onAbort hook (restore the mouse
// pointer) and skips every later step.
//
//     ErrorGuard guard(prompter, "CreateHistoryTable");
//     guard.onAbort([&] { cursor.restore(); });
//     guard.step(10, [&] { ... });
//     guard.step(20, [&] { ... });
//     if (guard.aborted()) return false;
//
// The number is NumberedError::number(); any other std::exception shows
// kGenericErrorNumber with its what() text.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "platform/dialogs/prompter.h"
#include "platform/numbered_error.h"

namespace qm::common {

// "Invalid procedure call or argument": the number the classic runtime gives a
// failure that names no number of its own.
inline constexpr int kGenericErrorNumber = 5;
inline constexpr const char* kGenericErrorText = "Invalid procedure call or argument";

inline constexpr const char* kErrorBoxTitle = "Error";

// The number and description an exception shows in the error box.
int errorNumber(const std::exception& error);
std::string errorDescription(const std::exception& error);

// The box text; lines are joined with CR LF.
std::string errorBoxText(int number, const std::string& description, const std::string& procedure, int step);

// For classes that raise their errors onward with the failing procedure in
// front ("CFtpClient.Connect failed: Invalid property value."):
//     failedText("CFtpClient.Connect", description)
std::string failedText(const std::string& where, const std::string& description);
// ... and the error to throw, keeping the cause's number:
//     catch (const std::exception& e) { throw raisedOnward("CFtpClient.Connect", e); }
NumberedError raisedOnward(const std::string& where, const std::exception& cause);

class ErrorGuard {
public:
    ErrorGuard(dlg::Prompter& prompter, std::string procedure);

    // Runs once, when the user chooses Abort.
    ErrorGuard& onAbort(std::function<void()> hook);

    // Runs one numbered step. Returns true when the body ran to its end
    // (after any retries); false when it was ignored, aborted, or skipped
    // because an earlier step was aborted.
    bool step(int number, const std::function<void()>& body);

    bool aborted() const { return aborted_; }
    const std::string& procedure() const { return procedure_; }

private:
    dlg::Prompter& prompter_;
    std::string procedure_;
    std::function<void()> onAbort_;
    bool aborted_ = false;
};

}  // namespace qm::common
