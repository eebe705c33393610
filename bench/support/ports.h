// Stand-ins for the windows and questions of a run, for benchmarks that
// drive the intake, the validation and the finishing without a screen.
#pragma once

#include <optional>
#include <string>

#include "batch/ports.h"
#include "intake/outbox_row.h"
#include "platform/dialogs/prompter.h"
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

// The out-box as a bare list, for every layer that hands files to it.
class ListOutbox : public intake::OutboxView, public validation::OutboxWindowPort, public batch::OutboxHandOver {
public:
    intake::OutboxList& list() override { return rows; }
    void showIfHidden() override {}
    void refresh() override {}
    void hide() override {}
    void unload() override {}
    int rowCount() override { return static_cast<int>(rows.rows().size()); }
    void slideIntoView() override {}
    intake::OutboxList rows;
};

// Never marks the claims as printed.
class NoMark : public batch::APMarkQuestion {
public:
    std::string ask() override { return "0"; }
};

}  // namespace qm::bench
