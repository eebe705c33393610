/*
 * Puts a window around a Terminal and a serial line. Menu and toolbar actions call the Terminal,
 * and refresh() then copies its control states, panel texts and captions into the widgets. Typed
 * bytes go from the view to comm_; received bytes go through comm_->onReceived into screen_, after
 * which the view is refreshed. The Terminal reaches back through TerminalHost for the choosers,
 * the carrier set-up and closing. The first show event runs load(), and each attempt to close asks
 * unload(), which can refuse.
 */
#include "transmission/ui/frmTerm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "carriers/ui/frmCarrierOptions1.h"
#include "carriers/ui/rule_table_windows.h"
#include "common/default_places.h"
#include "common/registry_routines.h"
#include "platform/fs/fs.h"
#include "platform/serial/ports.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/screen_room.h"
#include "platform/ui/terminal_view.h"
#include "transmission/terminal/choosers.h"
#include "transmission/ui/frmReceiveFile.h"
#include "transmission/ui/frmSelectCarrier4Term.h"
#include "transmission/ui/frmSelectFileToSend.h"

namespace qm::transmission::ui {

using qm::ui::fromCp1252;

// The carrier and the mode travel through the shared values, so they are set before the window is
// built. The inner block destroys the window, and its Terminal with it, before MailOnlySession is
// cleared, so the teardown still sees the mode of the session.
void showTerminal(TerminalServices& services, QWidget* parent, const std::string& carrierAbbr, bool mailOnly) {
    services.shared.TermCarrierAbbr = carrierAbbr;
    services.shared.MailOnlySession = mailOnly;
    {
        frmTerm window(services, parent);
        window.exec();
    }
    services.shared.MailOnlySession = false;
}

namespace {

// The widest the port panel grows, in pixels.
constexpr int kPortPanelWidth = 160;

// A number missing from the table, such as 7, falls back to SP_CustomBase instead of failing.
QIcon picture(int number) {
    static const std::map<int, QStyle::StandardPixmap> kPictures = {
        {1, QStyle::SP_DirOpenIcon},         {2, QStyle::SP_DialogYesButton},
        {3, QStyle::SP_DialogCancelButton},  {4, QStyle::SP_ArrowUp},
        {5, QStyle::SP_ArrowDown},           {9, QStyle::SP_FileDialogStart},
        {10, QStyle::SP_TitleBarMaxButton},  {11, QStyle::SP_BrowserReload},
        {12, QStyle::SP_DialogSaveButton},   {13, QStyle::SP_FileDialogInfoView},
        {14, QStyle::SP_FileDialogDetailedView}};
    auto it = kPictures.find(number);
    return QApplication::style()->standardIcon(it == kPictures.end() ? QStyle::SP_CustomBase : it->second);
}

}  // namespace

// The order of construction matters: comm_ must exist before the Terminal, which is handed a
// reference to it and this window as its host, and the widgets must exist before the closing
// refresh(), which touches nearly all of them.
frmTerm::frmTerm(TerminalServices& services, QWidget* parent)
    : QDialog(parent), services_(services), comm_(std::make_unique<serial::CommControl>(services.driver)) {
    setObjectName("frmTerm");
    setWindowTitle("Terminal");
    // Must be set before removeStaleStaging() is called, which has to know the folder to clear.
    comm_->stagingFolder = fs::EndingSlash(services.shared.DataFolder) + ".receiving";
    comm_->removeStaleStaging();  // what receives of an ended run left behind
    terminal_ = std::make_unique<Terminal>(services.shared, services.store, *comm_, services.prompter, *this,
                                           services.scripting, services.driver);
    // The menu handlers below capture the Terminal object itself, not the pointer that owns it.
    // They hold because terminal_ is created once and let go only in the destructor.
    auto& t = *terminal_;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar_ = new QMenuBar(this);
    layout->setMenuBar(menuBar_);

    QMenu* file = menuBar_->addMenu("&File");
    file->setObjectName("mnuFile");
    // The name given to each item is also its key in actions_. refresh() matches the Terminal's
    // control names against these keys, so an item renamed only here no longer follows its
    // enabled, visible and checked state.
    item(file, "mnuSelectCarrier", "&Select Carrier", [&t] { t.selectCarrier(); });
    item(file, "mnuProperties", "Transmission &Options", [&t] { t.properties(); });
    item(file, "mnuExit", "E&xit Terminal", [&t] { t.exitTerminal(); }, QKeySequence("Ctrl+X"));
    QMenu* call = menuBar_->addMenu("&Call");
    call->setObjectName("mnuCall");
    item(call, "mnuConnectSendReceive", "Connect, &Send Claims and Receive Mail",
         [&t] { t.dial(Terminal::Dial::SendReceive); }, QKeySequence(Qt::Key_F4));
    item(call, "mnuConnectAutoSend", "Connect and &Auto-Send", [&t] { t.dial(Terminal::Dial::Send); });
    item(call, "mnuConnectReceive", "Connect and Download Mail &Only", [&t] { t.dial(Terminal::Dial::Receive); });
    item(call, "mnuGetERA", "Connect and get &ERA files", [&t] { t.dial(Terminal::Dial::Era); });
    item(call, "mnuConnect", "Manually &Connect to Carrier", [&t] { t.dial(Terminal::Dial::Manual); },
         QKeySequence(Qt::Key_F2));
    item(call, "mnuDisconnect", "&Disconnect from Carrier", [&t] { t.disconnect(); }, QKeySequence("Ctrl+D"));
    QMenu* view = menuBar_->addMenu("&View");
    view->setObjectName("mnuView");
    // A click on a checkable item flips its tick by itself; the refresh() after the handler then
    // sets the tick to what the Terminal holds.
    item(view, "mnuViewStatusBar", "Status &Bar", [&t] { t.viewStatusBar(); })->setCheckable(true);
    item(view, "mnuViewToolBar", "&Toolbar", [&t] { t.viewToolbar(); })->setCheckable(true);
    transferMenu_ = menuBar_->addMenu("&Transfer");
    transferMenu_->setObjectName("mnuTransfer");
    item(transferMenu_, "mnuSendFile", "&Send File", [&t] { t.sendFile(); }, QKeySequence("Ctrl+S"));
    item(transferMenu_, "mnuReceiveFile", "&Receive File", [&t] { t.receiveFile(); }, QKeySequence("Ctrl+R"));
    QMenu* capture = menuBar_->addMenu("Ca&pture");
    capture->setObjectName("mnuCapture");
    item(capture, "mnuStartCapture", "&Begin Capture Mode", [&t] { t.beginCapture(); });
    item(capture, "mnuEndCapture", "&End Capture Mode", [&t] { t.endCapture(); });
    item(capture, "mnuControll", "Auto-&Mode", [] {});
    item(capture, "mnuManual", "&Take Controll", [&t] { t.takeControl(); }, QKeySequence(Qt::Key_F5));
    item(capture, "mnuDownloadOnly", "Download Reports &ONLY", [&t] { t.downloadOnly(); })->setCheckable(true);
    // A disabled menu titled with ten blanks serves as a gap between the working menus and the
    // login caption.
    menuBar_->addMenu(QString(10, QLatin1Char(' ')))->setEnabled(false);
    // This menu gets no entries: its title is the display, and refresh() fills it in.
    loginMenu_ = menuBar_->addMenu(QString());
    loginMenu_->setObjectName("mnuBBSIDandPass");

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName("Toolbar");
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The key is handed to toolbarButtonClick() and also names the button in actions_, so it has
    // to match the Terminal's spelling in both uses.
    button("Select", "Select Carrier", 1);
    button("SendReceive", "Send Claims and Receive Mail", 11);
    button("ConnectAndSend", "Connect and Send Claim File(s)", 9);
    button("ConnectAndReceive", "Connect and Get Mail", 12);
    button("GetERA", "Receive ERA files", 14);
    button("Connect", "Manually Connect to Carrier", 2);
    button("Disconnect", "Disconnect from Carrier", 3);
    button("Transfer", "Transfer file", 4);
    button("Receive", "Manually Download File", 5);
    button("Properties", "Go to the Transmission Setup for this Carrier", 13);
    button("Size", "Make Toolbar Larger", 10);
    lblCarName_ = new QLabel(toolbar_);
    lblCarName_->setObjectName("lblCarName");
    toolbar_->addSeparator();
    toolbar_->addWidget(lblCarName_);
    layout->addWidget(toolbar_);

    view_ = new qm::ui::TerminalView(screen_, this);
    view_->setObjectName("comm");
    layout->addWidget(view_, 1);
    view_->onKey = [&t](int code) { t.keyDown(code); };
    // Off line, Esc in the terminal area has no line to go down: it closes
    // the window as in any other dialog (the closing asks what it must).
    view_->escapeGoesToLine = [this] { return comm_->Online(); };
    view_->onTyped = [this](const std::string& bytes) { comm_->SendText(bytes); };
    // The screen can produce bytes of its own in answer to what it is fed; they go down the same
    // line as typed text.
    screen_.onReply = [this](std::string_view bytes) { comm_->SendText(bytes); };
    // The screen takes the bytes before the view is refreshed, so that the view shows the new
    // state. The handler uses members of this window, which is why the destructor detaches it.
    comm_->onReceived = [this](std::string_view bytes) {
        screen_.feed(bytes);
        view_->refresh();
    };

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("StatusBar");
    statusBar_->setSizeGripEnabled(false);
    static const char* const kPanels[] = {"CommStatus", "Port", "Message", "Emulation", "Time"};
    // The order of the panels is fixed by their use: refresh() copies the Terminal's panels 0 to 3
    // into the first four, and the clock writes to panel 4. Only panel 2, the message, gets a
    // stretch of 1 and so takes the spare width.
    for (int i = 0; i < 5; ++i) {
        panels_[i] = new QLabel(statusBar_);
        panels_[i]->setObjectName(kPanels[i]);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        statusBar_->addPermanentWidget(panels_[i], i == 2 ? 1 : 0);
    }
    // A long status text does not widen the window past the screen: the
    // message panel takes the room left and shows the rest in its tool tip.
    panels_[2]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panels_[2]->setMinimumWidth(1);
    // The running transfer's progress, beside the message panel.
    progress_ = new QLabel(statusBar_);
    progress_->setObjectName("TransferProgress");
    progress_->setFrameShape(QFrame::Panel);
    progress_->setFrameShadow(QFrame::Sunken);
    progress_->setVisible(false);
    // Index 3 counts from zero over CommStatus, Port and Message, so the progress lands between
    // Message and Emulation. It is kept out of panels_, whose indexes therefore do not shift.
    statusBar_->insertPermanentWidget(3, progress_);
    layout->addWidget(statusBar_);
    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this,
            [this] { panels_[4]->setText(QTime::currentTime().toString("h:mm AP")); });
    clock->start(1000);
    // The first tick comes only after 1000 ms, so the time is set once by hand.
    panels_[4]->setText(QTime::currentTime().toString("h:mm AP"));
    resize(760, 520);
    // Shows the Terminal's state as constructed; load() follows with the first show event.
    refresh();
}

// The receive handler goes first, so no late bytes reach the screen or the view during teardown.
// The Terminal is then released while comm_, which it refers to, and this window, its host, are
// still whole; calls it makes to the host while ending still arrive here.
frmTerm::~frmTerm() {
    comm_->onReceived = nullptr;
    terminal_.reset();
}

// Ties a menu entry to `run` and lets refresh() follow each time it is triggered, so the widgets
// show whatever the handler changed in the Terminal.
QAction* frmTerm::item(QMenu* menu, const char* name, const char* caption, std::function<void()> run,
                       const QKeySequence& shortcut) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
        run();
        refresh();
    });
    actions_[name] = action;
    return action;
}

QAction* frmTerm::button(const char* key, const char* tooltip, int picture) {
    // The parameter `picture` hides the function of the same name, hence the full qualification.
    QAction* action = toolbar_->addAction(qm::transmission::ui::picture(picture), QString());
    action->setObjectName(key);
    action->setToolTip(tooltip);
    std::string k = key;
    connect(action, &QAction::triggered, this, [this, k] {
        terminal_->toolbarButtonClick(k);
        refresh();
    });
    actions_[key] = action;
    return action;
}

void frmTerm::refresh() {
    // A handler can still be on its way back to refresh() when the window has closed. The Terminal
    // is unloaded by then, so the widgets are left as they are.
    if (closing_) return;
    auto& t = *terminal_;
    for (auto& [name, state] : t.controls) {
        auto it = actions_.find(name);
        // The Terminal may hold names that have no action here. "mnuTransfer" is one without an
        // action, being a whole menu, and is handled after the loop.
        if (it == actions_.end()) continue;
        it->second->setEnabled(state.enabled);
        it->second->setVisible(state.visible);
        // setChecked() fires toggled but not triggered, so the item's handler does not run again
        // from here.
        if (it->second->isCheckable()) it->second->setChecked(state.checked);
    }
    transferMenu_->setEnabled(t.controls["mnuTransfer"].enabled);
    for (int i = 0; i < 4; ++i) panels_[i]->setText(fromCp1252(t.panels[static_cast<std::size_t>(i)]));
    // A long port path (a device's long name, a folder) leaves the message
    // panel its room: it is shortened in its middle and whole in its tool tip.
    const QString port = panels_[1]->text();
    panels_[1]->setToolTip(port);
    // The loop above puts the whole port name back on each refresh, so the shortening starts from
    // the full text and does not pile up.
    panels_[1]->setText(panels_[1]->fontMetrics().elidedText(port, Qt::ElideMiddle, kPortPanelWidth));
    panels_[2]->setToolTip(panels_[2]->text());
    progress_->setText(fromCp1252(t.transferProgress));
    progress_->setVisible(!t.transferProgress.empty());
    setWindowTitle(fromCp1252(t.caption));
    lblCarName_->setText(fromCp1252(t.carrierLabel));
    // The login shown as it stands: an "&" in it is no access key.
    loginMenu_->setTitle(fromCp1252(t.loginCaption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // Relies on the constructor having made the "Size" button: for a missing key operator[] would
    // insert a null pointer, which is then used.
    actions_["Size"]->setToolTip(fromCp1252(t.sizeTooltip));
    // A change of emulation in the comm control reaches the screen here; the comparison keeps
    // setEmulation() from being called on each refresh.
    if (screen_.emulation() != comm_->Emulation) screen_.setEmulation(comm_->Emulation);
}

void frmTerm::showCarrierSetup() {
    qm::ui::HelpViewer help(qm::ui::HelpViewer::programHelpFolder(), services_.prompter, this);
    carriers::ui::CarrierSetupServices setup{services_.shared, services_.store, services_.prompter,
                                             services_.files, help, serial::listSerialPorts(),
                                             common::defaultPlacesRoot(), {}};
    carriers::ui::frmCarrierOptions1* setupWindow = nullptr;
    // The table windows want the set-up window, but `setup`, which holds them, must be complete
    // before that window is built. The lambda therefore looks up setupWindow only when called: it
    // gives null until the assignment below and the live window during exec(). It refers to
    // locals, so it must not be called after this method returns.
    carriers::ui::addRuleTableWindows(setup.windows, services_.shared, services_.prompter, services_.files, help,
                                      [&setupWindow] { return setupWindow; });
    carriers::ui::frmCarrierOptions1 window(std::move(setup), this);
    setupWindow = &window;
    window.exec();
}

void frmTerm::layOut() {
    auto& t = *terminal_;
    toolbar_->setVisible(t.toolbarShown);
    statusBar_->setVisible(t.statusBarShown);
    // The size is read off the tool tip: "Make Toolbar Smaller" means the bar is large now, so 32
    // pixels, and any other text gives 16. A change to that wording in the Terminal has to be made
    // here too.
    int side = t.sizeTooltip == "Make Toolbar Smaller" ? 32 : 16;
    toolbar_->setIconSize(QSize(side, side));
    refresh();
}

void frmTerm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events come again whenever the window is shown anew, but load() must run once. The flag
    // is set before the call, so a show event arriving during load() does not start it a second
    // time.
    if (loaded_) return;
    loaded_ = true;
    terminal_->load();
    // Within the screen, whatever the set-up made of it (1024x768 too).
    qm::ui::keepOnScreen(this, false);
    view_->setFocus();
}

// The zero timer leaves the closing to the event loop, so a Terminal method that calls this can
// return before unload() runs. With `this` as context the call is dropped if the window is gone by
// then.
void frmTerm::closeWindow() { QTimer::singleShot(0, this, [this] { close(); }); }

// Esc arrives here. QDialog::reject() would end the dialog without asking unload(), so the way
// leads through close() and closeEvent().
void frmTerm::reject() { close(); }

// When unload() refuses, the event is ignored and the window stays open with its Terminal still in
// use.
void frmTerm::closeEvent(QCloseEvent* event) {
    if (!terminal_->unload()) {
        event->ignore();
        return;
    }
    closing_ = true;
    event->accept();
    // Ends the exec() loop directly. QDialog::closeEvent() is not called, since it would call
    // reject(), which here leads back to close(). The result is Rejected however the window was
    // closed.
    QDialog::done(QDialog::Rejected);
}

// nullopt stands for Cancel, which keeps it apart from an abbreviation that is itself empty. The
// string is copied into the result before the chooser is destroyed.
std::optional<std::string> frmTerm::chooseCarrier() {
    frmSelectCarrier4Term chooser(services_.shared.DataFolder, services_.prompter, this);
    if (chooser.exec() != QDialog::Accepted) return std::nullopt;
    return chooser.chosen();
}

// On true the chooser has already stored the path in gloTermSendFile and the protocol in the comm
// control; the return value only tells OK from Cancel.
bool frmTerm::chooseSendFile() {
    frmSelectFileToSend chooser(services_.shared, *terminal_, services_.prompter, services_.files, this);
    return chooser.exec() == QDialog::Accepted;
}

bool frmTerm::chooseReceiveFile() {
    frmReceiveFile chooser(services_.shared, *terminal_, services_.prompter, services_.files, this);
    return chooser.exec() == QDialog::Accepted;
}

}  // namespace qm::transmission::ui
