/*
 * Runs the dialog that shows and edits one report's properties, either for the selected row of the
 * mailbox list or for a file to be added. Values travel from the row through fill() into the
 * widgets, and back through fields() into ApplyReportProperties, whose result decides whether the
 * dialog stays open. The enabled state of the Apply button is the record of unsaved changes: OK,
 * Cancel and the close box all read it. In Add mode load() has to run after construction, since it
 * asks for the file.
 */
#include "responses/ui/frmQMailProps.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>

#include "common/error_guard.h"
#include "platform/fs/fs.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::responses {
namespace {

constexpr const char* kTextFilter = "Text Files (*.txt)|*.txt|All Files(*.*)|*.*";
// Positions are in twips and pass through ui::toPixels. The field column ends at 3240 + 3240 =
// 6480, level with the explanation text (120 + 6360).
constexpr int kLabelLeft = 120, kLabelWidth = 3000, kFieldLeft = 3240, kFieldWidth = 3240, kRowTop = 1200;
constexpr int kRowStep = 420, kBrowseWidth = 360;

QString qt(const std::string& text) { return ui::fromCp1252(text); }
std::string cp(const QString& text) { return ui::toCp1252(text); }

}  // namespace

frmQMailProps::frmQMailProps(std::filesystem::path dataFolder, dlg::Prompter& prompter, dlg::FileChooser& chooser,
                             MailboxList& list, bool addMode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dataFolder_(std::move(dataFolder)),
      prompter_(prompter),
      chooser_(chooser),
      list_(list),
      addMode_(addMode) {
    setObjectName(QStringLiteral("frmQMailProps"));
    setWindowTitle(QStringLiteral("Add\\Edit Report File Properties"));
    auto* explanation = new QLabel(
        QStringLiteral("You can modify the properties of the report files in order to better track and manage the "
                       "many reports you will receive from a carrier. For example, the Note\\Description field is "
                       "designed specifically for you to put a note to yourself such as \"Fixed and resent on "
                       "10/2/03\"."),
        this);
    explanation->setObjectName(QStringLiteral("lblExplanation"));
    explanation->setWordWrap(true);
    explanation->setGeometry(ui::toPixels(QRect(120, 120, 6360, 960)));

    // The lambdas capture top by reference, so each control lands on the row that is current when
    // they are called, and the order of the statements is the layout. The rows fall at 1200, 1620,
    // 2040 and 2460; the taller note box moves the next one to 3315, and the buttons end up at
    // 4695.
    int top = kRowTop;
    auto label = [&](const char* name, const char* text, int height = 285) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        l->setGeometry(ui::toPixels(QRect(kLabelLeft, top, kLabelWidth, height)));
    };
    auto line = [&](const char* name, int width = kFieldWidth) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(ui::toPixels(QRect(kFieldLeft, top, width, 285)));
        // textChanged also fires on setText from code, which is why fill() raises filling_.
        connect(e, &QLineEdit::textChanged, this, &frmQMailProps::changed);
        return e;
    };
    auto browse = [&](const char* name) {
        auto* b = new QPushButton(QStringLiteral("..."), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(ui::toPixels(QRect(kFieldLeft + kFieldWidth - kBrowseWidth, top, kBrowseWidth, 285)));
        return b;
    };

    label("Label1", "Report File Name");
    // The box gives up the button's 360 and a gap of 60: it is 2820 wide and ends at 6060, and the
    // button starts at 6120.
    txtReportFile_ = line("txtReportFile", kFieldWidth - kBrowseWidth - 60);
    auto* cmdBrowseForReport = browse("cmdBrowseForReport");
    top += kRowStep;
    label("Label2", "Type of Report");
    cboReportType_ = new QComboBox(this);
    cboReportType_->setObjectName(QStringLiteral("cboReportType"));
    cboReportType_->setEditable(true);
    cboReportType_->setGeometry(ui::toPixels(QRect(kFieldLeft, top, kFieldWidth, 315)));
    for (const char* type : kReportTypes) cboReportType_->addItem(QString::fromLatin1(type));
    // Adding items to an empty combo box selects the first one; this and the cleared text leave no
    // type preselected. The signals are connected afterwards because changed() uses cmdApply_,
    // which does not exist yet.
    cboReportType_->setCurrentIndex(-1);
    cboReportType_->setEditText(QString());
    connect(cboReportType_, &QComboBox::editTextChanged, this, &frmQMailProps::changed);
    // activated also reports picking the type already shown, which leaves the text unchanged and
    // so sends no editTextChanged.
    connect(cboReportType_, &QComboBox::activated, this, &frmQMailProps::changed);
    top += kRowStep;
    label("Label3", "Source of Report");
    txtReportSource_ = line("txtReportSource", kFieldWidth - kBrowseWidth - 60);
    auto* cmdGetSource = browse("cmdGetSource");
    top += kRowStep;
    label("Label4", "Note\\ Description about this Report File", 600);
    txtReportNote_ = new QTextEdit(this);
    txtReportNote_->setObjectName(QStringLiteral("txtReportNote"));
    txtReportNote_->setAcceptRichText(false);
    txtReportNote_->setGeometry(ui::toPixels(QRect(kFieldLeft, top, kFieldWidth, 735)));
    connect(txtReportNote_, &QTextEdit::textChanged, this, &frmQMailProps::changed);
    top += 735 + 120;
    label("Label5", "Date this Report was Received:");
    txtReportReceivedDate_ = line("txtReportReceivedDate");
    top += kRowStep;
    label("Label6", "Date this report was first viewed:");
    txtFirstViewed_ = line("txtFirstViewed");
    top += kRowStep;
    label("Label7", "Claim batch this report refers to:");
    txtClaimBatch_ = line("txtClaimBatch");
    top += kRowStep + 120;
    auto button = [&](const char* name, const char* text, int left) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(ui::toPixels(QRect(left, top, 1095, 375)));
        return b;
    };
    cmdOK_ = button("cmdOK", "&OK", 3000);
    cmdCancel_ = button("cmdCancel", "&Cancel", 4200);
    cmdApply_ = button("cmdApply", "&Apply", 5400);
    cmdOK_->setDefault(true);
    setFixedSize(ui::toPixels(QSize(6615, top + 375 + 160)));

    mnuSource_ = new QMenu(this);
    mnuSource_->setObjectName(QStringLiteral("mnuSource"));

    connect(cmdBrowseForReport, &QPushButton::clicked, this, &frmQMailProps::cmdBrowseForReport_Click);
    connect(cmdGetSource, &QPushButton::clicked, this, &frmQMailProps::cmdGetSource_Click);
    connect(cmdOK_, &QPushButton::clicked, this, &frmQMailProps::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmQMailProps::cmdCancel_Click);
    connect(cmdApply_, &QPushButton::clicked, this, &frmQMailProps::cmdApply_Click);

    // Form_Load: the fields of the selected report (Edit) and the source menu.
    if (!addMode_) {
        const std::size_t index = list_.firstSelected();
        // With no row selected the index fails this test and the fields stay blank.
        if (index < list_.rows.size()) {
            // Kept apart from the text box, where the user may type another name; Apply passes
            // both, the old name and the new.
            reportFileAtLoad_ = list_.rows[index].file;
            fill(list_.rows[index]);
        }
    }
    std::vector<std::string> names;
    try {
        names = reportSourceNames(dataFolder_);
    } catch (const std::exception&) {
        // Without a carrier table the menu offers its one empty item.
    }
    if (names.empty()) names.emplace_back();
    for (const std::string& name : names) {
        QAction* item = mnuSource_->addAction(qt(name));
        // The name is captured by copy because the menu outlives the loop. setText runs changed(),
        // so picking a different source enables Apply.
        connect(item, &QAction::triggered, this, [this, name] { txtReportSource_->setText(qt(name)); });
    }
    cmdApply_->setEnabled(false);
}

// Loads the widgets without marking a change: the signals arrive during the setters, while
// filling_ is still true. An early return added here would leave changed() switched off.
void frmQMailProps::fill(const ReportProperties& p) {
    filling_ = true;
    txtReportFile_->setText(qt(p.file));
    cboReportType_->setEditText(qt(p.type));
    txtReportSource_->setText(qt(p.from));
    txtReportNote_->setPlainText(qt(p.note));
    txtReportReceivedDate_->setText(qt(p.received));
    txtFirstViewed_->setText(qt(p.viewed));
    txtClaimBatch_->setText(qt(p.batch));
    filling_ = false;
}

// Returns false when the user cancelled the file chooser in Add mode; the dialog has then already
// been rejected and should not be shown.
bool frmQMailProps::load() {
    if (!addMode_) return true;
    cmdBrowseForReport_Click();
    return !closing_;
}

ReportProperties frmQMailProps::fields() const {
    // The values are matched by position: file, type, from, note, received, viewed, batch.
    return {cp(txtReportFile_->text()),         cp(cboReportType_->currentText()), cp(txtReportSource_->text()),
            cp(txtReportNote_->toPlainText()),  cp(txtReportReceivedDate_->text()), cp(txtFirstViewed_->text()),
            cp(txtClaimBatch_->text())};
}

bool frmQMailProps::applyEnabled() const { return cmdApply_->isEnabled(); }

void frmQMailProps::changed() {
    if (!filling_) cmdApply_->setEnabled(true);
}

void frmQMailProps::cmdBrowseForReport_Click() {
    const std::optional<std::string> chosen = chooser_.openFile({"", kTextFilter, "", ""});
    if (!chosen) {
        // Without a file there is nothing to add, so cancelling ends the dialog in Add mode; in
        // Edit mode the fields stay as they were. closing_ is set before reject() so that a close
        // event on the way does not ask again.
        if (addMode_) {
            closing_ = true;
            reject();
        }
        return;
    }
    if (chosen->empty()) return;
    // Starts from the current fields so that entries already typed are handed on with the chosen
    // file.
    ReportProperties p = fields();
    takeChosenFile(p, *chosen);
    fill(p);
    // The choice is a change: Apply (and OK) store it.
    cmdApply_->setEnabled(true);
}

void frmQMailProps::cmdGetSource_Click() { mnuSource_->popup(QCursor::pos()); }

void frmQMailProps::cmdApply_Click() {
    const ApplyResult result =
        ApplyReportProperties(dataFolder_, prompter_, addMode_, reportFileAtLoad_, fields(), list_);
    switch (result) {
        case ApplyResult::Saved:
            // The next Apply must look for the new name: after A.txt is saved as B.txt, it passes
            // B.txt as the old one.
            if (!addMode_) reportFileAtLoad_ = fields().file;
            cmdApply_->setEnabled(false);
            break;
        case ApplyResult::BadViewedDate:
            // Apply stays enabled after a bad date, which keeps OK from closing; the selected text
            // can be typed over.
            txtFirstViewed_->selectAll();
            break;
        case ApplyResult::BadReceivedDate:
            txtReportReceivedDate_->selectAll();
            break;
        case ApplyResult::AlreadyListed:
            cmdApply_->setEnabled(false);
            closing_ = true;
            accept();
            break;
        case ApplyResult::FileNotFound:
        case ApplyResult::Failed:
            break;
    }
}

void frmQMailProps::cmdOK_Click() {
    if (cmdApply_->isEnabled()) cmdApply_Click();
    // Apply still being enabled means the save did not go through, so the dialog stays open. With
    // nothing changed, OK closes without saving.
    if (!cmdApply_->isEnabled()) {
        closing_ = true;
        accept();
    }
}

void frmQMailProps::cmdCancel_Click() {
    if (cmdApply_->isEnabled() &&
        prompter_.messageBox("You have made changes to this report. Are you sure you wish to exit without making "
                             "changes?",
                             "Exit without saving changes?", dlg::Buttons::YesNo, dlg::Icon::None,
                             2) != dlg::UserReply::Yes)
        return;
    closing_ = true;
    reject();
}

void frmQMailProps::closeEvent(QCloseEvent* event) {
    // The decision to close was already made by OK, Cancel or a cancelled chooser, so no question
    // is asked.
    if (closing_) {
        QDialog::closeEvent(event);
        return;
    }
    // The close box asks like Cancel.
    event->ignore();
    // The event is already ignored, so an answer other than Yes leaves the window open; Yes closes
    // it through reject().
    cmdCancel_Click();
}

}  // namespace qm::responses
