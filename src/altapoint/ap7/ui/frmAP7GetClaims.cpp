/*
 * Builds the claim selection window and carries its choices to the query. The constructor creates
 * and wires the widgets and loads the server settings; restore() follows from the event loop and
 * fills the practice list and the remembered options. Choosing a practice or a claim format takes
 * effect at once through signals, while next() collects the choices, builds the query and then
 * asks for the preview. form_ holds the input widgets, and shared_ carries server and practice
 * between the steps. One event filter serves the text fields, and keyPressEvent handles the keys
 * that child widgets leave over.
 */
#include "altapoint/ap7/ui/frmAP7GetClaims.h"

#include <QApplication>
#include <QSignalBlocker>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "altapoint/ap7/lookup.h"
#include "altapoint/ap7/range_fields.h"
#include "altapoint/ap7/selection_query.h"
#include "altapoint/ap7/server_settings.h"
#include "altapoint/ap7/ui/frmAP7Lookup.h"
#include "altapoint/ap7/ui/frmAP7ServerInfo.h"
#include "common/error_guard.h"
#include "common/ini_file.h"
#include "common/registry_routines.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::altapoint::ap7 {

namespace {

// One label per grid row, in the same order as kRowRange: the constructor walks both with one
// index, so a row added or moved must change in both.
constexpr const char* kRangeLabels[] = {"Insurances From:", "Guarantors From:", "Patients From:",
                                        "Bills From:",      "Bill Dates From:", "Providers From:",
                                        "Patient Type 1 From:", "Patient Type 2 From:", "Insurance Type From:"};
// The code pair of each ranges row (-1: the bills and bill dates rows).
constexpr int kRowRange[] = {0, 1, 2, -1, -1, 3, 4, 5, 6};

std::string text(const QLineEdit* field) { return ui::toCp1252(field->text()); }

}  // namespace

frmAP7GetClaims::frmAP7GetClaims(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                                 Services services, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      shared_(shared),
      store_(store),
      prompter_(prompter),
      services_(std::move(services)) {
    setObjectName(QStringLiteral("frmAP7GetClaims"));
    setWindowTitle(tr("Get Claims From AltaPoint"));
    // The window deletes itself once closed, so it must be created with new, and a caller must not
    // keep its pointer past the close.
    setAttribute(Qt::WA_DeleteOnClose);

    tbsOptions_ = new QTabWidget(this);
    tbsOptions_->setObjectName(QStringLiteral("tbsOptions"));

    // ---- Options page ----
    auto* options = new QWidget;
    options->setObjectName(QStringLiteral("picOptions0"));
    auto* lblDataDir = new QLabel(tr("Data Server:"), options);
    lblPGServerInfo_ = new QLabel(options);
    lblPGServerInfo_->setObjectName(QStringLiteral("lblPGServerInfo"));
    // Without this the label would not paint the white Window colour set below.
    lblPGServerInfo_->setAutoFillBackground(true);
    QPalette white = lblPGServerInfo_->palette();
    white.setColor(QPalette::Window, Qt::white);
    lblPGServerInfo_->setPalette(white);
    auto* cmdChangeDBServer = new QPushButton(tr("Change Server Info..."), options);
    cmdChangeDBServer->setObjectName(QStringLiteral("cmdChangeDBServer"));
    auto* lblPractice = new QLabel(tr("Practice Code:"), options);
    form_.cboAPPractice = new QComboBox(options);
    form_.cboAPPractice->setObjectName(QStringLiteral("cboAPPractice"));
    form_.cboAPPractice->setToolTip(tr("Select the practice you wish to get claims from..."));
    form_.cboAPPractice->setMinimumWidth(ui::toPixels(2415));
    form_.ckIncludeOnlyElectronic = new QCheckBox(tr("Include only Payers with an Electronic Payer ID"), options);
    form_.ckIncludeOnlyElectronic->setObjectName(QStringLiteral("ckIncludeOnlyElectronic"));
    form_.ckIncludeOnlyElectronic->setToolTip(
        tr("Select this box to ONLY pull claims where the insurance company has a payer ID..."));
    form_.ckShowInsPayments = new QCheckBox(tr("Show Insurance Payments"), options);
    form_.ckShowInsPayments->setObjectName(QStringLiteral("ckShowInsPayments"));
    // Hidden from the user, yet restore() still sets its state from the stored settings; the same
    // holds for the patient payments box.
    form_.ckShowInsPayments->hide();
    form_.ckShowPtPayments = new QCheckBox(tr("Show Patient Payments"), options);
    form_.ckShowPtPayments->setObjectName(QStringLiteral("ckShowPtPayments"));
    form_.ckShowPtPayments->hide();
    auto* frame1 = new QGroupBox(tr("Claim Format"), options);
    form_.optProf = new QRadioButton(tr("Professional"), frame1);
    form_.optProf->setObjectName(QStringLiteral("optProf"));
    form_.optUB92 = new QRadioButton(tr("Institutional"), frame1);
    form_.optUB92->setObjectName(QStringLiteral("optUB92"));
    auto* formatLayout = new QVBoxLayout(frame1);
    formatLayout->addWidget(form_.optProf);
    formatLayout->addWidget(form_.optUB92);
    auto* reprint = new QGroupBox(tr("Reprint Claims"), options);
    form_.cboPrintOptions = new QComboBox(reprint);
    form_.cboPrintOptions->setObjectName(QStringLiteral("cboPrintOptions"));
    // The order matters: restore() selects index 0, the pending-only choice, by position.
    form_.cboPrintOptions->addItems({QString::fromLatin1(kPrintPendingOnly), QString::fromLatin1(kReprintAllUnpaid),
                                QString::fromLatin1(kReprintAll)});
    form_.txtDtLastPrintedFrom = new QLineEdit(reprint);
    form_.txtDtLastPrintedFrom->setObjectName(QStringLiteral("txtDtLastPrintedFrom"));
    form_.txtDtLastPrintedTo = new QLineEdit(reprint);
    form_.txtDtLastPrintedTo->setObjectName(QStringLiteral("txtDtLastPrintedTo"));
    auto* reprintLayout = new QGridLayout(reprint);
    reprintLayout->addWidget(new QLabel(tr("Print Options:"), reprint), 0, 0, 1, 2);
    reprintLayout->addWidget(form_.cboPrintOptions, 1, 0, 1, 2);
    reprintLayout->addWidget(new QLabel(tr("Dates Last Printed"), reprint), 2, 0, 1, 2);
    reprintLayout->addWidget(new QLabel(tr("From:"), reprint), 3, 0);
    reprintLayout->addWidget(form_.txtDtLastPrintedFrom, 3, 1);
    reprintLayout->addWidget(new QLabel(tr("To:"), reprint), 4, 0);
    reprintLayout->addWidget(form_.txtDtLastPrintedTo, 4, 1);
    reprintLayout->setRowStretch(5, 1);

    auto* optionsLayout = new QGridLayout(options);
    optionsLayout->addWidget(lblDataDir, 0, 0);
    optionsLayout->addWidget(lblPGServerInfo_, 0, 1);
    optionsLayout->addWidget(cmdChangeDBServer, 0, 2);
    optionsLayout->addWidget(lblPractice, 1, 0);
    optionsLayout->addWidget(form_.cboAPPractice, 1, 1);
    auto* left = new QVBoxLayout;
    left->addStretch(1);
    left->addWidget(form_.ckIncludeOnlyElectronic);
    left->addWidget(frame1);
    optionsLayout->addLayout(left, 2, 0, 1, 2);
    optionsLayout->addWidget(reprint, 2, 2);
    optionsLayout->setRowStretch(2, 1);

    // ---- Ranges page ----
    auto* ranges = new QWidget;
    ranges->setObjectName(QStringLiteral("picOptions1"));
    auto* rangesLayout = new QGridLayout(ranges);
    const QIcon lookupIcon = style()->standardIcon(QStyle::SP_FileDialogContentsView);
    const auto lookupButton = [&](int index) {
        auto* b = new QPushButton(ranges);
        b->setObjectName(QStringLiteral("cmdLookup%1").arg(index));
        b->setIcon(lookupIcon);
        // 300 twips are 20 pixels at 96 dpi, so the 22 pixel minimum decides the size there.
        b->setFixedSize(ui::toPixels(QSize(300, 300)).expandedTo(QSize(22, 22)));
        // With auto-default off, Enter on a button does not click it but travels up to
        // keyPressEvent, which moves the focus on.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, index] { lookup(index); });
        return b;
    };
    const auto field = [&](const QString& name, int twips) {
        auto* f = new QLineEdit(ranges);
        f->setObjectName(name);
        f->setMinimumWidth(ui::toPixels(twips));
        // The filter provides the lookup keys, the date stepping, the upper-casing and the From/To
        // copying; a field without it is a plain text box.
        f->installEventFilter(this);
        return f;
    };
    form_.txtBillingFrom = field(QStringLiteral("txtBilllingFrom"), 1455);
    form_.txtBillingTo = field(QStringLiteral("txtBilllingTo"), 1455);
    form_.txtBillDateFrom = field(QStringLiteral("txtBillDateFrom"), 1750);
    form_.txtBillDateTo = field(QStringLiteral("txtBillDateTo"), 1750);
    // Slots 0 to 6 are the From fields and 7 to 13 the matching To fields, so a To field sits 7
    // after its From. Patients, pair 2, use txtRange[2] and txtRange[9].
    for (int i = 0; i < 14; ++i)
        form_.txtRange[static_cast<std::size_t>(i)] = field(QStringLiteral("txtRange%1").arg(i), 1455);
    for (int row = 0; row < 9; ++row) {
        rangesLayout->addWidget(new QLabel(tr(kRangeLabels[row]), ranges), row, 0);
        rangesLayout->addWidget(new QLabel(tr("To:"), ranges), row, 3);
        const int pair = kRowRange[row];
        if (pair >= 0) {
            rangesLayout->addWidget(form_.txtRange[static_cast<std::size_t>(pair)], row, 1);
            rangesLayout->addWidget(lookupButton(pair), row, 2);
            rangesLayout->addWidget(form_.txtRange[static_cast<std::size_t>(pair + 7)], row, 4);
            rangesLayout->addWidget(lookupButton(pair + 7), row, 5);
        } else {
            // Only rows 3 (bills) and 4 (bill dates) come here. They have fields of their own
            // outside txtRange and no lookup buttons.
            rangesLayout->addWidget(row == 3 ? form_.txtBillingFrom : form_.txtBillDateFrom, row, 1);
            rangesLayout->addWidget(row == 3 ? form_.txtBillingTo : form_.txtBillDateTo, row, 4);
        }
    }
    rangesLayout->setRowStretch(9, 1);
    // These two sit on the Options page and were not made by field(), so they get the filter here
    // for the keypad date stepping.
    for (QLineEdit* date : {form_.txtDtLastPrintedFrom, form_.txtDtLastPrintedTo})
        date->installEventFilter(this);

    tbsOptions_->addTab(options, tr("Options"));
    tbsOptions_->addTab(ranges, tr("Ranges"));

    cmdCancel_ = new QPushButton(tr("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdNext_ = new QPushButton(tr("&Next"), this);
    cmdNext_->setObjectName(QStringLiteral("cmdNext"));
    for (QPushButton* b : {cmdCancel_, cmdNext_, cmdChangeDBServer}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(ui::toPixels(375));
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel_);
    buttons->addWidget(cmdNext_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbsOptions_, 1);
    layout->addLayout(buttons);
    resize(ui::toPixels(QSize(7185, 4920)).expandedTo(sizeHint()));

    connect(cmdChangeDBServer, &QPushButton::clicked, this, [this] { changeServer(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { close(); });
    connect(cmdNext_, &QPushButton::clicked, this, [this] { next(); });
    // The two radio buttons exclude each other, so a user's switch in either direction toggles
    // optProf and this one connection covers both.
    connect(form_.optProf, &QRadioButton::toggled, this, [this] { formatChosen(); });
    connect(form_.cboAPPractice, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means that no practice is selected, so there is nothing to pass on.
        if (index < 0)
            return;
        common::ErrorGuard guard(prompter_, "cboAPPractice_Click");
        guard.step(10, [&] { PracticeChosen(shared_, ui::toCp1252(form_.cboAPPractice->currentText())); });
    });

    // Opening: centred, the server settings and line, then the restore.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centring uses width() and height(), so it has to come after the resize above.
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    common::ErrorGuard guard(prompter_, "Form_Load");
    // Loaded before showServerLine(), which builds its text from the shared values. A failed load
    // still lets the window open with the values already held.
    guard.step(10, [&] { LoadAP7ServerInfo(shared_, store_); });
    showServerLine();
    shared_.APConnectKind = "postgres";
    // A zero timer runs only once control is back in the event loop, so the server query does not
    // hold up the constructor. With this as context, the call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { restore(); });
}

void frmAP7GetClaims::showServerLine() { lblPGServerInfo_->setText(ui::fromCp1252(serverLine(shared_))); }

// Works in two separately guarded steps, so a server that cannot be reached shows its error and
// the remaining options are still restored, with an empty practice list.
void frmAP7GetClaims::restore() {
    const auto routines = common::RegistryRoutines::at(store_, common::kApplicationSettings);
    PracticeList list;
    {
        common::ErrorGuard guard(prompter_, "GetAP7PracticeList");
        guard.step(10, [&] {
            {
                // Adding the first item to an empty combo box makes it current and would signal a
                // practice nobody chose. The blocker mutes this while the list is filled, and the
                // index is then reset to -1.
                const QSignalBlocker quiet(form_.cboAPPractice);
                form_.cboAPPractice->clear();
                list = GetAP7PracticeList(shared_, store_, services_.open);
                for (const auto& name : list.names)
                    form_.cboAPPractice->addItem(ui::fromCp1252(name));
                form_.cboAPPractice->setCurrentIndex(-1);
            }
            // The blocker's scope has ended, so this selection does emit the signal and runs
            // PracticeChosen.
            if (list.preselected >= 0)
                form_.cboAPPractice->setCurrentIndex(list.preselected);
        });
    }
    common::ErrorGuard guard(prompter_, "tmrRunOnOpen_Timer");
    guard.step(20, [&] {
        const common::cIniFile ini = common::cIniFile::forDataFolder(shared_.DataFolder);
        // Any value other than exactly UB92, a missing one included, selects Professional.
        const bool ub92 = ini.getValue(kAltaSection, "CLAIM_FORMAT") == "UB92";
        (ub92 ? form_.optUB92 : form_.optProf)->setChecked(true);
        // When UB92 is restored into a fresh window, optProf was never checked and so does not
        // toggle. The direct call runs the handler in that case too, and it also writes PROF to
        // the INI file when no format was stored.
        formatChosen();
        // An unset payer ID option counts as checked and any nonzero number checks it. The payment
        // options default to off and need exactly 1: a stored 2 would check the first box but not
        // these.
        form_.ckIncludeOnlyElectronic->setChecked(routines.getNumber("CK_PAYER_ID", 1) != 0);
        form_.ckShowInsPayments->setChecked(routines.getNumber("CK_INS_PMTS", 0) == 1);
        form_.ckShowPtPayments->setChecked(routines.getNumber("CK_PAT_PMTS", 0) == 1);
        const int show = practiceToShow(list, ini.getValue(kAltaSection, "LAST_DB"));
        if (show >= 0) {
            // Setting the index a combo box already has emits no signal, so PracticeChosen is
            // called directly then. Otherwise the index change triggers it through the connected
            // handler.
            if (form_.cboAPPractice->currentIndex() == show)
                PracticeChosen(shared_, ui::toCp1252(form_.cboAPPractice->currentText()));
            else
                form_.cboAPPractice->setCurrentIndex(show);
        }
        // The print option is not remembered: each opening starts again with pending claims only.
        form_.cboPrintOptions->setCurrentIndex(0);
    });
}

// Saves the format as soon as it is chosen, not on Next, so the choice survives a Cancel. The
// guard is named after the button that is now checked.
void frmAP7GetClaims::formatChosen() {
    common::ErrorGuard guard(prompter_, form_.optUB92->isChecked() ? "optUB92_Click" : "optProf_Click");
    guard.step(10, [&] {
        common::cIniFile::forDataFolder(shared_.DataFolder)
            .setValue(kAltaSection, "CLAIM_FORMAT", form_.optUB92->isChecked() ? "UB92" : "PROF");
    });
}

void frmAP7GetClaims::changeServer() {
    common::ErrorGuard guard(prompter_, "cmdChangeDBServer_Click");
    guard.step(10, [&] {
        // The fallback is declared outside the dialog call because the dialog may hold a reference
        // to it; it has to live until exec() returns.
        net::SystemResourceEnum system;
        frmAP7ServerInfo dialog(shared_, store_, prompter_, services_.network ? *services_.network : system, this);
        dialog.exec();
        // Read again however the dialog ended, so the shared values and the label follow what is
        // stored.
        LoadAP7ServerInfo(shared_, store_);
        showServerLine();
    });
}

// Gives true only after the query was built and the preview was not refused. On any other outcome,
// an exception inside the guarded step included, the window stays open with its choices.
bool frmAP7GetClaims::next() {
    bool handedOver = false;
    common::ErrorGuard guard(prompter_, "cmdNext_Click");
    guard.step(10, [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool built = false;
        try {
            built = AP7SelectionNext(choices(), shared_, store_, prompter_);
        } catch (...) {
            // Override cursors stack, so each set needs one restore. It is done here before
            // rethrowing, so that the guard's error box does not appear under the wait cursor.
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        if (!built)
            return;
        // With no openPreview set, a built query alone counts as handed over.
        if (services_.openPreview && !services_.openPreview())
            return;
        handedOver = true;
        // The deletion that follows a close is deferred to the event loop, so the code after this
        // call still runs on a living window.
        close();
    });
    return handedOver;
}

// Fills one code field from the lookup, index 0 to 13, where 7 and above are To fields. Reached
// from the lookup buttons and from F3 or F5 in a field.
void frmAP7GetClaims::lookup(int index) {
    common::ErrorGuard guard(prompter_, "cmdLookup_Click");
    guard.step(10, [&] {
        if (form_.cboAPPractice->currentText().isEmpty()) {
            prompter_.messageBox("You must first select a practice to pull your claims from on the Options screen.",
                                 "Please Select a Practice", dlg::Buttons::OKOnly, dlg::Icon::None);
            tbsOptions_->setCurrentIndex(0);
            return;
        }
        // Set before the dialog is made, since the dialog receives shared_ and the prefix must
        // belong to the practice now selected.
        shared_.APPracticePrefix = PracticePrefix(ui::toCp1252(form_.cboAPPractice->currentText()));
        std::string code;
        if (services_.lookup) {
            code = services_.lookup(index);
        } else {
            frmAP7Lookup dialog(lookupKindOfButton(index), shared_, store_, prompter_, services_.open, this);
            dialog.exec();
            code = dialog.answer();
        }
        // An empty answer means no code was picked, and the field keeps its text.
        if (code.empty())
            return;
        form_.txtRange[static_cast<std::size_t>(index)]->setText(ui::fromCp1252(code));
        // A From code also fills its To field when that is empty, making a range of one code:
        // index 2 fills 2 and 9. An existing To value is kept, and a To lookup never changes the
        // From field.
        if (index < 7 && form_.txtRange[static_cast<std::size_t>(index + 7)]->text().isEmpty())
            form_.txtRange[static_cast<std::size_t>(index + 7)]->setText(ui::fromCp1252(code));
    });
}

// Runs before the field's own handling. Returning true swallows the event; the cases that break
// let the field process it as usual.
bool frmAP7GetClaims::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field)
        return QWidget::eventFilter(watched, event);
    const auto found = std::find(form_.txtRange.begin(), form_.txtRange.end(), field);
    // Position in txtRange, or -1 for the bill and date fields, which therefore skip the code-only
    // behaviour below.
    const int index = found == form_.txtRange.end() ? -1 : static_cast<int>(found - form_.txtRange.begin());
    const bool dateField = field == form_.txtBillDateFrom || field == form_.txtBillDateTo || field == form_.txtDtLastPrintedFrom ||
                           field == form_.txtDtLastPrintedTo;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only the keypad's plus and minus step a date; the same signs on the main keys are typed
        // normally.
        const bool keypad = key->modifiers() & Qt::KeypadModifier;
        if (dateField && keypad && (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Minus)) {
            // The keypad flag is masked out first, then the rest must be exactly Shift. Ctrl+Shift
            // therefore does not count as Shift alone.
            const bool shiftAlone = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
            // When steppedDate gives no date the text stays as it is, but the key is still
            // consumed.
            if (const auto stepped =
                    steppedDate(text(field), key->key() == Qt::Key_Plus ? DateStep::Later : DateStep::Earlier,
                                shiftAlone, common::DateTime::now()))
                field->setText(ui::fromCp1252(*stepped));
            return true;  // the key's own character is not typed
        }
        if (index >= 0 && (key->key() == Qt::Key_F3 || key->key() == Qt::Key_F5)) {
            lookup(index);
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Done on release, when the typed letter is already in the text. setText() puts the caret
        // at the end, so its position is saved and put back to allow typing in the middle of a
        // code.
        if (index >= 0 && !key->text().isEmpty() && key->text().at(0).isLetter()) {
            const int caret = field->cursorPosition();
            field->setText(field->text().toUpper());
            field->setCursorPosition(caret);
        }
        break;
    }
    case QEvent::FocusIn:
        // Entering an empty To field copies its From field, for instance field 9 from field 2. An
        // entered value is not overwritten.
        if (index >= 7 && field->text().isEmpty())
            field->setText(form_.txtRange[static_cast<std::size_t>(index - 7)]->text());
        if (field == form_.txtBillDateTo && field->text().isEmpty())
            field->setText(form_.txtBillDateFrom->text());
        // Deferred because this filter runs before the field handles the focus itself, which could
        // replace the selection. The field as context cancels the call if it is deleted first.
        if (index >= 0 && !field->text().isEmpty())
            QTimer::singleShot(0, field, [field] { field->selectAll(); });
        // Selects from the caret to the end, not the whole text. The length passed may overshoot
        // and QLineEdit cuts it off: with the caret at 2 in five characters, three are selected.
        if ((field == form_.txtBillingFrom || field == form_.txtBillingTo) && !field->text().isEmpty())
            QTimer::singleShot(0, field, [field] { field->setSelection(field->cursorPosition(), field->text().size()); });
        break;
    case QEvent::FocusOut:
        // The bill range copies when From is left, not when To is entered, so To is already filled
        // by the time it gets the focus.
        if (field == form_.txtBillingFrom && form_.txtBillingTo->text().isEmpty())
            form_.txtBillingTo->setText(form_.txtBillingFrom->text());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Makes Enter act like Tab, except on Next, where it starts the query. Escape closes the window as
// Cancel does.
void frmAP7GetClaims::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == cmdNext_) {
            next();
        } else {
            // The Ranges page is shown before the focus moves, since widgets on a hidden page
            // cannot take the focus.
            if (focused == form_.txtDtLastPrintedTo)
                tbsOptions_->setCurrentIndex(1);
            focusNextChild();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qm::altapoint::ap7
