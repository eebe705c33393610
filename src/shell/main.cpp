// Quillmark: the program's entry point. One copy runs per user; the main
// window runs the start-up once it is on screen.
// The shared values before any Qt header (see frm_main.h).
#include "common/shared_values.h"
#include "shell/ui/frm_main.h"
#include "shell/ui/guarded_application.h"

#include <QFile>

#include <filesystem>
#include <system_error>

#include "platform/registry/registry.h"
#include "platform/ui/lock_wait_notice.h"
#include "platform/ui/qt_prompter.h"
#include "shell/command_line.h"
#include "shell/single_instance.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    // Takes Qt's own options out of argv; no exception leaves an event handler.
    qm::shell::ui::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmark"));
    QApplication::setApplicationVersion(QStringLiteral("0.1"));

    qm::ui::QtPrompter prompter;
    app.setPrompter(&prompter);
    // A table write that waits for another workstation shows it.
    qm::ui::LockWaitNotice lockWaitNotice;
    qm::shell::SingleInstance instance(qm::shell::SingleInstance::defaultLockFile());
    if (!instance.acquire()) {
        prompter.messageBox(qm::shell::kAlreadyRunningText, "", qm::dlg::Buttons::OKOnly,
                            qm::dlg::Icon::Exclamation);
        return 1;
    }

    qm::reg::Store store;  // $QUILLMARK_REGISTRY, else the user's config folder
    qm::common::SharedValues shared;

    qm::shell::StartupEnvironment environment;
    environment.commandLine = qm::shell::joinArguments(argc, argv);
    environment.programFile = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    std::error_code ec;
    environment.workingFolder = std::filesystem::current_path(ec);

    qm::shell::frmMain window(store, shared, prompter, environment);
    prompter.setParent(&window);
    window.show();
    window.scheduleStartup();
    const int code = app.exec();
    app.setPrompter(nullptr);
    window.programEnd().run(prompter);
    return code;
}
