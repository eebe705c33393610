// The shared values come before any Qt header.
#include "common/shared_values.h"

#include "batch/ui/pick_file_window.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QPalette>
#include <QPushButton>
#include <QTreeWidget>

#include "platform/ui/pick_child_window.h"
#include "platform/ui/twips.h"
#include "platform/ui/help_viewer.h"

namespace qm::batch {

namespace {

constexpr const char* kCaption = "Which of the following batches would you like to process?";
constexpr const char* kNewInstructions =
    "There was more than one batch of claims ready to be processed. Please indicate whether you wish to process "
    "all available claim files, or select the file(s) you wish to process at this time.";
constexpr const char* kLastInstructions =
    "Below is a listing of all files that were found to be halted in the middle of their last session. Please "
    "indicate the file or file(s) you wish to process at this time.";

// Both kinds have six columns in the order of PickRow::column(0) to column(5), so a change here
// must be matched there and in the loop of render(). The last two are 1 twip wide: the file and
// its sort date stay in the list with practically nothing to see.
std::vector<ListColumn> columnsOf(PickListKind kind) {
    const bool isNew = kind == PickListKind::NewFiles;
    return {
        {isNew ? "Destination Payer" : "Destination Payor", 2500},
        {"File Date", isNew ? 2000 : 2200},
        {"File Size", kDefaultColumnTwips, true},
        {"Carrier Abbr", 500},
        {"File", 1},
        {"Sort Date", 1},
    };
}

}  // namespace

PickFileWindow::PickFileWindow(PickListKind kind, common::SharedValues& shared, dlg::Prompter& prompter,
                               reg::Store& settings, RunStarter& runs, SortMemory& memory, QWidget* parent)
    : QWidget(parent), logic_(kind, shared, prompter, settings, runs, memory) {
    const bool isNew = kind == PickListKind::NewFiles;
    setObjectName(isNew ? QStringLiteral("frmNewFile") : QStringLiteral("frmLastFile"));
    setWindowTitle(QString::fromLatin1(kCaption));
    qm::ui::setHelpTopic(this, isNew ? kNewFileHelpTopic : kLastFileHelpTopic);
    setFixedSize(ui::toPixels(QSize(kWidthTwips, kHeightTwips)));

    auto* lblInstructions = new QLabel(QString::fromLatin1(isNew ? kNewInstructions : kLastInstructions), this);
    lblInstructions->setObjectName(QStringLiteral("lblInstructions"));
    lblInstructions->setGeometry(twipsRect(120, 0, 6615, 735));
    lblInstructions->setWordWrap(true);
    lblInstructions->setFont(QFont(QStringLiteral("Times New Roman"), 11));

    auto* line1 = new QFrame(this);
    line1->setObjectName(QStringLiteral("Line1"));
    // Three pixels high, with the middle one at 840 twips: at 15 twips to the pixel that is pixel
    // 56, so the line covers 55 to 57.
    line1->setGeometry(ui::toPixels(120), ui::toPixels(840) - 1, ui::toPixels(6720 - 120), 3);
    // Without this a plain child widget does not paint its Window colour, and the palette set
    // below would not show.
    line1->setAutoFillBackground(true);
    QPalette linePalette = line1->palette();
    linePalette.setColor(QPalette::Window, palette().color(QPalette::Active, QPalette::Highlight));
    line1->setPalette(linePalette);

    list_ = new QTreeWidget(this);
    list_->setObjectName(isNew ? QStringLiteral("lsvNewFiles") : QStringLiteral("lsvLastFiles"));
    list_->setGeometry(twipsRect(120, 960, 6615, 1695));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUpReportList(list_, columnsOf(kind));
    connect(list_->header(), &QHeaderView::sectionClicked, this, &PickFileWindow::ColumnClick);
    // The list's selection reaches the logic only through this signal; the Process buttons do not
    // read the list themselves.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &PickFileWindow::selectionChanged);
    // A double-click acts on the whole selection, not on the item it reports; a plain press has
    // already narrowed the selection to that row.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { cmdProcessSelected_Click(); });

    // Only the new-files window has the check box. In the other the pointer stays null, which the
    // tab order and neverShowAgain() test for.
    if (isNew) {
        ckNeverShowAgain_ = new QCheckBox(
            QStringLiteral("&Never show this message again (always process all new claim batches found)"), this);
        ckNeverShowAgain_->setObjectName(QStringLiteral("ckNeverShowAgain"));
        ckNeverShowAgain_->setGeometry(twipsRect(150, 2680, 6615, 255));
    }

    cmdProcessSelected_ = new QPushButton(QStringLiteral("Process S&elected Claim File(s)"), this);
    cmdProcessSelected_->setObjectName(QStringLiteral("cmdProcessSelected"));
    cmdProcessSelected_->setGeometry(twipsRect(4440, 3000, 2295, 375));
    cmdProcessSelected_->setToolTip(QStringLiteral("Quillmark will process the selected claim file(s)"));
    connect(cmdProcessSelected_, &QPushButton::clicked, this, &PickFileWindow::cmdProcessSelected_Click);

    cmdProcessAll_ = new QPushButton(QStringLiteral("Process &All Claim Files"), this);
    cmdProcessAll_->setObjectName(QStringLiteral("cmdProcessAll"));
    cmdProcessAll_->setGeometry(twipsRect(2160, 3000, 1815, 375));
    cmdProcessAll_->setToolTip(QStringLiteral("Quillmark will process all New Claims Files in Order"));
    connect(cmdProcessAll_, &QPushButton::clicked, this, &PickFileWindow::cmdProcessAll_Click);

    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(twipsRect(120, 3000, 1335, 375));
    cmdCancel_->setToolTip(QStringLiteral("Do not process files at this time"));
    connect(cmdCancel_, &QPushButton::clicked, this, &PickFileWindow::cmdCancel_Click);

    for (QPushButton* button : {cmdProcessSelected_, cmdProcessAll_, cmdCancel_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Each call puts its second widget after its first, so the pairs must follow one another as a
    // chain. The list, though created first, comes last.
    setTabOrder(cmdProcessSelected_, cmdProcessAll_);
    setTabOrder(cmdProcessAll_, cmdCancel_);
    if (ckNeverShowAgain_) {
        setTabOrder(cmdCancel_, ckNeverShowAgain_);
        setTabOrder(ckNeverShowAgain_, list_);
    } else {
        setTabOrder(cmdCancel_, list_);
    }
}

// The rows are loaded before render() can copy them into the list. The move comes after showing,
// so it overrides whatever place the window was given then.
void PickFileWindow::Form_Load(QMdiArea* area) {
    logic_.FormLoad();
    render();
    showChildWindow(area, this);
    frameOf(this)->move(0, 0);  // the top-left corner of the area
}

// Rebuilds the whole list from the logic's rows, selection included. The cells are views, not
// copies, so the row is taken by reference and the rows must not be reordered or replaced until
// fillReportList returns.
void PickFileWindow::render() {
    const auto columns = columnsOf(logic_.kind());
    std::vector<std::vector<std::string_view>> texts;
    std::vector<bool> selected;
    for (const PickRow& row : logic_.rows()) {
        std::vector<std::string_view> cells;
        for (int c = 0; c < 6; ++c) cells.push_back(row.column(c));
        texts.push_back(std::move(cells));
        // A copy of the flags, so a selection signal raised while the list is being filled cannot
        // change what is filled in.
        selected.push_back(row.selected);
    }
    fillReportList(list_, texts, selected, columns);
}

// Copies the selection back by position: line i of the list must be row i of the logic, so sorting
// has to go through ColumnClick() and never through the widget alone. If the two lengths differ,
// rows beyond the shorter one keep their flags.
void PickFileWindow::selectionChanged() {
    const std::vector<bool> flags = selectedRows(list_);
    auto& rows = logic_.rows();
    for (std::size_t i = 0; i < rows.size() && i < flags.size(); ++i) rows[i].selected = flags[i];
}

void PickFileWindow::ColumnClick(int section) {
    // Qt counts sections from 0 and the logic's ColumnClick from 1: a click on File Date, section
    // 1, is passed as 2.
    logic_.ColumnClick(section + 1);
    render();
}

bool PickFileWindow::neverShowAgain() const { return ckNeverShowAgain_ && ckNeverShowAgain_->isChecked(); }

void PickFileWindow::cmdProcessAll_Click() {
    // The window closes only when the logic returns true; otherwise it stays open with its rows
    // for another choice.
    if (logic_.ProcessAll(neverShowAgain())) closeWindow();
}

void PickFileWindow::cmdProcessSelected_Click() {
    // Works from the selected flags that selectionChanged() has stored in the rows.
    if (logic_.ProcessSelected(neverShowAgain())) closeWindow();
}

void PickFileWindow::cmdCancel_Click() { closeWindow(); }

// Closes the frame that holds this widget in the area, the same one Form_Load() moves, rather than
// the widget itself.
void PickFileWindow::closeWindow() { frameOf(this)->close(); }

}  // namespace qm::batch
