/*
 * Wraps Qt's event delivery so that an exception leaving a handler is reported instead of passing
 * into the event loop. notify() catches it, and report() counts it, logs it and shows the box if a
 * prompter is set. UnscriptedPrompt is the exception to this and is passed on by both.
 */
#include "shell/ui/guarded_application.h"

#include <QWidget>

#include <cstdio>

#include "common/error_guard.h"
#include "platform/dialogs/scripted_prompter.h"

namespace qm::shell::ui {

std::string unhandledErrorText(const std::exception& error, const std::string& where) {
    return "Error " + std::to_string(common::errorNumber(error)) + ": " + common::errorDescription(error) +
           "\r\nin " + where;
}

std::string whereOf(const QObject* receiver) {
    if (!receiver) return "Quillmark";
    if (const auto* widget = qobject_cast<const QWidget*>(receiver)) {
        const QWidget* window = widget->window();
        if (window && !window->objectName().isEmpty()) return window->objectName().toStdString();
    }
    if (!receiver->objectName().isEmpty()) return receiver->objectName().toStdString();
    return receiver->metaObject()->className();
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const dlg::UnscriptedPrompt&) {
        throw;  // a test script ran out of answers: the test's failure, not the user's
    } catch (const std::exception& error) {
        report(error, receiver);
    } catch (...) {
        // A thrown value that is not a std::exception has no text to read, so an empty
        // runtime_error takes its place for report().
        report(std::runtime_error(""), receiver);
    }
    return false;
}

void GuardedApplication::report(const std::exception& error, const QObject* receiver) {
    // Counting and logging come before the early return, so failures that get no box are still
    // recorded.
    ++caught_;
    const std::string text = unhandledErrorText(error, whereOf(receiver));
    std::fprintf(stderr, "Quillmark: %s\n", text.c_str());
    // A failure while the box itself is up goes to the log only: one box at a time.
    if (!prompter_ || reporting_) return;
    reporting_ = true;
    try {
        prompter_->messageBox(text, common::kErrorBoxTitle, dlg::Buttons::OKOnly, dlg::Icon::Critical);
    } catch (const dlg::UnscriptedPrompt&) {
        reporting_ = false;
        throw;
    } catch (...) {
    }
    // Also reached when the box itself threw: that exception is dropped, since it would otherwise
    // escape from notify(). If the flag stayed set, no later failure would get a box.
    reporting_ = false;
}

}  // namespace qm::shell::ui
