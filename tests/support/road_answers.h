// Answers for a claim file taken down the whole road without windows: the
// message boxes answered by their title, the error dialogs by their error
// key. Both record what they were asked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs/prompter.h"
#include "validation/engine_context.h"

namespace qm::testsupport {

// Message boxes answered by title (OK when the title is not listed); every
// box is recorded as "<title> | <text>".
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
// for keys without an answer. The dialog of the key `stopAt` is answered
// "{Stop}" the first time it comes. Every dialog is recorded as
// "<carrier abbreviation>:<key>".
class KeyedDialogs : public validation::ErrorDialogPort {
public:
    validation::DialogClose showFoundError(validation::ErrorDialogRequest& r) override { return answer(r); }
    validation::DialogClose showFoundConditionalError(validation::ErrorDialogRequest& r) override {
        return answer(r);
    }
    std::map<std::string, std::string> answers;
    std::vector<std::string> shown;
    std::string stopAt;

private:
    validation::DialogClose answer(validation::ErrorDialogRequest& r) {
        const std::string key = r.ctx.shared.ErrorDescriptor.items[1];
        shown.push_back(r.ctx.shared.CurrentCarrierAbbr + ":" + key);
        std::string decision = "{Ignore}";
        if (!stopAt.empty() && key == stopAt) {
            decision = "{Stop}";
            stopAt.clear();
        } else if (auto it = answers.find(key); it != answers.end()) {
            decision = it->second;
        }
        r.ctx.shared.ErrorDecision = decision;
        return validation::DialogClose::Answered;
    }
};

}  // namespace qm::testsupport
