/*
 * Fills two lists from LoadInstallLists, lets the user move rows between them, and hands the
 * abbreviations of both to ApplyCarrierChanges. The rows on view are the only record of what is
 * wanted, and the enabled state of cmdApply is the only record that a move is pending. Form_Load,
 * move and abbreviations all rely on the abbreviation standing in the last column of each list,
 * although the lists differ in width. The constructor must create the widgets and the grid before
 * it calls Form_Load, which uses both.
 */
#include "carriers/ui/frmAddorRemoveCarriers.h"

#include <algorithm>

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "carriers/carrier_install.h"
#include "common/error_guard.h"
#include "common/program_end.h"
#include "common/tables/pack_table.h"
#include "platform/ui/screen_room.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/help_viewer.h"

namespace qm::carriers::ui {
namespace {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

constexpr std::int32_t kAddRemoveHelpTopic = 12000;

QLabel* titleLabel(const char* caption, const char* name, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    QFont font(QStringLiteral("Courier New"), 12);
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The number of headers sets columnCount, which the code below uses to find the last column.
// Extended selection lets one press of Add or Remove move several rows.
QTreeWidget* listView(const char* name, const QStringList& headers, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHeaderLabels(headers);
    list->setMinimumSize(240, 200);
    return list;
}

// A sub-item is set only from a value that is not empty.
void addRow(QTreeWidget* list, const std::vector<std::string>& columns) {
    auto* item = new QTreeWidgetItem(list);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (i == 0 || !columns[i].empty()) item->setText(static_cast<int>(i), fromCp1252(columns[i]));
}

// Every column as wide as its caption and cells, so no text is cut; the
// list as wide as its columns up to `most`, beyond which it scrolls sideways.
void fitColumns(QTreeWidget* list, int most) {
    for (int c = 0; c < list->columnCount(); ++c) list->resizeColumnToContents(c);
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    const int all = list->header()->length() + 2 * list->frameWidth() + scrollBar + 4;
    // The floor of 240 wins over the limit. With a limit of 500, content of 700 gives 500 and
    // content of 180 gives 240; with a limit of 200 the result is still 240.
    list->setMinimumWidth(std::max(240, std::min(all, most)));
}

// Reads the last column, index 5 in lstMCarrier and 3 in lstCarrier, in display order. A column
// added after the abbreviation in either list would make this return the wrong text.
std::vector<std::string> abbreviations(QTreeWidget* list) {
    std::vector<std::string> out;
    const int last = list->columnCount() - 1;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(toCp1252(list->topLevelItem(i)->text(last)));
    return out;
}

}  // namespace

frmAddorRemoveCarriers::frmAddorRemoveCarriers(common::SharedValues& shared, reg::Store& store,
                                               dlg::Prompter& prompter, std::filesystem::path placesRoot,
                                               common::ProgramEndTasks* endTasks, QWidget* parent)
    : QDialog(parent), shared_(shared), store_(store), prompter_(prompter), placesRoot_(std::move(placesRoot)) {
    setObjectName("frmAddorRemoveCarriers");
    setWindowTitle("Add or Remove Carriers");
    // Resizable: with a long master list the lists scroll sideways within the screen.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* grid = new QGridLayout(this);
    grid->addWidget(titleLabel("Carriers Available", "lblCarriersAvailable", this), 0, 0);
    grid->addWidget(titleLabel("Carriers You Have", "lblCarriersYouHave", this), 0, 2);
    // The captions must keep the order in which Form_Load passes its values to addRow, with the
    // abbreviation last.
    lstMCarrier = listView("lstMCarrier",
                           {"Carrier Name", "Contractor", "State(s)", "Carrier Phone", "BBS Phone",
                            "Carrier Abbreviation"},
                           this);
    lstCarrier =
        listView("lstCarrier", {"Carrier Name", "Contractor", "Submitter ID", "Carrier Abbreviation"}, this);
    grid->addWidget(lstMCarrier, 1, 0);
    grid->addWidget(lstCarrier, 1, 2);
    auto* middle = new QVBoxLayout;
    cmdRemove = new QPushButton("<<< &Remove", this);
    cmdRemove->setObjectName("cmdRemove");
    cmdAdd = new QPushButton("A&dd >>>", this);
    cmdAdd->setObjectName("cmdAdd");
    middle->addStretch(1);
    middle->addWidget(cmdRemove);
    middle->addWidget(cmdAdd);
    middle->addStretch(1);
    grid->addLayout(middle, 1, 1);
    auto* buttons = new QHBoxLayout;
    cmdCancel = new QPushButton("&Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdApply = new QPushButton("&Apply", this);
    cmdApply->setObjectName("cmdApply");
    cmdOK = new QPushButton("&OK", this);
    cmdOK->setObjectName("cmdOK");
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdApply);
    buttons->addWidget(cmdOK);
    grid->addLayout(buttons, 2, 0, 1, 3);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(2, 3);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in a list
    // could then set one off.
    for (QPushButton* b : {cmdRemove, cmdAdd, cmdCancel, cmdApply, cmdOK}) b->setAutoDefault(false);
    // Each call places its second widget after its first, so the calls must follow the chain from
    // cmdOK to lstCarrier.
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdApply);
    setTabOrder(cmdApply, cmdAdd);
    setTabOrder(cmdAdd, cmdRemove);
    setTabOrder(cmdRemove, lstMCarrier);
    setTabOrder(lstMCarrier, lstCarrier);

    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdRemove, &QPushButton::clicked, this, [this] { cmdRemove_Click(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // The rows Apply deletes leave the file when it is compacted, once, at
    // the end of the run.
    if (endTasks) {
        // The task runs after this window may be gone, so it captures its own copy of the folder
        // and not `this`. It packs the folder that was current when the window opened.
        const std::filesystem::path folder = shared_.DataFolder;
        endTasks->add("PackDBF", [folder] { common::tables::PackDBF(folder, kCarrierTableFile); });
    }
    Form_Load();
}

void frmAddorRemoveCarriers::Form_Load() {
    shared_.HelpTopicID = kAddRemoveHelpTopic;
    qm::ui::setHelpTopic(this, kAddRemoveHelpTopic);
    // Clearing first lets this method run again without doubling rows; moves not yet applied are
    // dropped, which is why Apply is disabled too.
    lstCarrier->clear();
    lstMCarrier->clear();
    cmdApply->setEnabled(false);
    common::ErrorGuard guard(prompter_, "Form_Load");
    guard.step(3, [&] {
        const InstallLists lists = LoadInstallLists(shared_.DataFolder);
        for (const InstallListRow& r : lists.installed) addRow(lstCarrier, {r.name, r.contractor, r.submitterId, r.abbr});
        for (const InstallListRow& r : lists.available)
            addRow(lstMCarrier, {r.name, r.contractor, r.states, r.phone, r.bbsPhone, r.abbr});
    });
    // Fitting comes after the rows are added, because the widths are measured from the cells.
    fitColumns(lstCarrier, listWidthLimit());
    fitColumns(lstMCarrier, listWidthLimit());
    cmdOK->setFocus();
}

int frmAddorRemoveCarriers::listWidthLimit() const {
    // Each list takes at most half of what the screen leaves beside the
    // middle buttons and the margins.
    const QRect room = qm::ui::screenRoomFor(this);
    // The cast holds only while the constructor installs a QGridLayout as the window's layout.
    const auto* grid = static_cast<const QGridLayout*>(layout());
    const QMargins margins = grid->contentsMargins();
    // Qt can report a negative spacing when the style gives no single value; it counts as 0 here.
    const int spacing = std::max(0, grid->horizontalSpacing());
    const int middle = std::max(cmdAdd->sizeHint().width(), cmdRemove->sizeHint().width());
    const int frameAllowance = 16;  // the window manager's side borders, when not known yet
    // For example, a room of 1280, margins of 11 each side, spacing of 6 and buttons 90 wide leave
    // 1280 - 22 - 12 - 90 - 16 = 1140, so each list may take 570.
    return (room.width() - margins.left() - margins.right() - 2 * spacing - middle - frameAllowance) / 2;
}

// Moves the selected rows one at a time from the top, so they keep their order. Only the name,
// contractor and abbreviation are carried over: Add copies column 5 to column 3 and leaves
// Submitter ID blank, while Remove copies 3 to 5 and leaves the state and phone columns blank.
void frmAddorRemoveCarriers::move(QTreeWidget* from, QTreeWidget* to) {
    const int fromLast = from->columnCount() - 1;
    const int toLast = to->columnCount() - 1;
    for (;;) {
        // The search starts again on each pass, since deleting a row shifts the indexes of those
        // below it. The loop ends because each pass removes one selected row.
        QTreeWidgetItem* selected = nullptr;
        for (int i = 0; i < from->topLevelItemCount() && !selected; ++i)
            if (from->topLevelItem(i)->isSelected()) selected = from->topLevelItem(i);
        if (!selected) return;
        auto* item = new QTreeWidgetItem(to);
        item->setText(0, selected->text(0));
        item->setText(1, selected->text(1));
        item->setText(toLast, selected->text(fromLast));
        // This marks that a move took place, not that the lists differ from the installed state: a
        // row moved across and back leaves Apply enabled.
        cmdApply->setEnabled(true);
        // Deleting the item also takes it out of its list, so its texts must be copied first.
        delete selected;
        fitColumns(to, listWidthLimit());
    }
}

void frmAddorRemoveCarriers::cmdAdd_Click() { move(lstMCarrier, lstCarrier); }
void frmAddorRemoveCarriers::cmdRemove_Click() { move(lstCarrier, lstMCarrier); }

void frmAddorRemoveCarriers::cmdApply_Click() {
    // Both lists are passed whole, not just the rows that moved, so the differences are not worked
    // out here.
    const ApplyOutcome outcome = ApplyCarrierChanges(shared_, store_, prompter_, placesRoot_,
                                                     abbreviations(lstCarrier), abbreviations(lstMCarrier));
    // A carrier left out can be tried again with the same Apply.
    if (outcome == ApplyOutcome::Done) cmdApply->setEnabled(false);
}

void frmAddorRemoveCarriers::cmdOK_Click() {
    // A disabled Apply means nothing is pending, and the window then closes without touching any
    // carrier.
    if (cmdApply->isEnabled()) cmdApply_Click();
    accept();
}

// Pending moves exist only in the lists and vanish with them; changes already applied are not
// undone.
void frmAddorRemoveCarriers::cmdCancel_Click() { reject(); }

void frmAddorRemoveCarriers::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Returning here keeps QDialog from treating Escape as a cancel and closing the window.
        // With no installed carrier selected the key has no effect.
        cmdRemove_Click();  // the window's cancel button is "<<< &Remove"
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmAddorRemoveCarriers::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Within the screen, centred on it.
    qm::ui::keepOnScreen(this, true);
}

}  // namespace qm::carriers::ui
