/*
 * Plays the user's part from one queue that message boxes and input boxes share, so a script also
 * fixes the order in which the two kinds appear. Each box is recorded first, then the front answer
 * is checked against its kind and, for a message box, its buttons. An answer leaves the queue only
 * once it fits; a mismatch throws and leaves it pending.
 */
#include "platform/dialogs/scripted_prompter.h"

#include <algorithm>

namespace qm::dlg {

namespace {

std::string describe(const PromptCall& call) {
    std::string kind = call.kind == PromptCall::Kind::Message ? "message box" : "input box";
    return kind + " \"" + call.title + "\": " + call.text;
}

}  // namespace

ScriptedPrompter& ScriptedPrompter::reply(UserReply answer) {
    answers_.emplace_back(answer);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::input(std::string typed) {
    answers_.emplace_back(InputAnswer{std::move(typed)});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::cancelInput() {
    // Still an InputAnswer, so it fits input boxes only; the empty optional keeps Cancel apart
    // from OK pressed on an empty text.
    answers_.emplace_back(InputAnswer{std::nullopt});
    return *this;
}

UserReply ScriptedPrompter::messageBox(const std::string& text, const std::string& title, Buttons buttons,
                                       Icon icon, int defaultButton) {
    PromptCall call;
    call.kind = PromptCall::Kind::Message;
    call.text = text;
    call.title = title;
    call.buttons = buttons;
    call.icon = icon;
    call.defaultButton = defaultButton;
    // Recorded before any check can throw, so calls() also shows the box that failed.
    calls_.push_back(call);

    if (answers_.empty())
        throw UnscriptedPrompt("ScriptedPrompter: no answer queued for " + describe(call));
    const auto* answer = std::get_if<UserReply>(&answers_.front());
    if (!answer)
        throw UnscriptedPrompt("ScriptedPrompter: an input answer is queued, but got " + describe(call));
    // A queued Yes for an OKCancel box is looked for in {OK, Cancel}, is not found, and throws.
    const auto offered = repliesOf(buttons);
    if (std::find(offered.begin(), offered.end(), *answer) == offered.end())
        throw UnscriptedPrompt(std::string("ScriptedPrompter: queued ") + replyName(*answer) +
                               ", which the buttons of this box do not offer: " + describe(call));
    // Copied out first, because `answer` points into the queue and pop_front() destroys what it
    // points to.
    const UserReply result = *answer;
    answers_.pop_front();
    return result;
}

std::optional<std::string> ScriptedPrompter::inputBox(const std::string& prompt, const std::string& title,
                                                      const std::string& defaultText, bool masked) {
    PromptCall call;
    call.kind = PromptCall::Kind::Input;
    call.text = prompt;
    call.title = title;
    call.defaultText = defaultText;
    call.masked = masked;
    calls_.push_back(call);

    if (answers_.empty())
        throw UnscriptedPrompt("ScriptedPrompter: no answer queued for " + describe(call));
    const auto* answer = std::get_if<InputAnswer>(&answers_.front());
    // The variant has two alternatives, so a front that is no InputAnswer holds a UserReply and
    // can be named.
    if (!answer)
        throw UnscriptedPrompt(std::string("ScriptedPrompter: a ") + replyName(std::get<UserReply>(answers_.front())) +
                               " reply is queued, but got " + describe(call));
    auto result = answer->typed;
    answers_.pop_front();
    return result;
}

}  // namespace qm::dlg
