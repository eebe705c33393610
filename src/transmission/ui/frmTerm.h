// The dial-up terminal window: menu bar, toolbar, the terminal screen and a
// five-panel status bar, over the terminal logic (transmission::Terminal)
// and the serial line. Shown modally.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>
#include <map>
#include <memory>

#include "platform/dialogs/file_chooser.h"
#include "platform/serial/comm.h"
#include "platform/serial/screen.h"
#include "transmission/terminal/terminal.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;

namespace qm::ui {
class TerminalView;
}

namespace qm::transmission::ui {

struct TerminalServices {
    common::SharedValues& shared;
    reg::Store& store;
    dlg::Prompter& prompter;
    dlg::FileChooser& files;
    ev::Driver& driver;
    Scripting& scripting;
};

// Shows the terminal modally for `carrierAbbr` ("" lets the user choose).
// With `mailOnly` the session only fetches mail (MailOnlySession is set for
// the life of the window and cleared afterwards).
void showTerminal(TerminalServices& services, QWidget* parent, const std::string& carrierAbbr,
                  bool mailOnly = false);

class frmTerm : public QDialog, public TerminalHost {
    Q_OBJECT
public:
    explicit frmTerm(TerminalServices& services, QWidget* parent = nullptr);
    ~frmTerm() override;

    Terminal& terminal() { return *terminal_; }
    serial::CommControl& comm() { return *comm_; }
    serial::Screen& screen() { return screen_; }

    // TerminalHost
    void refresh() override;
    void closeWindow() override;
    std::optional<std::string> chooseCarrier() override;
    bool chooseSendFile() override;
    bool chooseReceiveFile() override;
    void layOut() override;
    void showCarrierSetup() override;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* item(QMenu* menu, const char* name, const char* caption, std::function<void()> run,
                  const QKeySequence& shortcut = {});
    QAction* button(const char* key, const char* tooltip, int picture);

    TerminalServices& services_;
    serial::Screen screen_;
    std::unique_ptr<serial::CommControl> comm_;
    std::unique_ptr<Terminal> terminal_;
    QMenuBar* menuBar_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    qm::ui::TerminalView* view_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* lblCarName_ = nullptr;
    QMenu* loginMenu_ = nullptr;
    QMenu* transferMenu_ = nullptr;
    QLabel* panels_[5] = {};
    QLabel* progress_ = nullptr;
    std::map<std::string, QAction*> actions_;
    bool loaded_ = false;
    bool closing_ = false;
};

}  // namespace qm::transmission::ui
