// The message-box port: the only way logic asks the user a question or tells
// them something in a box. The windows implement it over Qt; tests implement it
// with scripted answers. Texts are bytes (Windows-1252), as everywhere in the core.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::dlg {

// The button the user pressed, with the numbers callers compare against.
enum class UserReply : int { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// The button sets a box can offer.
enum class Buttons { OKOnly, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

enum class Icon { None, Critical, Question, Exclamation, Information };

// The buttons of a set from left to right; defaultButton counts in this order.
std::vector<UserReply> repliesOf(Buttons buttons);

// "OK", "Cancel", ... for messages and test output.
const char* replyName(UserReply reply);

class Prompter {
public:
    virtual ~Prompter() = default;

    // Shows a modal box and returns the button pressed. defaultButton is the
    // 1-based position of the default button in repliesOf(buttons); a position
    // outside the set means the first button.
    virtual UserReply messageBox(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                                 int defaultButton = 1) = 0;

    // Asks for one line of text; nullopt when the user cancels. masked hides
    // what is typed (passwords).
    virtual std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                                const std::string& defaultText = "", bool masked = false) = 0;

    // Lets the message loop run once (repaint, pending clicks). Nothing to do
    // where there is no loop.
    virtual void processEvents() {}
};

}  // namespace qm::dlg
