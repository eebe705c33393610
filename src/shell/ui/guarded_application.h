// The application object with the program's last guard: an exception that
// leaves an event handler (a click, a timer, a queued call) is shown in the
// error box and the event loop goes on, so no failure of one window ends
// the program.
#pragma once

#include <QApplication>

#include <exception>
#include <string>

#include "platform/dialogs/prompter.h"

class QObject;

namespace qm::shell::ui {

// The box text for a failure caught at the event loop: "Error <n>: <text>"
// and "in <where>", joined with CR LF.
std::string unhandledErrorText(const std::exception& error, const std::string& where);

// Where a failure happened, for the box: the object name of the window the
// receiver belongs to, else the receiver's own name, else its class name.
std::string whereOf(const QObject* receiver);

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);

    // The box a failure is shown in; without one it is written to the log
    // (standard error) only.
    void setPrompter(dlg::Prompter* prompter) { prompter_ = prompter; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Failures caught since the start, for the log and for tests.
    int caughtCount() const { return caught_; }

private:
    void report(const std::exception& error, const QObject* receiver);

    dlg::Prompter* prompter_ = nullptr;
    int caught_ = 0;
    bool reporting_ = false;
};

}  // namespace qm::shell::ui
