// frmMain: the program's main window, a multiple-document frame. Its menus
// come from the command table (menu_commands.h); commands whose windows are
// not part of the program stay hidden. It implements the start-up's window
// port and runs the start-up once, from a one-shot timer, after it is shown.
//
// New File and Last File search for claim files and start the batch run in
// the progress window (or show the pick list); Previous File shows the
// earlier-file list and Pending Claims the out-box. The run's ports are built
// by PipelineWiring (pipeline_wiring.h).
//
// Other windows read its sizes in twips: scaleWidth()/scaleHeight() (the
// client area) and widthTwips()/heightTwips() (the outer window). Reply
// slots of modal windows are return values of the calls that open them.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "batch/outbox_ports.h"
#include "batch/pick_ports.h"
#include "common/program_end.h"
#include "platform/dialogs/help.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"
#include "responses/mailbox_commands.h"
#include "shell/shell_window.h"
#include "shell/startup_environment.h"

class QAction;
class QMdiArea;
class QMenu;
class QTimer;

namespace qm::common {
struct SharedValues;
}
namespace qm::dlg {
class FileChooser;
}
namespace qm::notepad {
class ResponseTranslators;
}
namespace qm::responses {
class ReportHandOvers;
}

namespace qm::shell {

class frmSplash;
class PipelineWiring;

class frmMain : public QMainWindow, public ShellWindow, public batch::RunStarter, public batch::OutBoxPort,
                public responses::MailboxShellPort {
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
    // The claim pipeline: the ports of a batch run and the out-box.
    PipelineWiring& pipeline() { return *pipeline_; }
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

    // batch::RunStarter: the progress window, which runs the batch.
    bool runInProgress() const override;
    void showProgressWindow() override;
    void openAPGetClaims();

    // batch::OutBoxPort: the windows the out-box hands over to.
    void showTerminal() override;
    void showWebUpload() override;
    void showReportList() override;
    void openInNotepad(const std::string& file) override;

    // Work left for the end of the run (the carrier table's compaction).
    common::ProgramEndTasks& programEnd() { return programEnd_; }
    // responses::MailboxShellPort: Get Mail from the report mailbox.
    void getMail(const std::string& carrierAbbr) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void tmrLoadfrmMain_Timer();
    void mnuExit_Click();
    void mnuAbout_Click();
    void mnuCarrierSetup_Click();
    void openMigrationWizard(const std::string& oldFolder);
    void mnuRemoteSupport_Click();
    void mnuSecureFTP_Click();
    void mnuNewFile_Click();
    void mnuLastFile_Click();
    void mnuPreviousFile_Click();
    void mnuPendingClaims_Click();
    void mnuView_Click();
    void mnuPurge_Click();
    void mnuNotePadEx_Click();
    void mnuOptions_Click();
    void mnuReports_Click();
    void mnuERASearchAssistant_Click();
    void mnuEligibility_Click();
    void showEraWindow(const std::string& file);
    void showEraAfterTheNotepad(const std::string& file);
    // The next report waiting for the notepad, once the one before is closed.
    void openNextWaitingReport();
    void mnuAddCarriers_Click();
    void mnuAddCustomCarrier_Click();
    void mnuQMail_Click();
    void mnuTovrel_Click();

private:
    void buildMenus();
    void openTerminal(const std::string& carrierAbbr, bool mailOnly);
    void refreshMenus();
    void closeSplash();
    // The pending search of the kind, then the message, the run or the pick list.
    void searchAndRun(bool newFiles);
    void openAP7GetClaims();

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
    std::unique_ptr<PipelineWiring> pipeline_;
    std::unique_ptr<dlg::FileChooser> fileChooser_;                // the report list's dialogs
    std::unique_ptr<responses::ReportHandOvers> reportHandOvers_;  // where it opens reports
    std::unique_ptr<notepad::ResponseTranslators> translators_;    // the notepad's F7, F8 and on-open kinds
    std::unique_ptr<dlg::HelpPort> help_;                          // the program's help window
    std::unique_ptr<QObject> helpKey_;                             // F1 in every window with a help topic
    common::ProgramEndTasks programEnd_;
    QPointer<QWidget> mailbox_;                                    // the report mailbox, while open
    QPointer<QWidget> reportNotepad_;                              // the notepad showing a handed-over report
    struct WaitingReport {
        std::string file;
        bool era = false;  // a remittance, for the ERA window
    };
    std::deque<WaitingReport> waitingReports_;                     // reports that open when it closes
    std::string handedFile_;                                       // the report last handed to it
    QPointer<QWidget> tovrel_;                                     // the Tovrel window while it is open
};

}  // namespace qm::shell
