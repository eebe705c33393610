// A Prompter for tests: it records every box it is asked to show and answers
// from a queue the test fills in advance. A box nobody scripted an answer for
// (or one the next answer does not fit) throws UnscriptedPrompt, so a test
// never passes on a silent default.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/dialogs/prompter.h"

namespace qm::dlg {

// Thrown for a box the script has no answer for. The error guard lets it
// through rather than showing it as an error box.
class UnscriptedPrompt : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct PromptCall {
    enum class Kind { Message, Input };
    Kind kind = Kind::Message;
    std::string text;  // the message, or the input box's prompt
    std::string title;
    Buttons buttons = Buttons::OKOnly;  // message boxes only
    Icon icon = Icon::None;             // message boxes only
    int defaultButton = 1;              // message boxes only
    std::string defaultText;            // input boxes only
    bool masked = false;                // input boxes only
};

class ScriptedPrompter : public Prompter {
public:
    // Queue the answer to the next box; answers are used in the order queued.
    ScriptedPrompter& reply(UserReply answer);             // next message box
    ScriptedPrompter& input(std::string typed);            // next input box, OK pressed
    ScriptedPrompter& cancelInput();                       // next input box, Cancel pressed

    UserReply messageBox(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                         int defaultButton = 1) override;
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText = "", bool masked = false) override;
    void processEvents() override { ++processEventsCalls_; }

    const std::vector<PromptCall>& calls() const { return calls_; }
    // Answers queued but not yet used.
    std::size_t pending() const { return answers_.size(); }
    int processEventsCalls() const { return processEventsCalls_; }

private:
    struct InputAnswer {
        std::optional<std::string> typed;
    };
    using Answer = std::variant<UserReply, InputAnswer>;

    std::deque<Answer> answers_;
    std::vector<PromptCall> calls_;
    int processEventsCalls_ = 0;
};

}  // namespace qm::dlg
