// The shared values come before any Qt header: a member of theirs is named
// like one of Qt's keyword macros.
#include "common/shared_values.h"
#include "shell/startup.h"

#include "shell/ui/frm_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <functional>

#include "batch/pick_lists.h"
#include "carriers/ui/frmAddCustomCarrier.h"
#include "carriers/ui/frmAddorRemoveCarriers.h"
#include "carriers/ui/frmCarrierOptions1.h"
#include "setup/ui/frmNewInstall.h"
#include "setup/ui/frmMigrationWizard.h"
#include "setup/ui/setup_windows.h"
#include "carriers/ui/rule_table_windows.h"
#include "common/default_places.h"
#include "platform/serial/ports.h"
#include "platform/ui/screen_room.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/menu_letters.h"
#include "platform/ui/qt_file_chooser.h"
#include "platform/ui/qt_event_driver.h"
#include "transmission/dialogues/payer_scripting.h"
#include "transmission/ui/frmTerm.h"
#include "transmission/ui/frmWebFloat.h"
#include "batch/ui/frmCheckingProgress.h"
#include "batch/ui/frmLastFile.h"
#include "altapoint/ap7/ui/frmAP7GenClaims.h"
#include "altapoint/ap7/ui/ap7_preview.h"
#include "altapoint/ap7/ui/frmAP7GetClaims.h"
#include "altapoint/ap7/ui/frmAP7ServerInfo.h"
#include "batch/ui/frmNewFile.h"
#include "batch/ui/frmPreviousFile.h"
#include "batch/ui/frmStatus.h"
#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "history/ui/frmHx.h"
#include "notepad/response_translators.h"
#include "notepad/ui/frmNotepadEx.h"
#include "intake/pending_search.h"
#include "options/server_info.h"
#include "options/ui/frm_file_association_ask.h"
#include "options/ui/frm_options.h"
#include "platform/desktop/desktop_associations.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/pick_child_window.h"
#include "platform/ui/qt_file_chooser.h"
#include "platform/ui/twips.h"
#include "eligibility/ui/code_lookup_window.h"
#include "eligibility/ui/frmEligibilityWizard.h"
#include "fixedfile/ui/frmGetTovrel.h"
#include "responses/ui/frmERADetected.h"
#include "responses/ui/frmERASearchAssistant.h"
#include "responses/ui/frmQMail.h"
#include "responses/ui/frmReports.h"
#include "responses/ui/report_hand_overs.h"
#include "shell/menu_commands.h"
#include "shell/outbox_status.h"
#include "shell/ui/frm_about.h"
#include "shell/ui/frm_reminder.h"
#include "shell/ui/frm_remote_support.h"
#include "shell/ui/frm_splash.h"
#include "shell/ui/pipeline_wiring.h"
#include "altapoint/ui/frmAPGetClaims.h"
#include "altapoint/ui/frmAPPreviewClaims.h"
#include "shell/ui/unsent_files_prompt.h"

namespace qm::shell {

namespace {

// Captions and object names are held as Windows-1252 bytes in narrow strings, so they pass through
// here before Qt sees them. File paths do not: they use QFile's encodeName and decodeName.
QString toQt(std::string_view text) { return ui::fromCp1252(text); }

// The progress window keeps to the bottom of the frame: its top is the
// frame's outer height less its own height less this many twips.
constexpr int kProgressBottomGapTwips = 800;

constexpr const char* kNoPendingTitle = "No Pending Claims Found!";
constexpr const char* kNoPendingText =
    "Pending Claims is a feature which lets you see which claims you may still need to transmit to the carrier. "
    "At this time, you have no claims that meet this criteria.";

}  // namespace

namespace {

// Passes the report list's two kinds of hand-over on to callables given at construction. The
// callables made in showReportList capture the frame, so this object must not be used after the
// frame is gone; the frame owns it.
class MainReportHandOvers : public responses::ReportHandOvers {
public:
    using Open = std::function<void(const std::string&)>;
    MainReportHandOvers(Open era, Open notepad) : era_(std::move(era)), notepad_(std::move(notepad)) {}
    void showEra(const std::string& file) override { era_(file); }
    void openInNotepad(const std::string& file) override { notepad_(file); }

private:
    Open era_, notepad_;
};

}  // namespace

// Sets up the frame without running the start-up, which waits for scheduleStartup. The store,
// shared values and prompter are handed on by reference to the windows opened later, so they must
// outlive the frame.
frmMain::frmMain(reg::Store& store, common::SharedValues& shared, dlg::Prompter& prompter,
                 StartupEnvironment environment, QWidget* parent)
    : QMainWindow(parent), store_(store), shared_(shared), prompter_(prompter), environment_(std::move(environment)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quillmark"));
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdiArea_);
    resize(1024, 720);

    tmrLoadfrmMain_ = new QTimer(this);
    tmrLoadfrmMain_->setObjectName(QStringLiteral("tmrLoadfrmMain"));
    // Fires once, 100 ms after scheduleStartup, so the start-up runs from the event loop and not
    // inside the caller, and its dialogs can have the frame as their parent.
    tmrLoadfrmMain_->setSingleShot(true);
    tmrLoadfrmMain_->setInterval(100);
    connect(tmrLoadfrmMain_, &QTimer::timeout, this, &frmMain::tmrLoadfrmMain_Timer);

    // Needs mdiArea_, so it comes after the area is made. The menu handlers reach the out-box and
    // the batch run through it.
    pipeline_ = std::make_unique<PipelineWiring>(shared_, store_, prompter_, mdiArea_, this, *this);
    buildMenus();

    help_ = std::make_unique<ui::HelpViewer>(ui::HelpViewer::programHelpFolder(), prompter_, this);
    // The key handler is given the viewer by reference, so help_ has to exist first. The help set
    // is chosen by a callable that reads IsAltaPoint when it is called, so a value set later by
    // the start-up still counts.
    helpKey_ = std::make_unique<ui::HelpKey>(
        *help_, [this] { return shared_.IsAltaPoint ? dlg::HelpSet::AltaPoint : dlg::HelpSet::General; });
    ui::routeAltLetters(this, mdiArea_);
}

// The splash window is created without a parent, so Qt does not remove it together with the frame;
// it is closed here.
frmMain::~frmMain() { closeSplash(); }

// Works in a fixed order: the menus, then the commands that are put into them, then the handlers,
// which look the commands up by name, and last the first refresh of what is visible.
void frmMain::buildMenus() {
    for (const MenuDef& def : mainMenus()) {
        QMenu* menu = menuBar()->addMenu(toQt(def.caption));
        menu->setObjectName(toQt(def.objectName));
        // Separators that end up next to each other, or at either end of the menu, because the
        // items around them are hidden are not drawn.
        menu->setSeparatorsCollapsible(true);
        menus_[std::string(def.objectName)] = menu;
    }
    for (const MenuCommand& def : menuCommands()) {
        // at() throws when a command names a menu that is not in mainMenus(), so a new menu must
        // be added to that table before commands can refer to it.
        QMenu* menu = menus_.at(std::string(def.menu));
        if (def.separatorBefore)
            menu->addSeparator();
        auto* action = new QAction(toQt(def.caption), this);
        action->setObjectName(toQt(def.objectName));
        if (!def.shortcut.empty())
            action->setShortcut(QKeySequence(toQt(def.shortcut)));
        menu->addAction(action);
        commands_[std::string(def.objectName)] = action;
        // A command shown by a setting starts hidden and waits for setMenuVisible; the others
        // start as wanted. Whether an item really appears is settled in refreshMenus.
        wanted_[std::string(def.objectName)] = !def.shownBySetting;
    }
    // The names here must match the command table exactly. For an unknown one command() gives
    // null, and Qt then makes no connection and only logs a warning, so the item would do nothing.
    connect(command("mnuExit"), &QAction::triggered, this, &frmMain::mnuExit_Click);
    connect(command("mnuAbout"), &QAction::triggered, this, &frmMain::mnuAbout_Click);
    connect(command("mnuCarrierSetup"), &QAction::triggered, this, &frmMain::mnuCarrierSetup_Click);
    connect(command("mnuRemoteSupport"), &QAction::triggered, this, &frmMain::mnuRemoteSupport_Click);
    connect(command("mnuRcvIds"), &QAction::triggered, this, [this] {
        common::ErrorGuard guard(prompter_, "mnuRcvIds_Click");
        guard.step(10, [&] { carriers::ui::showReceiverIds(shared_, store_, prompter_, this); });
    });
    connect(command("mnuSecureFTP"), &QAction::triggered, this, &frmMain::mnuSecureFTP_Click);
    connect(command("mnuNewFile"), &QAction::triggered, this, &frmMain::mnuNewFile_Click);
    connect(command("mnuLastFile"), &QAction::triggered, this, &frmMain::mnuLastFile_Click);
    connect(command("mnuPreviousFile"), &QAction::triggered, this, &frmMain::mnuPreviousFile_Click);
    connect(command("mnuPendingClaims"), &QAction::triggered, this, &frmMain::mnuPendingClaims_Click);
    connect(command("mnuView"), &QAction::triggered, this, &frmMain::mnuView_Click);
    connect(command("mnuPurge"), &QAction::triggered, this, &frmMain::mnuPurge_Click);
    connect(command("mnuNotePadEx"), &QAction::triggered, this, &frmMain::mnuNotePadEx_Click);
    connect(command("mnuOptions"), &QAction::triggered, this, &frmMain::mnuOptions_Click);
    connect(command("mnuReports"), &QAction::triggered, this, &frmMain::mnuReports_Click);
    connect(command("mnuERASearchAssistant"), &QAction::triggered, this, &frmMain::mnuERASearchAssistant_Click);
    connect(command("mnuAddCarriers"), &QAction::triggered, this, &frmMain::mnuAddCarriers_Click);
    connect(command("mnuAddCustomCarrier"), &QAction::triggered, this, &frmMain::mnuAddCustomCarrier_Click);
    connect(command("mnuQMail"), &QAction::triggered, this, &frmMain::mnuQMail_Click);
    connect(command("mnuEligibility"), &QAction::triggered, this, &frmMain::mnuEligibility_Click);
    connect(command("mnuTovrel"), &QAction::triggered, this, &frmMain::mnuTovrel_Click);
    refreshMenus();
}

// An item shows when its window is part of the program and nothing hides it;
// a menu with no item showing is hidden itself.
void frmMain::refreshMenus() {
    // Both conditions must hold: the command is available in this program and it is wanted. A
    // setting can therefore hide an available item but cannot bring up an unavailable one.
    for (auto& [name, action] : commands_)
        action->setVisible(commandAvailable(name) && wanted_[name]);
    for (auto& [name, menu] : menus_) {
        bool any = false;
        // An action's visible flag does not depend on its menu being shown, so a menu hidden
        // earlier comes back as soon as one of its items is made visible. Separators do not count,
        // or a menu holding nothing else would stay.
        for (QAction* action : menu->actions())
            any = any || (!action->isSeparator() && action->isVisible());
        menu->menuAction()->setVisible(any);
    }
}

// Gives null for an unknown name, which callers that take names from outside have to test.
QAction* frmMain::command(const std::string& objectName) const {
    auto it = commands_.find(objectName);
    return it == commands_.end() ? nullptr : it->second;
}

void frmMain::scheduleStartup() { tmrLoadfrmMain_->start(); }

// Runs the start-up and keeps how it ended. startupEnd_ is empty until the first run has returned,
// and once it is filled a further call of scheduleStartup has no effect.
void frmMain::tmrLoadfrmMain_Timer() {
    tmrLoadfrmMain_->stop();
    if (startupEnd_)
        return;  // once per start of the program
    // The frame passes itself as the window port: the start-up calls back into the methods further
    // down for captions, menus, prompts and windows. The object is local, so nothing may keep a
    // reference to it after run() returns.
    Startup startup(store_, shared_, prompter_, *this, environment_);
    startupEnd_ = startup.run();
}

// The scale sizes measure the inside of the window area, while widthTwips and heightTwips measure
// the whole frame with its title bar and borders. At 96 dots per inch a pixel is 15 twips, so an
// area 1000 pixels wide gives 15000.
int frmMain::scaleWidth() const { return ui::toTwips(mdiArea_->viewport()->width()); }
int frmMain::scaleHeight() const { return ui::toTwips(mdiArea_->viewport()->height()); }
int frmMain::widthTwips() const { return ui::toTwips(frameGeometry().width()); }
int frmMain::heightTwips() const { return ui::toTwips(frameGeometry().height()); }

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    ui::keepOnScreen(this, false);
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Only the progress window is moved; the other child windows stay where the user put them. It
    // is recognised by the object name of the widget inside, which must therefore stay
    // "frmCheckingProgress". A subwindow may also have no inner widget, hence the null test.
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        QWidget* inner = sub->widget();
        if (inner == nullptr || inner->objectName() != QLatin1String("frmCheckingProgress") || !sub->isVisible())
            continue;
        // Worked in twips and turned into pixels at the end. With 15 twips to the pixel, a frame
        // 800 pixels high (12000) and a progress window of 160 (2400) give 12000 - 2400 - 800 =
        // 8800 twips, about 587 pixels from the top. The horizontal place is kept.
        const int top = heightTwips() - ui::toTwips(sub->height()) - kProgressBottomGapTwips;
        sub->move(sub->x(), ui::toPixels(top));
    }
}

// ---- the start-up's window port ------------------------------------------

void frmMain::setCaption(const std::string& caption) { setWindowTitle(toQt(caption)); }

// Records the wish and refreshes all menus, since one item can make its whole menu appear or
// vanish. Unknown names are turned away first, because writing to wanted_ would otherwise add an
// entry that belongs to no command.
void frmMain::setMenuVisible(const std::string& objectName, bool visible) {
    if (!commands_.count(objectName))
        return;
    wanted_[objectName] = visible;
    refreshMenus();
}

void frmMain::setMenuCaption(const std::string& objectName, const std::string& caption) {
    // A name without a command is passed over silently, as in setMenuVisible.
    if (QAction* action = command(objectName))
        action->setText(toQt(caption));
}

void frmMain::showSplash() {
    // A splash still open from an earlier call is closed before its pointer is overwritten, so two
    // are never left on the screen.
    closeSplash();
    splash_ = new frmSplash;
    splash_->show();
}

// Does nothing when no splash is open, so each method that is about to show a window or ask a
// question can call it first without checking.
void frmMain::closeSplash() {
    if (splash_)
        splash_->close();
}

std::optional<std::string> frmMain::askDataFolder() {
    closeSplash();
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Choose the Quillmark Data Folder"),
                                                             QDir::homePath());
    // Cancelling the dialog gives an empty name; it is passed on as no value, so the caller can
    // tell a refusal from a chosen folder.
    if (folder.isEmpty())
        return std::nullopt;
    // Converted to the bytes the file system uses, the form in which folder names are kept in
    // narrow strings here. mnuAbout_Click turns them back with decodeName.
    return QFile::encodeName(folder).toStdString();
}

void frmMain::runSetupWizard() {
    closeSplash();
    ui::QtFileChooser files(this);
    // The services refer to the local file chooser and to members of the frame. That holds because
    // exec() below returns only when the wizard is closed, while the chooser still exists.
    setup::ui::NewInstallServices services{shared_, store_, prompter_, files, *help_, {}, {}, {}, {}, {}};
    // The callbacks have to be filled in before the services are moved into the wizard; after the
    // move, changes to this local would not reach it.
    services.openCarrierSetup = [this] { mnuCarrierSetup_Click(); };
    services.migrateNow = [this](const std::string& oldFolder) { openMigrationWizard(oldFolder); };
    setup::ui::addAltaPointServices(services, store_, shared_, prompter_, this, environment_.programFile.string());
    setup::ui::frmNewInstall wizard(std::move(services), this);
    wizard.exec();
}

ReminderReply frmMain::showReminder(const Reminder& reminder) {
    closeSplash();
    frmReminder box(reminder, this);
    box.exec();
    // The reply is read while the box still exists, after exec() has returned and the user has
    // answered.
    return box.reply();
}

void frmMain::openWindow(const std::string& windowName) {
    // The others: not part of this program yet.
    if (windowName == "frmStatus")
        pipeline_->outbox().show();
    // Opened by name there is no earlier folder to hand over, so it is passed empty; the setup
    // wizard's migrateNow passes the one it has.
    if (windowName == "frmMigrationWizard")
        openMigrationWizard("");
}

void frmMain::openMigrationWizard(const std::string& oldFolder) {
    (new setup::ui::frmMigrationWizard(store_, prompter_, shared_.DataFolder, environment_.programFile, oldFolder,
                                       this))
        ->show();
}

// True means the user chose to transmit. Where the out-box is not available the answer is false
// without any question, and the splash is left open.
bool frmMain::askTransmitUnsentFiles() {
    // Transmit leads to the out-box; without it there is nothing to offer.
    if (!windowAvailable("frmStatus"))
        return false;
    closeSplash();
    return askTransmitUnsentFilesPrompt(this);
}

void frmMain::showOutBox() {
    closeSplash();
    pipeline_->outbox().show();
    pipeline_->outbox().slideIntoView();
}

void frmMain::startBatchRun() { showProgressWindow(); }
void frmMain::openNotepad() {
    // Made at the first use and then kept by the frame, because the notepad receives only a plain
    // pointer and stays open after this method has returned.
    if (!translators_) translators_ = std::make_unique<notepad::ResponseTranslators>(shared_, prompter_);
    notepad::frmNotepadEx::open(notepad::NotepadServices{shared_, prompter_, nullptr, translators_.get()});
}
void frmMain::runNewFileCommand() { mnuNewFile_Click(); }

// Asks the window area for a run that is going, so no flag has to be kept in step here.
bool frmMain::runInProgress() const { return batch::frmCheckingProgress::runGoing(mdiArea_); }

// Loads the progress window into the area and gives it the work as a callable: the pipeline runs
// when the window calls it and reports through the progress port it receives. This method does not
// ask runInProgress itself; searchAndRun and openAPGetClaims do so before they call it.
void frmMain::showProgressWindow() {
    closeSplash();
    batch::frmCheckingProgress::load(mdiArea_, shared_, [this](batch::ProgressPort& progress) {
        pipeline_->run(progress);
    });
}

// The dial-up terminal for TermCarrierAbbr, modal, on its own event driver.
void frmMain::showTerminal() { openTerminal(shared_.TermCarrierAbbr, false); }

// The dial-up terminal for a carrier, modal; a mail-only session fetches the
// carrier's reports and sends nothing.
void frmMain::openTerminal(const std::string& carrierAbbr, bool mailOnly) {
    closeSplash();
    // One chooser is made on first need and kept, since modeless windows hold a reference to it
    // after the method that opened them has returned.
    if (!fileChooser_) fileChooser_ = std::make_unique<ui::QtFileChooser>(this);
    // The driver and the scripting live only for this call. The terminal is modal, so they are
    // still there for as long as it uses them.
    ui::QtEventDriver driver;
    transmission::dialogues::PayerScripting scripting;
    transmission::ui::TerminalServices services{shared_, store_, prompter_, *fileChooser_, driver, scripting};
    transmission::ui::showTerminal(services, this, carrierAbbr, mailOnly);
}

// The web upload window for TermCarrierAbbr, modal.
void frmMain::showWebUpload() {
    closeSplash();
    transmission::ui::frmWebFloat window(shared_, prompter_, this);
    window.exec();
}

// The report list, modeless: the one loaded comes to the front.
void frmMain::showReportList() {
    closeSplash();
    if (ui::activateLoaded<responses::frmReports>(mdiArea_)) return;
    if (!fileChooser_) fileChooser_ = std::make_unique<ui::QtFileChooser>(this);
    // A remittance opens in the ERA window; any other report in the
    // program's notepad, which offers the plain-text translation of an
    // acknowledgment or a claim status.
    if (!reportHandOvers_)
        reportHandOvers_ = std::make_unique<MainReportHandOvers>(
            [this](const std::string& file) { showEraAfterTheNotepad(file); },
            [this](const std::string& file) { openInNotepad(file); });
    // The list is modeless and keeps using the hand-over object after this method has returned,
    // which is why that object is a member and not a local.
    ui::showChildWindow(mdiArea_, new responses::frmReports(shared_, store_, prompter_, *fileChooser_,
                                                            *reportHandOvers_));
}

void frmMain::mnuReports_Click() { showReportList(); }

// A remittance viewed together with reports for the notepad opens in its
// turn, after those handed over before it, so that its window and their
// questions never stand open at once.
void frmMain::showEraAfterTheNotepad(const std::string& file) {
    // A remittance waits in two cases: the report notepad has not yet decided its opening, or
    // others already wait behind it. If acknowledgment A, remittance E and report B are handed
    // over together, A opens, E and B are queued; closing A opens E, and closing E opens B. In all
    // other cases the remittance opens at once.
    QPointer<notepad::frmNotepadEx> open = notepad::frmNotepadEx::loaded();
    if ((open && open == reportNotepad_ && !open->openingDecided()) || (reportNotepad_ && !waitingReports_.empty())) {
        // The flag marks a remittance, so that openNextWaitingReport picks the ERA window for it;
        // openInNotepad queues its files with false.
        waitingReports_.push_back({file, true});
        // The count is shown only by the notepad that took the first report, so another one that
        // happens to be loaded is left alone.
        if (open && open == reportNotepad_) open->setWaitingReports(static_cast<int>(waitingReports_.size()));
        return;
    }
    showEraWindow(file);
}

void frmMain::showEraWindow(const std::string& file) {
    if (!fileChooser_) fileChooser_ = std::make_unique<ui::QtFileChooser>(this);
    responses::showEraWindow(this, shared_, store_, prompter_, *fileChooser_, file);
}

// The ERA search assistant, modeless: the one loaded comes to the front.
void frmMain::mnuERASearchAssistant_Click() {
    closeSplash();
    // Only one assistant is kept loaded. Its results open in the ERA window directly and do not
    // join the reports waiting for the notepad.
    if (ui::activateLoaded<responses::frmERASearchAssistant>(mdiArea_)) return;
    ui::showChildWindow(mdiArea_, new responses::frmERASearchAssistant(
                                      shared_, [this](const std::string& file) { showEraWindow(file); }));
}
// A report for the notepad. Each one stays readable until the user moves
// on: the reports handed over together (several viewed at once) wait while
// the notepad shows the first, and open one after the other as the user
// closes the notepad (its status line says how many wait). A report handed
// over later, or to a notepad open on the user's own file, is shown in it
// after its save question.
void frmMain::openInNotepad(const std::string& file) {
    // Three ways lead on from here: queue the file while the report notepad is still deciding its
    // opening, show it in a notepad already loaded, or open a new notepad for it.
    QPointer<notepad::frmNotepadEx> open = notepad::frmNotepadEx::loaded();
    if (open && open == reportNotepad_ && !open->openingDecided()) {
        waitingReports_.push_back({file, false});
        open->setWaitingReports(static_cast<int>(waitingReports_.size()));
        // The notepad's file stays the one it shows (Save and the
        // translations write under that name).
        shared_.NotepadFile = handedFile_;
        return;
    }
    if (open) {
        // When the loaded notepad does not take the file, everything stays as it was: handedFile_
        // still names the earlier report, and this one is not queued.
        if (!open->showFile(file)) return;
    } else {
        // Must be set before the notepad opens: openNotepad passes no file name, only the shared
        // values that carry it.
        shared_.NotepadFile = file;
        openNotepad();
        open = notepad::frmNotepadEx::loaded();
    }
    // If no notepad is loaded after all, nothing is recorded, so later reports do not queue behind
    // a window that is not there.
    if (!open) return;
    handedFile_ = file;
    // This notepad is already being followed. Connecting a second time would start two waiting
    // reports when it closes.
    if (open == reportNotepad_) return;
    reportNotepad_ = open;
    // Reports may already be waiting when a notepad opens, because this method also serves the
    // queue. With B and C waiting, B is taken out first and its notepad then shows 1.
    open->setWaitingReports(static_cast<int>(waitingReports_.size()));
    // The signal comes while the old window is still being destroyed. The zero timer puts the next
    // opening off until control is back in the event loop, and with the frame as its context it is
    // dropped if the frame goes first.
    connect(open, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, [this] { openNextWaitingReport(); });
    });
}

void frmMain::openNextWaitingReport() {
    // Stops when the program is closing, when nothing waits, or when a report notepad is open
    // again; in the last case that notepad's own closing carries the queue on.
    if (QCoreApplication::closingDown() || waitingReports_.empty() || reportNotepad_) return;
    // Copied before the entry is removed, as pop_front destroys the element that front() refers
    // to.
    const WaitingReport next = waitingReports_.front();
    waitingReports_.pop_front();
    if (!next.era) {
        openInNotepad(next.file);
        return;
    }
    showEraWindow(next.file);  // modal: the next report opens once it is closed
    // A remittance has no notepad whose closing would continue the queue, so the next step is
    // started here. If a report notepad was opened meanwhile, its closing does that instead. The
    // timer also keeps a row of remittances from nesting calls.
    if (!reportNotepad_) QTimer::singleShot(0, this, [this] { openNextWaitingReport(); });
}

// The report mailbox, a modeless window of its own (closed with the main
// window): the one open comes to the front.
void frmMain::mnuQMail_Click() {
    closeSplash();
    if (mailbox_) {
        mailbox_->raise();
        mailbox_->activateWindow();
        return;
    }
    if (!fileChooser_) fileChooser_ = std::make_unique<ui::QtFileChooser>(this);
    common::ErrorGuard guard(prompter_, "mnuQMail_Click");
    guard.step(10, [&] {
        auto* window = new responses::frmQMail(shared_, store_, prompter_, *fileChooser_, *this, this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Kept only after the window has been built. If building it throws, mailbox_ is unchanged
        // and the next command tries again.
        mailbox_ = window;
        window->show();
    });
}

// Get Mail from the report mailbox: the terminal in a mail-only session.
void frmMain::getMail(const std::string& carrierAbbr) { openTerminal(carrierAbbr, true); }

std::string frmMain::askFileAssociation(const std::string& extension) {
    closeSplash();
    options::frmFileAssociationAsk ask(extension, shared_.DataFolder, prompter_, this);
    ask.exec();
    return ask.reply();
}

void frmMain::quit() {
    closeSplash();
    close();
    // Queued, so the method that called quit() can finish before the event loop ends. Closing the
    // frame alone would not end the program while another top-level window is still open.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

// ---- menu commands -------------------------------------------------------

void frmMain::mnuExit_Click() { close(); }

void frmMain::mnuOptions_Click() {
    common::ErrorGuard guard(prompter_, "mnuOptions_Click");
    guard.step(10, [&] {
        // The server information and the desktop associations are declared before the window that
        // uses them, so they are destroyed after it. The help and the association targets are set
        // before exec(), which does not return until the window is closed.
        altapoint::ap7::AP7ServerInfo serverInfo(store_, prompter_, this);
        const std::string program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
        desktop::DesktopAssociations desktop(desktop::DesktopPaths::fromEnvironment(), program);
        options::frmOptions window(store_, shared_, prompter_, serverInfo, this);
        window.setHelp(help_.get());
        window.setAssociationTargets(program, &desktop);
        window.exec();
    });
}

void frmMain::mnuAbout_Click() {
    common::ErrorGuard guard(prompter_, "mnuAbout_Click");
    guard.step(10, [&] {
        frmAbout about(QFile::decodeName(QByteArray::fromStdString(shared_.DataFolder)), this);
        about.exec();
    });
}

void frmMain::mnuCarrierSetup_Click() {
    common::ErrorGuard guard(prompter_, "mnuCarrierSetup_Click");
    guard.step(10, [&] {
        ui::QtFileChooser files(this);
        dlg::HelpPort& help = *help_;
        carriers::ui::CarrierSetupServices services{shared_, store_, prompter_, files, help,
                                                    serial::listSerialPorts(), common::defaultPlacesRoot(), {}};
        // Runs the menu command's own handler, so the carrier list opens on top of the setup
        // window, with the same guard as from the menu.
        services.windows.addRemoveCarriers = [this] { mnuAddCarriers_Click(); };
        // The rule table windows need the setup window, yet their services must be complete before
        // it is built. The callable captures this pointer by reference, so it gives null until the
        // address is stored below and the real window from then on.
        carriers::ui::frmCarrierOptions1* setupWindow = nullptr;
        carriers::ui::addRuleTableWindows(services.windows, shared_, prompter_, files, help,
                                          [&setupWindow] { return setupWindow; });
        carriers::ui::frmCarrierOptions1 window(std::move(services), this);
        setupWindow = &window;
        window.exec();
    });
}

void frmMain::mnuAddCarriers_Click() {
    common::ErrorGuard guard(prompter_, "mnuAddCarriers_Click");
    guard.step(10, [&] {
        carriers::ui::frmAddorRemoveCarriers window(shared_, store_, prompter_, common::defaultPlacesRoot(),
                                                    &programEnd_, this);
        window.exec();
    });
}

void frmMain::mnuAddCustomCarrier_Click() {
    common::ErrorGuard guard(prompter_, "mnuAddCustomCarrier_Click");
    guard.step(10, [&] {
        carriers::ui::frmAddCustomCarrier window(shared_, store_, prompter_, *help_, common::defaultPlacesRoot(), this);
        window.exec();
    });
}

void frmMain::mnuRemoteSupport_Click() {
    common::ErrorGuard guard(prompter_, "mnuRemoteSupport_Click");
    guard.step(10, [&] {
        frmRemoteSupport window(shared_.DataFolder, prompter_, this);
        window.exec();
    });
}

void frmMain::mnuSecureFTP_Click() {
    common::ErrorGuard guard(prompter_, "mnuSecureFTP_Click");
    guard.step(10, [&] {
        // Looked up without regard to case, since on a case-sensitive file system the file may be
        // stored with another spelling. A missing file ends the command with a message.
        auto program = fs::findCaseBlind(shared_.DataFolder, "BRSFT.exe");
        if (!program) {
            prompter_.messageBox("The secure FTP program BRSFT.exe is not in the data folder " + shared_.DataFolder + ".",
                                 "Secure FTP", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
            return;
        }
        // The program is not waited for: the main window stays usable, and only a failure to start
        // is reported, not how the program ended.
        const proc::StartResult started = proc::start(program->string(), {}, proc::Wait::No, shared_.DataFolder);
        if (!started.started)
            prompter_.messageBox("The secure FTP program " + program->string() + " could not be started:\r\n" +
                                     started.error,
                                 "Secure FTP", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
    });
}

void frmMain::mnuNewFile_Click() { searchAndRun(true); }
void frmMain::mnuLastFile_Click() { searchAndRun(false); }

// AltaPoint 7: the selection, then the preview, whose Next starts the
// generator and the batch run.
void frmMain::openAP7GetClaims() {
    if (altapoint::frmAPPreviewClaims::raiseOpenPull())
        return;  // one selection or preview at a time
    altapoint::ap7::frmAP7GetClaims::Services services;
    // A function that opens connections is handed over, not an open connection, so nothing is
    // connected here.
    services.open = apdb::openConnection;
    // Called by the selection window later on. The result tells it whether a preview came up. The
    // preview gets a shared generator window and a callable that opens the progress window, so the
    // batch run starts from there without passing through the selection again.
    services.openPreview = [this] {
        return nullptr != altapoint::ap7::openAP7Preview(shared_, store_, prompter_, apdb::openConnection,
                                       std::make_shared<altapoint::ap7::GeneratorWindow>(
                                           shared_, store_, prompter_, pipeline_->outbox(), apdb::openConnection, this),
                                       [this] { showProgressWindow(); }, this);
    };
    (new altapoint::ap7::frmAP7GetClaims(shared_, store_, prompter_, std::move(services), this))->show();
}

// Serves both menu commands. A search fills the list of found files, then afterSearch decides
// between a message, an immediate run of everything and a list to pick from. The AltaPoint branch
// leaves before the search and applies only to new files; the last files are searched in both
// modes.
void frmMain::searchAndRun(bool newFiles) {
    const batch::PickListKind kind = newFiles ? batch::PickListKind::NewFiles : batch::PickListKind::LastFiles;
    common::ErrorGuard guard(prompter_, newFiles ? "mnuNewFile_Click" : "mnuLastFile_Click");
    guard.step(10, [&] {
        // AltaPoint: the claim selection of its version, in place of the search.
        if (newFiles && shared_.IsAltaPoint) {
            // Either source is enough, and the stored setting is read only when the shared value
            // is not "postgres". With an empty APTableType and no stored setting the default
            // "ADS_CDX" is compared, the result is false and the version 5/6 selection opens.
            const bool ap7 = shared_.APTableType == "postgres" ||
                             common::RegistryRoutines::at(store_, common::kApplicationSettings)
                                     .getText("ADSTableType", "ADS_CDX") == "postgres";
            if (ap7)
                openAP7GetClaims();
            else
                openAPGetClaims();
            return;
        }
        // Has to run before afterSearch, which judges what this search has found.
        intake::DAOGetClaimsPendingList(shared_, prompter_, newFiles ? intake::kSearchNew : "LAST");
        switch (batch::afterSearch(kind, shared_, store_)) {
        case batch::FoundFilesAction::NoFiles:
            if (newFiles)
                prompter_.messageBox(batch::NoNewClaimsText(), std::string(batch::kNoNewClaimsTitle),
                                     dlg::Buttons::OKOnly, dlg::Icon::None);
            else
                prompter_.messageBox(std::string(batch::kNoLastFilesText), std::string(batch::kNoLastFilesTitle),
                                     dlg::Buttons::OKOnly, dlg::Icon::None);
            break;
        case batch::FoundFilesAction::RunAll:
            // Tested before the found files are queued, so a refused command leaves the queue of
            // the run that is going untouched.
            if (runInProgress()) {
                prompter_.messageBox(std::string(batch::kRunInProgressText),
                                     std::string(batch::kRunInProgressTitle), dlg::Buttons::OKOnly,
                                     dlg::Icon::Exclamation);
                break;
            }
            batch::queueAllFound(shared_);
            showProgressWindow();
            break;
        case batch::FoundFilesAction::ShowPickList:
            if (newFiles)
                batch::frmNewFile::open(mdiArea_, shared_, prompter_, store_, *this);
            else
                batch::frmLastFile::open(mdiArea_, shared_, prompter_, store_, *this);
            break;
        }
    });
}

// The AltaPoint 5/6 claim selection, modeless; an open one comes to the front.
void frmMain::openAPGetClaims() {
    if (altapoint::frmAPPreviewClaims::raiseOpenPull())
        return;  // one selection or preview at a time
    // The frame keeps no pointer to this window, so an open one is looked for among the
    // application's top-level widgets. It is shown before it is raised, which also covers one that
    // exists but is hidden.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* open = qobject_cast<altapoint::frmAPGetClaims*>(w)) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
    if (!fileChooser_) fileChooser_ = std::make_unique<ui::QtFileChooser>(this);
    auto* window = new altapoint::frmAPGetClaims(shared_, store_, prompter_, *fileChooser_, pipeline_->outbox(),
                                                 [this] {
                                                     // Asked when the selection hands over its claims,
                                                     // not when it opens: the window is modeless, so a
                                                     // run may have been started from the menu in the
                                                     // meantime.
                                                     if (runInProgress()) {
                                                         prompter_.messageBox(std::string(batch::kRunInProgressText),
                                                                              std::string(batch::kRunInProgressTitle),
                                                                              dlg::Buttons::OKOnly,
                                                                              dlg::Icon::Exclamation);
                                                         return;
                                                     }
                                                     showProgressWindow();
                                                 },
                                                 this);
    window->show();
}

void frmMain::mnuPreviousFile_Click() {
    common::ErrorGuard guard(prompter_, "mnuPreviousFile_Click");
    guard.step(10, [&] { batch::frmPreviousFile::open(mdiArea_, shared_, prompter_, *this); });
}

void frmMain::mnuPendingClaims_Click() {
    common::ErrorGuard guard(prompter_, "mnuPendingClaims_Click");
    guard.step(10, [&] {
        db::Database dataDb(shared_.DataFolder);
        // The count from the database decides: with one or more files pending the out-box is shown
        // and slid into view, with none the user gets the explanation instead.
        if (pendingOutBoxFiles(dataDb) > 0) {
            pipeline_->outbox().show();
            pipeline_->outbox().slideIntoView();
        } else {
            prompter_.messageBox(kNoPendingText, kNoPendingTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
        }
    });
}

void frmMain::mnuView_Click() {
    common::ErrorGuard guard(prompter_, "mnuView_Click");
    guard.step(10, [&] {
        // Parts the frame does not supply are passed as null; the help viewer belongs to the frame
        // and so outlasts this call. frmPurgeHx below is given the same set.
        history::frmHx::open(mdiArea_, history::HistoryServices{shared_, store_, prompter_, nullptr, nullptr, nullptr,
                                                                 help_.get()});
    });
}

void frmMain::mnuPurge_Click() {
    common::ErrorGuard guard(prompter_, "mnuPurge_Click");
    guard.step(10, [&] {
        history::frmPurgeHx::open(mdiArea_, history::HistoryServices{shared_, store_, prompter_, nullptr, nullptr, nullptr,
                                                                 help_.get()});
    });
}

// The notepad is always this program's own window; no program of the data
// folder is run in its place.
void frmMain::mnuNotePadEx_Click() {
    common::ErrorGuard guard(prompter_, "mnuNotePadEx_Click");
    guard.step(10, [&] { openNotepad(); });
}

// The eligibility wizard, modal and without an owner window; the request
// files it writes are listed in the out-box.
void frmMain::mnuEligibility_Click() {
    common::ErrorGuard guard(prompter_, "mnuEligibility_Click");
    guard.step(10, [&] {
        closeSplash();
        // In AltaPoint mode the wizard's look-ups read the practice data.
        eligibility::CodeLookupWindow lookupWindow(store_, prompter_);
        eligibility::PracticeLookups lookups(shared_, store_, prompter_, lookupWindow);
        // The look-ups are built in either mode but handed over only for AltaPoint; otherwise the
        // wizard receives null and has no practice data to read.
        eligibility::frmEligibilityWizard wizard(shared_, store_, prompter_, pipeline().outbox(),
                                                 shared_.IsAltaPoint ? &lookups : nullptr);
        lookupWindow.setParent(&wizard);
        wizard.exec();
    });
}

// The Tovrel window, modeless; while it is open the menu only brings it
// forward.
void frmMain::mnuTovrel_Click() {
    common::ErrorGuard guard(prompter_, "mnuTovrel_Click");
    guard.step(10, [&] {
        closeSplash();
        if (!tovrel_) {
            if (!fileChooser_) fileChooser_ = std::make_unique<ui::QtFileChooser>(this);
            // The pointer is kept in the frame, so the next use of the command finds this window
            // and does not build a second one. As a child of the frame it is removed with it at
            // the latest.
            tovrel_ = new fixedfile::frmGetTovrel(shared_, store_, prompter_, *fileChooser_, nullptr, this);
        }
        tovrel_->show();
        tovrel_->raise();
        tovrel_->activateWindow();
    });
}

}  // namespace qm::shell
