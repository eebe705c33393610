// The shared values come before any Qt header (see frmAddCrystalTemplate.h).
#include "common/shared_values.h"

#include "finishing/ui/frmAddCrystalTemplate.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/error_guard.h"
#include "common/routines.h"
#include "common/tables/pack_table.h"
#include "platform/fs/fs.h"
#include "platform/sound/sound.h"
#include "platform/ui/cp1252.h"

namespace qm::finishing {

namespace {

constexpr const char* kCaption = "Add Crystal Reports Template";
constexpr const char* kExplanation =
    "You can add your own custom crystal reports!!! The table below shows the description, path and file name of "
    "several crystal reports templates that come with your program. These templates are used to generate high "
    "quality reports for your error summary, claims summary, and history reports. Use this screen to add new "
    "templates, allowing you to make your reports exactly what YOU want them to be!";

// navigate() receives these as plain int and takes any value but the first three as Last.
enum Move { First, Previous, Next, Last };

}  // namespace

// Wires the form and fills the combo box but opens no list; that waits for tmrGo_ or a choice by
// the user. The widgets belong to the form through their Qt parents and are deleted with it.
frmAddCrystalTemplate::frmAddCrystalTemplate(common::SharedValues& shared, dlg::Prompter& prompter, QWidget* parent)
    : QDialog(parent), shared_(shared), prompter_(prompter), list_(shared.DataFolder) {
    setObjectName(QStringLiteral("frmAddCrystalTemplate"));
    setWindowTitle(QLatin1String(kCaption));

    lblCrystalTemplates_ = new QLabel(QLatin1String(kExplanation), this);
    lblCrystalTemplates_->setObjectName(QStringLiteral("lblCrystalTemplates"));
    lblCrystalTemplates_->setWordWrap(true);

    lblShowReports_ = new QLabel(tr("Report Template Type:"), this);
    lblShowReports_->setObjectName(QStringLiteral("lblShowReports"));
    cboReportType_ = new QComboBox(this);
    cboReportType_->setObjectName(QStringLiteral("cboReportType"));

    // The record navigator: arrows to the first, previous, next and last row.
    dtaReports_ = new QWidget(this);
    dtaReports_->setObjectName(QStringLiteral("dtaReports"));
    auto* navigator = new QHBoxLayout(dtaReports_);
    navigator->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* name;
        const char* text;
        Move move;
    } arrows[] = {{"cmdFirst", "|<", First}, {"cmdPrevious", "<", Previous}, {"cmdNext", ">", Next},
                  {"cmdLast", ">|", Last}};
    auto* caption = new QLabel(tr("Pick a Report"), dtaReports_);
    caption->setAlignment(Qt::AlignCenter);
    caption->setFrameShape(QFrame::StyledPanel);
    for (int i = 0; i < 4; ++i) {
        auto* arrow = new QToolButton(dtaReports_);
        arrow->setObjectName(QLatin1String(arrows[i].name));
        arrow->setText(QLatin1String(arrows[i].text));
        // Copied so that the lambda holds the value itself; arrows is a local array that is gone
        // when a button is clicked.
        const int move = arrows[i].move;
        connect(arrow, &QToolButton::clicked, this, [this, move] { navigate(move); });
        navigator->addWidget(arrow);
        if (i == 1)
            navigator->addWidget(caption, 1);
    }

    lblDescription_ = new QLabel(tr("Description of Report"), this);
    lblDescription_->setObjectName(QStringLiteral("lblDescription"));
    txtRptDescription_ = new QLineEdit(this);
    txtRptDescription_->setObjectName(QStringLiteral("txtRptDescription"));
    lblRptFile_ = new QLabel(tr("Report File Path and Name"), this);
    lblRptFile_->setObjectName(QStringLiteral("lblRptFile"));
    txtRptFile_ = new QLineEdit(this);
    txtRptFile_->setObjectName(QStringLiteral("txtRptFile"));

    cmdBrowse_ = new QPushButton(tr("&Browse..."), this);
    cmdBrowse_->setObjectName(QStringLiteral("cmdBrowse"));
    cmdAdd_ = new QPushButton(tr("&Add"), this);
    cmdAdd_->setObjectName(QStringLiteral("cmdAdd"));
    cmdRemove_ = new QPushButton(tr("&Remove"), this);
    cmdRemove_->setObjectName(QStringLiteral("cmdRemove"));
    cmdDone_ = new QPushButton(tr("&Done"), this);
    cmdDone_->setObjectName(QStringLiteral("cmdDone"));
    // Push buttons in a dialog are auto-default, so Enter could otherwise press Done and close the
    // form.
    cmdDone_->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(lblShowReports_, 0, 0);
    grid->addWidget(cboReportType_, 0, 1, 1, 2);
    grid->addWidget(dtaReports_, 1, 0, 1, 3);
    grid->addWidget(lblDescription_, 2, 0);
    grid->addWidget(txtRptDescription_, 2, 1, 1, 2);
    grid->addWidget(lblRptFile_, 3, 0);
    grid->addWidget(txtRptFile_, 3, 1);
    grid->addWidget(cmdBrowse_, 3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAdd_);
    buttons->addWidget(cmdRemove_);
    buttons->addStretch();
    buttons->addWidget(cmdDone_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCrystalTemplates_);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(560, 300);

    // activated is sent for a choice by the user, not for setCurrentIndex(). Form_Load can
    // therefore clear the selection without running the handler, and tmrGo_Timer has to call it
    // directly.
    connect(cboReportType_, QOverload<int>::of(&QComboBox::activated), this,
            &frmAddCrystalTemplate::cboReportType_Click);
    connect(cmdBrowse_, &QPushButton::clicked, this, &frmAddCrystalTemplate::cmdBrowse_Click);
    connect(cmdAdd_, &QPushButton::clicked, this, &frmAddCrystalTemplate::cmdAdd_Click);
    connect(cmdRemove_, &QPushButton::clicked, this, &frmAddCrystalTemplate::cmdRemove_Click);
    connect(cmdDone_, &QPushButton::clicked, this, &frmAddCrystalTemplate::cmdDone_Click);
    // textEdited is sent for typing but not for setText(), so showRow() can fill the boxes without
    // writing the same texts back into list_. Code that sets a box on its own must update list_
    // too, as cmdBrowse_Click does.
    connect(txtRptDescription_, &QLineEdit::textEdited, this,
            [this](const QString& text) { list_.setDescription(ui::toCp1252(text)); });
    connect(txtRptFile_, &QLineEdit::textEdited, this,
            [this](const QString& text) { list_.setReportFile(ui::toCp1252(text)); });

    // The timeout needs a running event loop, so edit() can still set the report type after the
    // constructor has returned and before exec().
    tmrGo_ = new QTimer(this);
    tmrGo_->setObjectName(QStringLiteral("tmrGo"));
    tmrGo_->setInterval(1);
    tmrGo_->setSingleShot(true);
    connect(tmrGo_, &QTimer::timeout, this, &frmAddCrystalTemplate::tmrGo_Timer);

    Form_Load();
    tmrGo_->start();
}

void frmAddCrystalTemplate::Form_Load() {
    common::ErrorGuard guard(prompter_, "Form_Load");
    guard.step(10, [&] {
        // tmrGo_Timer selects by comboIndex, so the order in which the items are added must agree
        // with that number.
        for (const TemplateListKind& kind : templateListKinds())
            cboReportType_->addItem(QLatin1String(kind.comboText));
        // Adding the first item to an empty combo box selects it. Without this reset a type would
        // appear chosen while no list is open.
        cboReportType_->setCurrentIndex(-1);
    });
    showRow();
}

// list_ holds the data and the boxes mirror its current row, so handlers that may move to another
// row call this afterwards. Without a row the boxes and Browse are disabled, and no edit can reach
// list_ from them.
void frmAddCrystalTemplate::showRow() {
    txtRptDescription_->setText(ui::fromCp1252(list_.description()));
    txtRptFile_->setText(ui::fromCp1252(list_.reportFile()));
    const bool row = list_.hasRow();
    txtRptDescription_->setEnabled(row);
    txtRptFile_->setEnabled(row);
    cmdBrowse_->setEnabled(row);
}

void frmAddCrystalTemplate::tmrGo_Timer() {
    common::ErrorGuard guard(prompter_, "tmrGo_Timer");
    guard.step(10, [&] {
        tmrGo_->stop();
        if (const auto kind = templateListKind(ui::toCp1252(openingText_))) {
            cboReportType_->setCurrentIndex(kind->comboIndex);
            cboReportType_Click();  // selecting the item runs its click handling
        }
    });
}

void frmAddCrystalTemplate::cboReportType_Click() {
    common::ErrorGuard guard(prompter_, "cboReportType_Click");
    guard.step(10, [&] {
        // The kind is looked up by the displayed text, not by the index; a text without a kind
        // leaves list_ as it is.
        if (const auto kind = templateListKind(ui::toCp1252(cboReportType_->currentText())))
            list_.open(*kind);
    });
    showRow();
}

void frmAddCrystalTemplate::navigate(int how) {
    common::ErrorGuard guard(prompter_, "dtaReports_Reposition");
    guard.step(10, [&] {
        switch (how) {
        case First: list_.moveFirst(); break;
        case Previous: list_.movePrevious(); break;
        case Next: list_.moveNext(); break;
        default: list_.moveLast(); break;
        }
    });
    showRow();
}

void frmAddCrystalTemplate::cmdBrowse_Click() {
    common::ErrorGuard guard(prompter_, "cmdBrowse_Click");
    guard.step(10, [&] {
        const std::string current = ui::toCp1252(txtRptFile_->text());
        std::string start = shared_.DataFolder;
        // With an empty path, or one starting with %, the dialog starts in the data folder.
        // Otherwise the text is cut at its last slash or backslash: C:\Reports\my.rpt starts in
        // C:\Reports, and a bare my.rpt leaves the folder empty.
        if (!current.empty() && current[0] != '%') {
            const std::size_t cut = current.find_last_of("\\/");
            start = cut == std::string::npos ? std::string() : current.substr(0, cut);
        }
        QFileDialog dialog(this, QString(), ui::fromCp1252(start));
        dialog.setObjectName(QStringLiteral("cdlFileFindBox"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;  // cancelled: the text stays
        const QString chosen = dialog.selectedFiles().constFirst();
        txtRptFile_->setText(chosen);
        list_.setReportFile(ui::toCp1252(chosen));
    });
}

void frmAddCrystalTemplate::cmdAdd_Click() {
    common::ErrorGuard guard(prompter_, "cmdAdd_Click");
    guard.step(10, [&] { list_.addNew(); });
    // Has to come before setFocus(): it enables the box when there is a row, and a disabled box
    // does not take the focus.
    showRow();
    txtRptDescription_->setFocus();
}

void frmAddCrystalTemplate::cmdRemove_Click() {
    common::ErrorGuard guard(prompter_, "cmdRemove_Click");
    // The return inside the step leaves just the lambda, so this flag tells the code after it
    // whether a row was removed.
    bool removed = false;
    guard.step(10, [&] {
        if (list_.removeCurrent()) {
            removed = true;
            return;
        }
        // The data folder's "can't do" sound; whether it plays does not matter.
        if (const auto sound = fs::findCaseBlind(shared_.DataFolder, kCantDoSound))
            sound::playAsync(*sound);
        prompter_.messageBox(kLastReportText, kLastReportTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
    });
    showRow();
    if (!removed)
        return;
    guard.step(20, [&] {
        // The table is only named here; edit() packs it once the form is gone. If Form_Unload()
        // refuses the closing, the name stays set and the packing happens after a later close.
        if (list_.kind())
            shared_.TableToPack = list_.kind()->tableFile;
        close();
    });
}

void frmAddCrystalTemplate::cmdDone_Click() {
    common::ErrorGuard guard(prompter_, "cmdDone_Click");
    // close() leads through reject() to done(), so the check in Form_Unload() runs for this button
    // as well.
    guard.step(10, [&] { close(); });
}

// Returns whether the form may close. complete starts as true, so only a false result of
// closingCheck() holds the form open; with no type selected, or no kind in list_, that check is
// skipped.
bool frmAddCrystalTemplate::Form_Unload() {
    common::ErrorGuard guard(prompter_, "Form_Unload");
    bool complete = true;
    guard.step(10, [&] {
        const auto kind = templateListKind(ui::toCp1252(cboReportType_->currentText()));
        if (!kind || !list_.kind())
            return;
        complete = list_.closingCheck(prompter_);
    });
    if (!complete) {
        // Shows the row that is current after the check, then puts the cursor in its file path.
        showRow();
        txtRptFile_->setFocus();
    }
    return complete;
}

// Accepting, rejecting, Escape and the window's close button all end here in a QDialog, so this
// one test covers them. Returning without the base call leaves the form open and exec() running.
void frmAddCrystalTemplate::done(int result) {
    if (!Form_Unload())
        return;  // the closing is cancelled
    QDialog::done(result);
}

void frmAddCrystalTemplate::edit(const QString& reportType, common::SharedValues& shared, dlg::Prompter& prompter,
                                 QWidget* parent) {
    {
        // The inner block destroys the form, and list_ with it, before PackDBF works on the table.
        frmAddCrystalTemplate editor(shared, prompter, parent);
        editor.setReportType(reportType);
        editor.exec();
    }
    if (shared.TableToPack.empty())
        return;
    common::ErrorGuard guard(prompter, "PackDBF");
    guard.step(10, [&] { common::tables::PackDBF(shared.DataFolder, shared.TableToPack); });
    // Cleared so that the next edit() does not pack the table again without a removal.
    shared.TableToPack.clear();
}

}  // namespace qm::finishing
