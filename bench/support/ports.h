// Stand-ins for the windows and questions of a run, for benchmarks that
// drive the intake, the validation and the finishing without a screen.
#pragma once

#include <optional>
#include <string>

#include "platform/dialogs/prompter.h"
#include "tests/support/pipeline_ports.h"
#include "validation/engine_context.h"

namespace qm::bench {

// Answers every box with its first button and counts them; a clean run
// shows none (or the ones the benchmark expects).
class CountingPrompter : public dlg::Prompter {
public:
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons, dlg::Icon icon,
                              int defaultButton) override;
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText, bool masked) override;
    int boxes = 0;
    std::string last;  // title and text of the last box
};

// A clean file raises no error: a dialog is a failure of the benchmark
// (answered Ignore so the run still ends).
class FailingDialogs : public validation::ErrorDialogPort {
public:
    validation::DialogClose showFoundError(validation::ErrorDialogRequest& r) override;
    validation::DialogClose showFoundConditionalError(validation::ErrorDialogRequest& r) override;
    int shown = 0;
    std::string first;  // the description of the first error shown

private:
    validation::DialogClose fail(validation::ErrorDialogRequest& r);
};

// The out-box as a bare list and the printed-claims question, shared with
// the tests.
using testsupport::ListOutbox;
using testsupport::NoMark;

}  // namespace qm::bench
