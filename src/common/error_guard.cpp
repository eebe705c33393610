/*
 * Runs a procedure's numbered steps and turns their exceptions into the error box, whose answer
 * decides what happens next. The free functions take number and description from an exception and
 * build the texts; ErrorGuard::step uses them and loops until the body succeeds or the user gives
 * up. The aborted_ flag is the state that carries from one step to the next.
 */
#include "common/error_guard.h"

#include "platform/dialogs/scripted_prompter.h"

namespace qm::common {

int errorNumber(const std::exception& error) {
    if (const auto* numbered = dynamic_cast<const NumberedError*>(&error))
        return numbered->number();
    return kGenericErrorNumber;
}

std::string errorDescription(const std::exception& error) {
    std::string text = error.what();
    // A NumberedError keeps its empty text, since its number already tells the failure; other
    // exceptions get the generic one.
    if (text.empty() && !dynamic_cast<const NumberedError*>(&error))
        return kGenericErrorText;
    return text;
}

std::string errorBoxText(int number, const std::string& description, const std::string& procedure, int step) {
    return "Error " + std::to_string(number) + ": " + description + "\r\n" + "in " + procedure + "\r\n" +
           "The error occured at line: " + std::to_string(step);
}

std::string failedText(const std::string& where, const std::string& description) {
    return where + " failed: " + description;
}

// Each level adds its own prefix: a cause "x" raised through B and then A reads "A failed: B
// failed: x", still with the first number.
NumberedError raisedOnward(const std::string& where, const std::exception& cause) {
    return NumberedError(errorNumber(cause), failedText(where, errorDescription(cause)));
}

ErrorGuard::ErrorGuard(dlg::Prompter& prompter, std::string procedure)
    : prompter_(prompter), procedure_(std::move(procedure)) {}

ErrorGuard& ErrorGuard::onAbort(std::function<void()> hook) {
    onAbort_ = std::move(hook);
    return *this;
}

bool ErrorGuard::step(int number, const std::function<void()>& body) {
    if (aborted_)
        return false;
    // Retry runs the whole body again from its start, so a body must bear being repeated after
    // stopping halfway.
    for (;;) {
        std::string text;
        try {
            body();
            return true;
        } catch (const dlg::UnscriptedPrompt&) {
            throw;  // a test script ran out of answers: that is the test's failure, not the user's
        } catch (const std::exception& error) {
            text = errorBoxText(errorNumber(error), errorDescription(error), procedure_, number);
        }
        // Asked outside the try block, so an exception from the prompter itself leaves step
        // instead of being shown as another failure of the body.
        const dlg::UserReply reply =
            prompter_.messageBox(text, kErrorBoxTitle, dlg::Buttons::AbortRetryIgnore, dlg::Icon::Critical);
        if (reply == dlg::UserReply::Retry)
            continue;
        if (reply == dlg::UserReply::Ignore)
            return false;
        // Abort, or the box closed some other way: leave the procedure.
        aborted_ = true;
        if (onAbort_)
            onAbort_();
        return false;
    }
}

}  // namespace qm::common
