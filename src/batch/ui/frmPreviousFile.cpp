// The shared values come before any Qt header.
#include "common/shared_values.h"

#include "batch/ui/frmPreviousFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTreeWidget>

#include "platform/ui/pick_child_window.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"
#include "platform/ui/help_viewer.h"

namespace qm::batch {

namespace {

// Lets the user pick a carrier's earlier file and hands it on for processing. The widgets pass
// input to logic_, which owns the rows, and render() refills the tree from it after a listing or a
// sort. The selection travels the other way, from the tree into the rows through
// selectionChanged(). Text is CP1252 in logic_ and QString in the widgets, so it is converted at
// each crossing.
const std::vector<ListColumn>& columns() {
    static const std::vector<ListColumn> list = {
        {"File Name", kDefaultColumnTwips}, {"File Date", 2100}, {"File Size", 850}, {"Sort Date", 0}};
    return list;
}

}  // namespace

SortMemory& frmPreviousFile::sortMemory() {
    static SortMemory memory;
    return memory;
}

frmPreviousFile* frmPreviousFile::open(QMdiArea* area, common::SharedValues& shared, dlg::Prompter& prompter,
                                       RunStarter& runs) {
    if (auto* window = activateLoaded<frmPreviousFile>(area)) return window;
    auto* window = new frmPreviousFile(shared, prompter, runs);
    window->Form_Load(area);
    return window;
}

frmPreviousFile::frmPreviousFile(common::SharedValues& shared, dlg::Prompter& prompter, RunStarter& runs)
    : logic_(shared, prompter, runs, sortMemory()) {
    setObjectName(QStringLiteral("frmPreviousFile"));
    setWindowTitle(QStringLiteral("Process Previous File"));
    qm::ui::setHelpTopic(this, kPreviousFileHelpTopic);
    setFixedSize(ui::toPixels(QSize(kWidthTwips, kHeightTwips)));

    auto* label1 = new QLabel(QStringLiteral("Showing Previous Files for :"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(twipsRect(240, 120, 2055, 255));

    cboLCarrier_ = new QComboBox(this);
    cboLCarrier_->setObjectName(QStringLiteral("cboLCarrier"));
    cboLCarrier_->setEditable(true);
    cboLCarrier_->setInsertPolicy(QComboBox::NoInsert);
    // The height comes from the style, since a combo box cannot sensibly be forced to a fixed one.
    cboLCarrier_->setGeometry(ui::toPixels(2280), ui::toPixels(80), ui::toPixels(2295),
                              cboLCarrier_->sizeHint().height());
    // activated comes only from the user, so filling the box by program starts no listing.
    connect(cboLCarrier_, &QComboBox::activated, this, &frmPreviousFile::cboLCarrier_Click);
    // Typing only stores the text in logic_; the list is not refilled until an entry is chosen or
    // a check box clicked.
    connect(cboLCarrier_, &QComboBox::editTextChanged, this,
            [this](const QString& text) { logic_.setCarrierText(ui::toCp1252(text)); });

    lblCARABBR_ = new QLabel(this);
    lblCARABBR_->setObjectName(QStringLiteral("lblCARABBR"));
    lblCARABBR_->hide();

    ckShowFinished_ = new QCheckBox(QStringLiteral("Show &Finished Files"), this);
    ckShowFinished_->setObjectName(QStringLiteral("ckShowFinished"));
    ckShowFinished_->setGeometry(twipsRect(120, 480, 2055, 255));
    ckShowFinished_->setChecked(true);
    // clicked, unlike toggled, is not sent by setChecked(), so setting the initial tick never
    // starts a listing.
    connect(ckShowFinished_, &QCheckBox::clicked, this, &frmPreviousFile::ckShow_Click);

    ckShowUncorrected_ = new QCheckBox(QStringLiteral("Show &Uncorrected Files"), this);
    ckShowUncorrected_->setObjectName(QStringLiteral("ckShowUncorrected"));
    ckShowUncorrected_->setGeometry(twipsRect(2520, 480, 2295, 255));
    ckShowUncorrected_->setChecked(true);
    connect(ckShowUncorrected_, &QCheckBox::clicked, this, &frmPreviousFile::ckShow_Click);

    lstPreviousFiles_ = new QTreeWidget(this);
    lstPreviousFiles_->setObjectName(QStringLiteral("lstPreviousFiles"));
    lstPreviousFiles_->setGeometry(twipsRect(120, 840, 4455, 3015));
    lstPreviousFiles_->setSelectionMode(QAbstractItemView::SingleSelection);
    setUpReportList(lstPreviousFiles_, columns());
    connect(lstPreviousFiles_->header(), &QHeaderView::sectionClicked, this,
            &frmPreviousFile::lstPreviousFiles_ColumnClick);
    connect(lstPreviousFiles_, &QTreeWidget::itemSelectionChanged, this, &frmPreviousFile::selectionChanged);
    connect(lstPreviousFiles_, &QTreeWidget::itemDoubleClicked, this, [this] { lstPreviousFiles_DblClick(); });

    auto* cmdProcess = new QPushButton(QStringLiteral("Pr&ocess"), this);
    cmdProcess->setObjectName(QStringLiteral("cmdProcessPrevFile"));
    cmdProcess->setGeometry(twipsRect(2880, 3960, 1695, 375));
    connect(cmdProcess, &QPushButton::clicked, this, &frmPreviousFile::lstPreviousFiles_DblClick);

    auto* cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancelPrevFile"));
    cmdCancel->setGeometry(twipsRect(120, 3960, 1455, 375));
    connect(cmdCancel, &QPushButton::clicked, this, &frmPreviousFile::cmdCancelPrevFile_Click);

    // The window sees every key first (Enter and Esc), also inside the box.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    // findChildren() leaves out the window itself, so it is added here. This has to stay at the
    // end: a child made later would not be watched, and Enter and Esc would not work in it.
    installEventFilter(this);
}

void frmPreviousFile::Form_Load(QMdiArea* area) {
    // This goes first, because the carriers, the carrier text and the abbreviation are read from
    // logic_ right after it.
    logic_.FormLoad();
    {
        // Adding the first entry makes it current and changes the edit text; unblocked, that would
        // overwrite the carrier text in logic_ before it is read below.
        const QSignalBlocker block(cboLCarrier_);
        for (const CarrierChoice& carrier : logic_.carriers()) cboLCarrier_->addItem(ui::fromCp1252(carrier.name));
        cboLCarrier_->setEditText(ui::fromCp1252(logic_.carrierText()));
    }
    lblCARABBR_->setText(ui::fromCp1252(logic_.carrierAbbr()));
    render();
    showChildWindow(area, this);
}

void frmPreviousFile::render() {
    // The cells are views, not copies, so the row texts must stay unchanged until fillReportList()
    // has returned.
    std::vector<std::vector<std::string_view>> texts;
    std::vector<bool> selected;
    for (const PreviousFileRow& row : logic_.rows()) {
        texts.push_back({row.fileName, row.fileDate, row.fileSize, row.sortDate});
        selected.push_back(row.selected);
    }
    fillReportList(lstPreviousFiles_, texts, selected, columns());
}

void frmPreviousFile::selectionChanged() {
    const std::vector<bool> flags = selectedRows(lstPreviousFiles_);
    auto& rows = logic_.rows();
    // Rows and flags are matched by position, and the shorter one sets the limit: with 5 rows and
    // 3 flags, rows 3 and 4 keep their state.
    for (std::size_t i = 0; i < rows.size() && i < flags.size(); ++i) rows[i].selected = flags[i];
}

void frmPreviousFile::cboLCarrier_Click(int index) {
    // A negative index names no entry, so the carrier text stays as it is and the listing below
    // uses that.
    if (index >= 0) logic_.setCarrierText(ui::toCp1252(cboLCarrier_->itemText(index)));
    listCarrier(kCarrierClickHandler);
}

void frmPreviousFile::listCarrier(std::string_view handler) {
    // The label and the tree are refreshed after this call, so that both show the state it leaves
    // in logic_.
    logic_.CarrierClick(handler);
    lblCARABBR_->setText(ui::fromCp1252(logic_.carrierAbbr()));
    render();
}

// ckShowFinished_Click and ckShowUncorrected_Click: each names itself in its error box.
void frmPreviousFile::ckShow_Click() {
    // Both boxes are stored whichever was clicked, so the listing works with the pair as shown on
    // the screen.
    logic_.setShowFinished(ckShowFinished_->isChecked());
    logic_.setShowUncorrected(ckShowUncorrected_->isChecked());
    // sender() is set only in a call made through a signal; a direct call would report the
    // finished handler's name.
    listCarrier(sender() == ckShowUncorrected_ ? kShowUncorrectedHandler : kShowFinishedHandler);
}

void frmPreviousFile::lstPreviousFiles_ColumnClick(int section) {
    // Qt counts sections from 0 and ColumnClick() gets them counted from 1: a click on File Date,
    // section 1, passes 2.
    logic_.ColumnClick(section + 1);
    render();
}

void frmPreviousFile::lstPreviousFiles_DblClick() {
    // When Process() returns false the window stays open with its list, and the user can choose
    // again.
    if (logic_.Process()) closeWindow();
}

void frmPreviousFile::cmdCancelPrevFile_Click() { closeWindow(); }

void frmPreviousFile::closeWindow() { frameOf(this)->close(); }

bool frmPreviousFile::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            lstPreviousFiles_DblClick();
            // The key ends here, so Enter in the carrier box does not choose an entry: it
            // processes the selected file.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeWindow();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::batch
