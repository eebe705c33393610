// frmMain: the program's main window, a multiple-document frame. Its menus
// come from the command table (menu_commands.h); commands whose windows are
// not part of the program stay hidden. It implements the start-up's window
// port and runs the start-up once, from a one-shot timer, after it is shown.
//
// Other windows read its sizes in twips: scaleWidth()/scaleHeight() (the
// client area) and widthTwips()/heightTwips() (the outer window). Reply
// slots of modal windows are return values of the calls that open them.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <optional>
#include <string>

#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"
#include "shell/shell_window.h"
#include "shell/startup_environment.h"

class QAction;
class QMdiArea;
class QMenu;
class QTimer;

namespace qm::common {
struct SharedValues;
}

namespace qm::shell {

class frmSplash;

class frmMain : public QMainWindow, public ShellWindow {
    Q_OBJECT
public:
    frmMain(reg::Store& store, common::SharedValues& shared, dlg::Prompter& prompter,
            StartupEnvironment environment, QWidget* parent = nullptr);
    ~frmMain() override;

    // Starts tmrLoadfrmMain; the start-up runs once when it fires.
    void scheduleStartup();
    // How the start-up ended; nullopt before it ran.
    std::optional<StartupEnd> startupEnd() const { return startupEnd_; }

    QMdiArea* mdiArea() const { return mdiArea_; }
    QAction* command(const std::string& objectName) const;

    // Sizes in twips.
    int scaleWidth() const;
    int scaleHeight() const;
    int widthTwips() const;
    int heightTwips() const;

    // ShellWindow
    void setCaption(const std::string& caption) override;
    void setMenuVisible(const std::string& objectName, bool visible) override;
    void setMenuCaption(const std::string& objectName, const std::string& caption) override;
    void showSplash() override;
    std::optional<std::string> askDataFolder() override;
    void runSetupWizard() override;
    ReminderReply showReminder(const Reminder& reminder) override;
    void openWindow(const std::string& windowName) override;
    bool askTransmitUnsentFiles() override;
    void showOutBox() override;
    void startBatchRun() override;
    void openNotepad() override;
    std::string askFileAssociation(const std::string& extension) override;
    void runNewFileCommand() override;
    void quit() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void tmrLoadfrmMain_Timer();
    void mnuExit_Click();
    void mnuAbout_Click();
    void mnuRemoteSupport_Click();
    void mnuSecureFTP_Click();

private:
    void buildMenus();
    void refreshMenus();
    void closeSplash();

    reg::Store& store_;
    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    StartupEnvironment environment_;

    QMdiArea* mdiArea_ = nullptr;
    QTimer* tmrLoadfrmMain_ = nullptr;
    std::map<std::string, QAction*> commands_;
    std::map<std::string, bool> wanted_;  // what the start-up asked, by object name
    std::map<std::string, QMenu*> menus_;
    QPointer<frmSplash> splash_;
    std::optional<StartupEnd> startupEnd_;
};

}  // namespace qm::shell
