/*
 * Builds the six-page settings dialog in code, fills it from stored options, and turns the
 * controls back into one OptionsState when the user applies. The constructor lays out the widgets
 * first and then loads: loadOptions gives a state, fillControls spreads it over the controls, and
 * state() later gathers it again for applyOptions. Text crosses between the program's Windows-1252
 * strings and Qt's strings at these two points. Change signals from the controls meet in
 * markChanged, which blnFormLoaded holds off while loading, so that filling the controls does not
 * count as editing.
 */
#include "options/ui/frm_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/error_guard.h"
#include "common/routines.h"
#include "options/server_info.h"
#include "options/ui/frm_file_associations.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/qt_file_chooser.h"
#include "platform/ui/twips.h"

namespace qm::options {

namespace {

// Turns a Windows-1252 string of the program into a QString for display. state() goes the other
// way with ui::toCp1252.
QString q(std::string_view text) { return ui::fromCp1252(text); }

// Returns the widget it was given, so that creating, naming and storing a control fit in one
// expression inside an addWidget call.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* b = named(new QPushButton(QString::fromLatin1(caption), parent), name);
    b->setAutoDefault(false);  // Enter presses no button of the dialog
    b->setDefault(false);
    return b;
}

// Created without a parent, like the option buttons and labels below; the layout that takes the
// widget gives it one, and that parent then owns it.
QCheckBox* checkBox(const char* name, const char* caption) {
    return named(new QCheckBox(QString::fromLatin1(caption)), name);
}

QRadioButton* option(const char* name, const char* caption) {
    return named(new QRadioButton(QString::fromLatin1(caption)), name);
}

// Changes a copy of the label's palette and sets it back, because palette() returns a const
// reference. The text takes the highlight colour of the current theme rather than a fixed one.
QLabel* heading(const char* name, const char* caption) {
    auto* label = named(new QLabel(QString::fromLatin1(caption)), name);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
    label->setPalette(palette);
    return label;
}

QGroupBox* frame(const char* name, const char* caption) {
    auto* box = named(new QGroupBox(QString::fromLatin1(caption)), name);
    QPalette palette = box->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
    box->setPalette(palette);
    return box;
}

// Maps the box to the number kept in OptionsState: 0 clear, 1 checked, 2 partly checked. It must
// stay the inverse of setCheckState, or a load followed by Apply would change settings nobody
// touched.
int checkState(const QCheckBox* box) {
    switch (box->checkState()) {
        case Qt::Checked: return 1;
        case Qt::PartiallyChecked: return 2;
        default: return 0;
    }
}

// A number other than 1 or 2 clears the box, so a stored -1, for instance, shows as unchecked and
// is read back as 0.
void setCheckState(QCheckBox* box, int state) {
    box->setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

}  // namespace

// Qt's own exclusivity is switched off because it would not let the last checked button be
// cleared. A click on the button already chosen therefore unchecks it first, and choose() checks
// it again, so its toggled(true) handlers run once more. The connection keeps a pointer to this
// group, so the group must stay at its address after the first add.
void OptionGroup::add(QRadioButton* button) {
    button->setAutoExclusive(false);
    buttons_.push_back(button);
    QObject::connect(button, &QRadioButton::clicked, button, [this, button] { choose(button); });
}

// Clears the other buttons before checking the new one, so a toggled(true) handler finds no second
// button checked. With nullptr the second step is skipped and the group ends with none chosen.
void OptionGroup::choose(QRadioButton* chosen) {
    for (QRadioButton* b : buttons_)
        if (b != chosen && b->isChecked()) b->setChecked(false);
    if (chosen && !chosen->isChecked()) chosen->setChecked(true);
}

// Gives nullptr when no button is checked; callers compare the result with their buttons and must
// allow for that case.
QRadioButton* OptionGroup::chosen() const {
    for (QRadioButton* b : buttons_)
        if (b->isChecked()) return b;
    return nullptr;
}

// buildWindow has to come before Form_Load, which uses the widgets at once. chooser_ starts on the
// dialog's own Qt chooser and can be pointed elsewhere later, while qtChooser_ keeps owning the Qt
// one.
frmOptions::frmOptions(reg::Store& store, common::SharedValues& shared, dlg::Prompter& prompter,
                       ServerInfoPort& serverInfo, QWidget* parent)
    : QDialog(parent), store_(store), shared_(shared), prompter_(prompter), serverInfo_(serverInfo) {
    qtChooser_ = std::make_unique<ui::QtFileChooser>(this);
    chooser_ = qtChooser_.get();
    buildWindow();
    Form_Load();
}

// Creates the widgets and connects their signals, reading no stored settings. blnFormLoaded is
// still false here, so a signal raised during construction gets no further than markChanged, which
// matters because cmdApply is created near the end.
void frmOptions::buildWindow() {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    tbsOptions = named(new QTabWidget(this), "tbsOptions");
    tbsOptions->setUsesScrollButtons(false);  // every tab shows whole: the window widens to them
    tbsOptions->setElideMode(Qt::ElideNone);
    // One row per tab: caption, tooltip, and object name of the group box on the page. The order
    // fixes the page indexes used below, with the three report pages at 3, 4 and 5, and it also
    // decides the help topics.
    const char* kTabs[6][3] = {
        {"Application Options", "Options for how the application runs", "fraAppOptions"},
        {"Modem Options", "Modem, or other Comunications device options", "Frame2"},
        {"Misc. Options", "Used to store Miscelleneous Program Options", "frame4"},
        {"Summary Reports", "Set up how your summary reports are generated", "fraTab(4)"},
        {"History Reports", "Set up how your history reports are generated", "fraTab(5)"},
        {"Error Reports", "Set up how your error reports are generated", "fraTab(6)"},
    };
    const char* kFrames[6] = {
        "Use this screen to control how the program operates",
        "Use this screen to set up your modem, or other transmission devices",
        "Use this screen for Miscellenous Other Options",
        "Use this screen to choose how your summary reports will be generated",
        "Use this screen to specify how your history reports will look",
        "Use this screen to specify how your error reports are handled",
    };
    // Keeps the inner layout of each page's group box, so that the sections below can fill the
    // pages one after another.
    QVBoxLayout* pageLayouts[6];
    for (int p = 0; p < 6; ++p) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("picOptions(%1)").arg(p));
        auto* outer = new QVBoxLayout(page);
        auto* box = named(new QGroupBox(QString::fromLatin1(kFrames[p])), kTabs[p][2]);
        outer->addWidget(box);
        pageLayouts[p] = new QVBoxLayout(box);
        tbsOptions->addTab(page, QString::fromLatin1(kTabs[p][0]));
        tbsOptions->setTabToolTip(p, QString::fromLatin1(kTabs[p][1]));
    }

    // Application Options
    auto* app = pageLayouts[0];
    app->addWidget(heading("lblWhenProgramStarts", "When the Program Starts"));
    app->addWidget(ckShowSplash = checkBox("ckShowSplash", "Show the Splash Screen when the Program Loads"));
    app->addWidget(ckAutoSearchNew =
                       checkBox("ckAutoSearchNew", "Automatically search for New Claims Files when the program starts"));
    app->addWidget(ckAutoProcessAllNew = checkBox("ckAutoProcessAllNew", "Automatically process ALL new claims files"));
    app->addWidget(heading("lblDuringErrorChecking", "While Checking Claims for Errors:"));
    app->addWidget(ckRecheckNewValues = checkBox("ckRecheckNewValues", "Re-check the new values typed in"));
    app->addWidget(ckAutoExclude = checkBox("ckAutoExclude", "Automatically exclude all errored claims"));
    app->addWidget(ckAutoViewHCFA = checkBox("ckAutoViewHCFA", "Automatically switch to HCFA view on errors"));
    // Hidden, yet still filled by fillControls and read by state(), so Apply passes on the loaded
    // value instead of resetting it.
    ckAutoViewHCFA->setVisible(false);
    app->addWidget(heading("lblAfterErrorChecking", "After Checking Claims for Errors:"));
    app->addWidget(ckAutoDial =
                       checkBox("ckAutoDial", "Automatically dial the carrier when the terminal screen comes up"));
    app->addWidget(ckAutoCloseTerm = checkBox("ckAutoCloseTerm",
                                              "Automatically close the terminal screen after claim transmission"));
    app->addStretch();

    // Modem Options
    auto* modem = pageLayouts[1];
    // Adds one row to the modem page: label, field, and optionally a widget after the field, such
    // as the "seconds" text. The stretch at the end keeps the field from growing across the page.
    auto labelled = [&](const char* labelName, const char* caption, QWidget* field, QWidget* after = nullptr) {
        auto* row = new QHBoxLayout;
        row->addWidget(named(new QLabel(QString::fromLatin1(caption)), labelName));
        row->addWidget(field);
        if (after) row->addWidget(after);
        row->addStretch();
        modem->addLayout(row);
    };
    // Editable, so that a value outside the list can be shown or typed; NoInsert keeps typed text
    // from becoming a new list item.
    auto combo = [](const char* name) {
        auto* c = named(new QComboBox, name);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    };
    labelled("Label3", "Number of Retries:", cboRetries = combo("cboRetries"));
    labelled("Label4", "Seconds Between Retries:", cboRetryInterval = combo("cboRetryInterval"));
    labelled("lblTimeout", "Time to wait for Prompts (Timeout)", cboTimeout = combo("cboTimeout"),
             named(new QLabel(QStringLiteral("seconds")), "lblTimeoutSeconds"));
    labelled("Label2", "Claim File Batch ID/Transmission #:", txtBatchID = named(new QLineEdit, "txtBatchID"));
    modem->addWidget(named(new QLabel(QStringLiteral("The default report directory to download carrier reports into is:")),
                           "Label1"));
    {
        auto* row = new QHBoxLayout;
        row->addWidget(txtDefaultDownloadDir = named(new QLineEdit, "txtDefaultDownloadDir"), 1);
        auto* browse = button("cmdBrowseDownloadDir", "Browse..", nullptr);
        row->addWidget(browse);
        modem->addLayout(row);
        connect(browse, &QPushButton::clicked, this, &frmOptions::cmdBrowseDownloadDir_Click);
    }
    auto* naming = frame("frmDownloadedFiles", "How to Name Downloaded Report Files");
    auto* namingLayout = new QVBoxLayout(naming);
    namingLayout->addWidget(optDLValName = option("optDLValName", "Use Quillmark Generated Names (default)"));
    namingLayout->addWidget(optDLSourceName = option("optDLSourceName", "Use the Carrier's original file names"));
    dlNames_.add(optDLValName);
    dlNames_.add(optDLSourceName);
    modem->addWidget(naming);
    modem->addStretch();

    // Misc. Options
    auto* misc = pageLayouts[2];
    misc->addWidget(ckSegmentFile = checkBox("ckSegmentFile", "During error checking, create a segment log file"));
    {
        auto* row = new QHBoxLayout;
        row->addWidget(lblLimitLogFile = named(new QLabel(QStringLiteral("Limit Log File to ")), "lblLimitLogFile"));
        txtSegLogSize = named(new QLineEdit, "txtSegLogSize");
        // The pattern accepts zero to five digits, so the box may be left empty. The validator
        // acts on typing and not on setText, so the length limit is what also cuts a longer loaded
        // text.
        txtSegLogSize->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), txtSegLogSize));
        txtSegLogSize->setMaxLength(5);
        txtSegLogSize->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
        row->addWidget(txtSegLogSize);
        row->addWidget(named(new QLabel(QStringLiteral("kb")), "lblkb"));
        row->addStretch();
        misc->addLayout(row);
    }
    misc->addWidget(ckDisableMultipleFileSending = checkBox(
                        "ckDisableMultipleFileSending", "Disable the ability to send multiple claim files in one phone call"));
    frmAPDataFormat = named(new QGroupBox(QStringLiteral("AltaPoint Version")), "frmAPDataFormat");
    {
        auto* layout = new QVBoxLayout(frmAPDataFormat);
        layout->addWidget(optAPdbf = option("optAPdbf", "AltaPoint version 5 or below (*.dbf/*.cdx)"));
        layout->addWidget(optAPADT = option("optAPADT", "AltaPoint version 6 (*.adt/*.adi)"));
        layout->addWidget(optAPPG = option("optAPPG", "AltaPoint version 7 (postgresql database)"));
        auto* row = new QHBoxLayout;
        lblPGServerInfo = named(new QLabel, "lblPGServerInfo");
        lblPGServerInfo->setFrameShape(QFrame::Box);
        // Without this the label would not paint its Window colour, and the white or grey that
        // apVersionChosen sets would not show.
        lblPGServerInfo->setAutoFillBackground(true);
        row->addWidget(lblPGServerInfo, 1);
        row->addWidget(cmdEditPGServer = button("cmdEditPGServer", "Edit Server Info", nullptr));
        layout->addLayout(row);
        // The handler reacts to the button being switched on, so moving from one version to
        // another runs apVersionChosen once and not twice.
        for (QRadioButton* b : {optAPdbf, optAPADT, optAPPG}) {
            apVersions_.add(b);
            connect(b, &QRadioButton::toggled, this, [this](bool on) {
                if (on) apVersionChosen();
            });
        }
        connect(cmdEditPGServer, &QPushButton::clicked, this, &frmOptions::cmdEditPGServer_Click);
    }
    // The version group stays hidden unless Form_Load finds IsAltaPoint set.
    frmAPDataFormat->setVisible(false);
    optAPdbf->setVisible(false);
    optAPADT->setVisible(false);
    misc->addWidget(frmAPDataFormat);
    misc->addStretch();
    {
        auto* row = new QHBoxLayout;
        auto* associations = button("cmdFileAssociations", "&File Associations", nullptr);
        row->addWidget(associations);
        row->addStretch();
        misc->addLayout(row);
        connect(associations, &QPushButton::clicked, this, &frmOptions::cmdFileAssociations_Click);
    }

    // Report pages: summary (tab 4), history (tab 5), error (tab 6).
    struct ReportTexts {
        const char* prefix;
        const char* templateFrame;
        const char* textOption;
        const char* templateBox;
        const char* browse;
        const char* outputFrame;
        const char* previewName;
        const char* preview;
        const char* saveName;
        const char* save;
        const char* printName;
        const char* print;
    };
    const ReportTexts kReports[3] = {
        {"Sum", "Use the following template for my summary reports",
         "Create a text-based report (for dot-matrix\\text based printers)", "txtSumRpt", "cmdBrowseSum",
         "Handle my summary reports in the following manner", "optPreviewSum",
         "Always Preview the report(s) to screen (default)", "optSaveSum", "Just save the report to my hard drive",
         "optPrintSum", "Always send the report to my default printer"},
        {"Hx", "Choose your history report template", "Create a text-based report (for Dot-Matrix\\Text only printers)",
         "txtHxRpts", "cmdBrowseHx", "Handle my history reports in the following manner", "optPreviewHx",
         "Always preview my history reports", "optSaveHx", "Always save my history reports to my hard drive",
         "optPrintHx", "Always send my history reports directly to my default printer"},
        {"Err", "Use the following method to display my error report",
         "Create a text based report (Dot Matrix\\Text only Printers)", "txtErrRpt", "cmdBrowseErr",
         "Handle my error reports in the following manner", "optPreviewErr", "Always preview my error reports",
         "optSaveErr", "Always save the error report to my hard disk", "optPrintErr",
         "Always send my error reports directly to my default printer"},
    };
    // Builds the three report pages from one pattern. Page r sits on tab index 3 + r, while its
    // frame names carry 4 + r: for r = 1 the layout is pageLayouts[4] and the frame is
    // "fraRptTemplate(5)". The handlers capture r by value, since they run long after the loop has
    // ended.
    for (int r = 0; r < 3; ++r) {
        const ReportTexts& t = kReports[r];
        ReportControls& c = reports_[r];
        auto* layout = pageLayouts[3 + r];
        const QByteArray prefix(t.prefix);
        auto* templateFrame = frame(QByteArray("fraRptTemplate(" + QByteArray::number(4 + r) + ")").constData(),
                                    t.templateFrame);
        auto* tl = new QVBoxLayout(templateFrame);
        tl->addWidget(c.useText = option(QByteArray("opt" + prefix + "UseText").constData(), t.textOption));
        tl->addWidget(c.useCrystal = option(QByteArray("opt" + prefix + "UseCrystal").constData(),
                                            "Use a standard or custom Crystal Reports template"));
        auto* row = new QHBoxLayout;
        row->addWidget(c.templateBox = named(new QLineEdit, t.templateBox), 1);
        row->addWidget(c.browse = button(t.browse, "Browse...", nullptr));
        tl->addLayout(row);
        layout->addWidget(templateFrame);
        auto* outputFrame =
            frame(QByteArray("fraRptOutput(" + QByteArray::number(4 + r) + ")").constData(), t.outputFrame);
        auto* ol = new QVBoxLayout(outputFrame);
        ol->addWidget(c.preview = option(t.previewName, t.preview));
        ol->addWidget(c.save = option(t.saveName, t.save));
        ol->addWidget(c.print = option(t.printName, t.print));
        layout->addWidget(outputFrame);
        layout->addStretch();
        c.kind.add(c.useText);
        c.kind.add(c.useCrystal);
        c.output.add(c.preview);
        c.output.add(c.save);
        c.output.add(c.print);
        // Both buttons lead to templateSwitch, which enables or disables the template box and also
        // marks the change, so they need no markChanged of their own.
        for (QRadioButton* b : {c.useText, c.useCrystal})
            connect(b, &QRadioButton::toggled, this, [this, r](bool on) {
                if (on) templateSwitch(r);
            });
        for (QRadioButton* b : {c.preview, c.save, c.print})
            connect(b, &QRadioButton::toggled, this, [this](bool on) {
                if (on) markChanged();
            });
        connect(c.templateBox, &QLineEdit::textChanged, this, &frmOptions::markChanged);
        connect(c.browse, &QPushButton::clicked, this, [this, r] { browseTemplate(r); });
    }
    // fillControls leaves the output group alone for ReportOutput::None, so this choice is what a
    // summary page without a stored output shows. The history and error pages show none chosen in
    // that case.
    reports_[0].output.choose(reports_[0].preview);  // the summary page starts on preview

    // Buttons
    cmdCancel = button("cmdCancel", "&Cancel", this);
    cmdApply = button("cmdApply", "&Apply", this);
    cmdOK = button("cmdOK", "&OK", this);
    cmdApply->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdApply);
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbsOptions);
    layout->addLayout(buttons);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
    connect(cmdApply, &QPushButton::clicked, this, &frmOptions::cmdApply_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);

    // Handlers that only mark the dialog as changed.
    for (QCheckBox* box : {ckShowSplash, ckAutoSearchNew, ckAutoProcessAllNew, ckRecheckNewValues, ckAutoExclude,
                           ckAutoViewHCFA, ckAutoDial, ckAutoCloseTerm, ckDisableMultipleFileSending})
        connect(box, &QCheckBox::stateChanged, this, &frmOptions::markChanged);
    // Two signals are needed: one reports a new list entry, the other text typed into the edit
    // field. Both may fire for one action, which does no harm because markChanged can run
    // repeatedly.
    for (QComboBox* box : {cboRetries, cboRetryInterval, cboTimeout}) {
        connect(box, &QComboBox::currentIndexChanged, this, &frmOptions::markChanged);
        connect(box, &QComboBox::editTextChanged, this, &frmOptions::markChanged);
    }
    for (QLineEdit* box : {txtBatchID, txtDefaultDownloadDir, txtSegLogSize})
        connect(box, &QLineEdit::textChanged, this, &frmOptions::markChanged);
    for (QRadioButton* b : {optDLSourceName, optDLValName})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) markChanged();
        });
    // Left out of the check box loop above because its own handler also switches the size box and
    // then calls markChanged itself.
    connect(ckSegmentFile, &QCheckBox::stateChanged, this, &frmOptions::ckSegmentFile_Click);
    // Connected after the tabs were added, because adding the first tab to an empty tab widget
    // already raises currentChanged. Form_Load sets the first help topic itself.
    connect(tbsOptions, &QTabWidget::currentChanged, this, &frmOptions::tbsOptions_Click);
}

// Fills the lists, loads the settings and shows them, in that order: fillControls selects the
// retry count by index and needs the items to be there.
void frmOptions::Form_Load() {
    common::ErrorGuard guard(prompter_, "Form_Load");
    // F1 gives the page shown from the start.
    followPageHelp(tbsOptions->currentIndex());
    // Must be false until the controls are filled, since adding items and setting values raise the
    // same signals as a user's edit.
    blnFormLoaded = false;
    if (shared_.IsAltaPoint) {
        ckAutoProcessAllNew->setVisible(false);
        ckAutoSearchNew->setText(QStringLiteral("Automatically show the Get Claims Screen when the program starts"));
    }
    // The lists offer 30 to 240 in steps of 10, 0 to 10 in steps of 1, and 0 to 300 in steps of
    // 30. The retry list has to start at 0 and rise by 1, because its index is used as the number
    // itself.
    for (int n = 30; n <= 240; n += 10) cboTimeout->addItem(QString::number(n));
    for (int n = 0; n <= 10; ++n) cboRetries->addItem(QString::number(n));
    for (int n = 0; n <= 300; n += 30) cboRetryInterval->addItem(QString::number(n));
    OptionsState state;
    guard.step(10, [&] { state = loadOptions(store_, shared_); });
    // On an aborted load blnFormLoaded stays false, so later edits do not enable Apply, and OK
    // closes without writing values that were never loaded.
    if (guard.aborted()) return;
    if (shared_.IsAltaPoint) {
        // Comes before serverLabel(), which reads the server name and port from shared_.
        guard.step(20, [&] { serverInfo_.load(shared_); });
        lblPGServerInfo->setText(serverLabel());
        frmAPDataFormat->setVisible(true);
        optAPdbf->setVisible(true);
        optAPADT->setVisible(true);
    }
    fillControls(state);
    // Set here directly because a check box that was clear and stays clear raises no signal, so
    // ckSegmentFile_Click may not have run. A partly checked box counts as off.
    const bool logOn = ckSegmentFile->checkState() == Qt::Checked;
    txtSegLogSize->setEnabled(logOn);
    lblLimitLogFile->setEnabled(logOn);
    // From here on a change counts as the user's. Apply is then disabled, so the dialog opens with
    // nothing to save.
    blnFormLoaded = true;
    cmdApply->setEnabled(false);

    // Centred on the screen.
    resize(sizeHint().expandedTo(ui::toPixels(QSize(6165, 5220))));
    // Follows the resize, because rect() must already have its final size. On a 1920 by 1080
    // screen at the origin, a 411 by 348 window has centres (959, 539) and (205, 173), so it moves
    // to (754, 366). geometry() is the whole screen, taskbar included.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
}

// Writes a loaded state into the controls. It relies on the caller keeping blnFormLoaded false,
// and a field added here needs its counterpart in state().
void frmOptions::fillControls(const OptionsState& s) {
    // Set as text, so a stored value the list lacks, such as 45, still shows. The retry interval
    // is treated the same way.
    cboTimeout->setEditText(q(s.timeout));
    // Index and number agree: 3 retries is item 3. A value outside 0 to 10 leaves no item
    // selected, and state() then reads back -1.
    cboRetries->setCurrentIndex(s.retries);
    cboRetryInterval->setEditText(q(s.retryInterval));
    // Finds the control for each listed setting by comparing member pointers, then reads the value
    // through the same pointer. A setting with no branch here is passed over and its box keeps its
    // state, so a new check box needs a branch here and a line in state().
    for (const CheckBoxSetting& box : checkBoxSettings()) {
        QCheckBox* control = nullptr;
        if (box.control == &OptionsState::autoDial) control = ckAutoDial;
        else if (box.control == &OptionsState::autoCloseTerm) control = ckAutoCloseTerm;
        else if (box.control == &OptionsState::disableMultipleFileSending) control = ckDisableMultipleFileSending;
        else if (box.control == &OptionsState::autoSearchNew) control = ckAutoSearchNew;
        else if (box.control == &OptionsState::autoViewHCFA) control = ckAutoViewHCFA;
        else if (box.control == &OptionsState::autoProcessAllNew) control = ckAutoProcessAllNew;
        else if (box.control == &OptionsState::recheckNewValues) control = ckRecheckNewValues;
        else if (box.control == &OptionsState::showSplash) control = ckShowSplash;
        else if (box.control == &OptionsState::autoExclude) control = ckAutoExclude;
        else if (box.control == &OptionsState::segmentFile) control = ckSegmentFile;
        if (control) setCheckState(control, s.*box.control);
    }
    txtDefaultDownloadDir->setText(q(s.downloadDir));
    dlNames_.choose(s.dlUseSource ? optDLSourceName : optDLValName);
    txtBatchID->setText(q(s.batchId));
    txtSegLogSize->setText(q(s.segLogSize));
    // Choosing a version runs apVersionChosen through the toggled signal. In the other case no
    // button is chosen and no signal comes, so it is called directly to disable the server button
    // and grey the label.
    if (shared_.IsAltaPoint)
        apVersions_.choose(s.apVersion == APVersion::Dbf ? optAPdbf : s.apVersion == APVersion::Adt ? optAPADT : optAPPG);
    else
        apVersionChosen();
    // Same order as reports_: summary, history, error. state() uses the same order to read them
    // back.
    const ReportPage* pages[3] = {&s.summary, &s.history, &s.error};
    for (int r = 0; r < 3; ++r) {
        ReportControls& c = reports_[r];
        c.templateBox->setText(q(pages[r]->templateName));
        c.kind.choose(pages[r]->useText ? c.useText : c.useCrystal);
        // Called directly as well, because choosing a button that is already checked raises no
        // signal and the template box could keep the wrong enabled state.
        templateSwitch(r);
        switch (pages[r]->output) {
            case ReportOutput::Preview: c.output.choose(c.preview); break;
            case ReportOutput::Save: c.output.choose(c.save); break;
            case ReportOutput::Print: c.output.choose(c.print); break;
            case ReportOutput::None: break;
        }
    }
}

// Reads the controls without changing anything, so it may be called at any time. Hidden and
// disabled controls are read too, which keeps their loaded values in the result.
OptionsState frmOptions::state() const {
    OptionsState s;
    s.showSplash = checkState(ckShowSplash);
    s.autoSearchNew = checkState(ckAutoSearchNew);
    s.autoProcessAllNew = checkState(ckAutoProcessAllNew);
    s.recheckNewValues = checkState(ckRecheckNewValues);
    s.autoExclude = checkState(ckAutoExclude);
    s.autoViewHCFA = checkState(ckAutoViewHCFA);
    s.autoDial = checkState(ckAutoDial);
    s.autoCloseTerm = checkState(ckAutoCloseTerm);
    s.retries = cboRetries->currentIndex();
    s.retryInterval = ui::toCp1252(cboRetryInterval->currentText());
    s.timeout = ui::toCp1252(cboTimeout->currentText());
    s.batchId = ui::toCp1252(txtBatchID->text());
    s.downloadDir = ui::toCp1252(txtDefaultDownloadDir->text());
    // True just for the carrier's names; with neither button chosen the result is false, the same
    // as for the default choice.
    s.dlUseSource = dlNames_.chosen() == optDLSourceName;
    s.segmentFile = checkState(ckSegmentFile);
    s.segLogSize = ui::toCp1252(txtSegLogSize->text());
    s.disableMultipleFileSending = checkState(ckDisableMultipleFileSending);
    const QRadioButton* version = apVersions_.chosen();
    // Postgres is the fallback. Where IsAltaPoint is not set no version button is chosen, so the
    // state then reports Postgres.
    s.apVersion = version == optAPADT ? APVersion::Adt : version == optAPdbf ? APVersion::Dbf : APVersion::Postgres;
    ReportPage* pages[3] = {&s.summary, &s.history, &s.error};
    for (int r = 0; r < 3; ++r) {
        const ReportControls& c = reports_[r];
        pages[r]->useText = c.useText->isChecked();
        pages[r]->templateName = ui::toCp1252(c.templateBox->text());
        // With no button chosen this is nullptr, which matches none of the three and gives
        // ReportOutput::None, so an unset output survives a load and Apply.
        const QRadioButton* out = c.output.chosen();
        pages[r]->output = out == c.print     ? ReportOutput::Print
                           : out == c.save    ? ReportOutput::Save
                           : out == c.preview ? ReportOutput::Preview
                                              : ReportOutput::None;
    }
    return s;
}

// Can only enable Apply. Disabling it again is left to Form_Load and to a successful
// cmdApply_Click, so undoing an edit by hand still leaves Apply enabled.
void frmOptions::markChanged() {
    if (blnFormLoaded) cmdApply->setEnabled(true);
}

// Enables the page shown and disables the other five, then moves the F1 topic along with it.
void frmOptions::tbsOptions_Click(int index) {
    for (int p = 0; p < tbsOptions->count(); ++p) tbsOptions->widget(p)->setEnabled(p == index);
    followPageHelp(index);
}

// The index counts from 0 and the topics from 1: the first tab gives 14100, the fourth 14400, the
// last 14600.
void frmOptions::followPageHelp(int index) { helpTopicID_ = 14000 + 100 * (index + 1); }

// Also runs while loading if the box changes state; the size box is then updated, but markChanged
// ignores the call.
void frmOptions::ckSegmentFile_Click() {
    txtSegLogSize->setEnabled(ckSegmentFile->checkState() == Qt::Checked);
    markChanged();
}

// The server button is enabled for version 7 alone, and the label turns from grey to white with
// it. Also called by fillControls when no version is chosen, which gives the grey state.
void frmOptions::apVersionChosen() {
    markChanged();
    const bool version7 = optAPPG->isChecked();
    cmdEditPGServer->setEnabled(version7);
    QPalette palette = lblPGServerInfo->palette();
    palette.setColor(QPalette::Window, version7 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xC0, 0xC0, 0xC0));
    lblPGServerInfo->setPalette(palette);
}

// For a server named localhost and port 5432 the text is "server=localhost; port=5432".
QString frmOptions::serverLabel() const {
    return q("server=" + shared_.PGServer + "; port=" + std::to_string(shared_.PGPort));
}

// Disables the template box and its Browse button for a text report. The box keeps its text and
// state() still reads it, so switching back to the template brings the earlier name back.
void frmOptions::templateSwitch(int r) {
    ReportControls& c = reports_[r];
    const bool text = c.useText->isChecked();
    c.templateBox->setEnabled(!text);
    c.browse->setEnabled(!text);
    markChanged();
}

// The template dialog's filter.
constexpr const char* kTemplateFilter = "Crystal Report Template Files  (*.rpt)|*.rpt|All Files (*.*)|*.*";

void frmOptions::cmdBrowseDownloadDir_Click() {
    // The chosen folder, with its trailing separator.
    dlg::FileRequest request;
    request.title = "Please select the folder you want to store downloaded reports in...";
    // The dialog opens in the folder now typed in the box, whether or not it has been applied.
    request.startFolder = common::EndingSlash(ui::toCp1252(txtDefaultDownloadDir->text()));
    const auto chosen = chooser_->chooseFolder(request);
    // A cancelled dialog or an empty answer leaves the box as it was. Otherwise setText raises
    // textChanged when the folder differs, and that enables Apply.
    if (!chosen || chosen->empty()) return;
    txtDefaultDownloadDir->setText(q(common::EndingSlash(*chosen)));
}

void frmOptions::browseTemplate(int r) {
    dlg::FileRequest request;
    request.filter = kTemplateFilter;
    request.startFolder = common::EndingSlash(shared_.DataFolder);
    const auto chosen = chooser_->openFile(request);
    if (!chosen || chosen->empty() || *chosen == request.startFolder + "*.rpt") return;
    reports_[r].templateBox->setText(q(*chosen));
}

// Edits the server data in shared_ directly and not through OptionsState, so it does not enable
// Apply. The label is rebuilt afterwards to show what shared_ now holds.
void frmOptions::cmdEditPGServer_Click() {
    common::ErrorGuard guard(prompter_, "cmdEditPGServer_Click");
    guard.step(10, [&] { serverInfo_.edit(shared_); });
    lblPGServerInfo->setText(serverLabel());
}

// The path and desktop target are read at the click, so setAssociationTargets may be called after
// construction. The editor runs modally with its own Apply, and its changes neither enable this
// dialog's Apply nor are undone by its Cancel.
void frmOptions::cmdFileAssociations_Click() {
    common::ErrorGuard guard(prompter_, "cmdFileAssociations_Click");
    guard.step(10, [&] {
        AssociationPlaces places{shared_.DataFolder, &store_, programPath_, desktop_};
        frmFileAssociations editor(places, prompter_, this);
        editor.exec();
    });
}

// If applyOptions returns false, Apply stays enabled and the edits still count as unsaved, which
// is how cmdOK_Click learns of the failure.
void frmOptions::cmdApply_Click() {
    if (applyOptions(store_, state(), shared_, prompter_)) {
        blnFormLoaded = true;
        cmdApply->setEnabled(false);
    }
}

// The second test looks the same but runs after the attempt: Apply still enabled means it failed,
// and the dialog stays open. With nothing changed, both tests are false and it closes without
// writing.
void frmOptions::cmdOK_Click() {
    if (cmdApply->isEnabled()) cmdApply_Click();
    if (cmdApply->isEnabled()) return;
    accept();
}

void frmOptions::cmdCancel_Click() { reject(); }

// Gets the keys that the focused control did not use up. The handled keys return without reaching
// QDialog, so Esc goes through cmdCancel_Click and Enter does nothing here.
void frmOptions::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_F1:
            if (help_) help_->showHelp(helpTopicID_, shared_.IsAltaPoint ? dlg::HelpSet::AltaPoint : dlg::HelpSet::General);
            return;
        case Qt::Key_F2:
            // Calling cmdApply_Click directly would bypass the disabled button, so the check keeps
            // F2 from writing when nothing has changed.
            if (cmdApply->isEnabled()) cmdApply_Click();
            return;
        case Qt::Key_Escape:
            cmdCancel_Click();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return;  // no default button
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace qm::options
