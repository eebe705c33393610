/*
 * Maintains the receiver ID table: a list page to add, edit and remove single IDs, and a second
 * page that moves all entries of one carrier module to another. The constructor opens the database
 * and the table object, and Form_Load then reads modules_, which the combo boxes, the list fill
 * and the row editor share. The rows come later, from tmrGo_Timer, which scheduleFill queues on
 * the event loop under the flag fillPending_. Removals and reassignments go to the table first and
 * reach the list only if that succeeded.
 */
#include "carriers/ui/frmRCVIDS.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "carriers/ui/frmEditRCVIDS.h"
#include "common/error_guard.h"
#include "platform/numbered_error.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/pick_child_window.h"

namespace qm::carriers::ui {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

namespace {

const SearchPrompts kSearchPrompts{"What would you like to search for?", "Please enter the receiver ID to search for",
                                   "Please enter the receiver ID to search for"};

// The label is built with this text, and Form_Load replaces it with the next one when IsAltaPoint
// is set. Form_Load returns early without a database, so this text also stands when the database
// could not be opened.
constexpr const char* kLytecText =
    "Receiver ID numbers are placed in the insurance file in Lytec, and help the Quillmark program identify where to "
    "send your claims when using the ANSI claim format. Below is a list of the numbers you can use in the commercial "
    "ID field and the carrier that those claims will be sent to, if you were to use those receiver IDs. The "
    "\"Unmatched\" receiver ID means that there is a receiver ID number in the claim file, but the number is not on "
    "the list of receiver ID numbers.";
constexpr const char* kAltaPointText =
    "Receiver ID numbers are placed in the insurance file in AltaPoint, and help the Quillmark5 for AltaPoint to "
    "identify where to send your claims when using the ANSI claim format. Below is a list of the numbers you can use "
    "in the 'Zararudoru Ririvo Payer ID' field and the cooresponding carrier that those claims will be sent to, if "
    "you were to use those receiver IDs. The 'Unmatched' receiver ID means that if there is a receiver ID number in "
    "the claim file, but the number is not on the list of receiver ID numbers, that the claims will be sent to that "
    "carrier.";

// Makes a button whose object name is passed separately from its caption, so it can be found by
// name even when the caption changes, as that of cmdMulti does. Auto-default is off so that Enter
// does not press a button by accident.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// One string for the whole program run, shared by all windows of this class but separate from the
// search text of the matrix window.
std::string& frmRCVIDS::lastSearchText() {
    static std::string text;
    return text;
}

frmRCVIDS::frmRCVIDS(common::SharedValues& shared, dlg::Prompter& prompter, CopyConnector connector, QWidget* parent)
    : QDialog(parent), shared_(shared), prompter_(prompter), runEditor_([](QDialog& editor) { editor.exec(); }) {
    setObjectName("frmRCVIDS");
    setWindowTitle("Modify Receiver ID Numbers");
    auto* grid = new QGridLayout(this);
    lblRcvids = new QLabel(kLytecText, this);
    lblRcvids->setObjectName("lblRcvids");
    lblRcvids->setWordWrap(true);
    lblRcvids->setMinimumWidth(qm::ui::twipsRect(0, 0, 7695, 975).width());
    grid->addWidget(lblRcvids, 0, 0, 1, 2);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    grid->addWidget(line, 1, 0, 1, 2);

    picRcvIds = new QStackedWidget(this);
    picRcvIds->setObjectName("picRcvIds");
    // No parent is given here because addWidget makes the stack the owner. The order of the two
    // addWidget calls matters: the list becomes page 0 and the reassignment form page 1, the
    // numbers cmdMulti_Click switches between.
    lsvRCVIDS = new QTreeWidget;
    lsvRCVIDS->setObjectName("lsvRCVIDS");
    // Edit and Remove work on the current item alone, so no more than one row may be selected at a
    // time.
    lsvRCVIDS->setSelectionMode(QAbstractItemView::SingleSelection);
    lsvRCVIDS->setMinimumSize(qm::ui::twipsRect(0, 0, 6135, 2775).size());
    picRcvIds->addWidget(lsvRCVIDS);
    auto* page1 = new QWidget;
    auto* pageGrid = new QGridLayout(page1);
    auto* label1 = new QLabel("Update all entries pointing to:", page1);
    label1->setObjectName("Label1");
    cboExistingCarrier = new QComboBox(page1);
    cboExistingCarrier->setObjectName("cboExistingCarrier");
    auto* label2 = new QLabel("to instead use the following carrier module:", page1);
    label2->setObjectName("Label2");
    cboNewCarrier = new QComboBox(page1);
    cboNewCarrier->setObjectName("cboNewCarrier");
    for (QComboBox* c : {cboExistingCarrier, cboNewCarrier}) c->setMinimumWidth(qm::ui::twipsRect(0, 0, 2535, 315).width());
    cmdUpdate = button(page1, "cmdUpdate", "Update Now");
    pageGrid->addWidget(label1, 0, 0);
    pageGrid->addWidget(cboExistingCarrier, 0, 1);
    pageGrid->addWidget(label2, 1, 0);
    pageGrid->addWidget(cboNewCarrier, 1, 1);
    pageGrid->addWidget(cmdUpdate, 2, 1, Qt::AlignRight);
    pageGrid->setRowStretch(3, 1);
    picRcvIds->addWidget(page1);
    grid->addWidget(picRcvIds, 2, 0);

    auto* side = new QVBoxLayout;
    cmdAddID = button(this, "cmdAddID", "&Add ID");
    cmdEditID = button(this, "cmdEditID", "&Edit ID");
    cmdRemoveID = button(this, "cmdRemoveID", "&Remove ID");
    cmdMulti = button(this, "cmdMulti", "Change Multiple");
    cmdDone = button(this, "cmdDone", "&Done");
    for (QPushButton* b : {cmdAddID, cmdEditID, cmdRemoveID, cmdMulti}) side->addWidget(b);
    side->addStretch(1);
    // This label stays hidden and serves as storage: lsvRCVIDS_DblClick puts the key of the chosen
    // row into it, and openEditor reads it from there.
    lblSelectedID = new QLabel(this);
    lblSelectedID->setObjectName("lblSelectedID");
    lblSelectedID->setVisible(false);
    lblAction = new QLabel(this);
    lblAction->setObjectName("lblAction");
    lblAction->setVisible(false);
    side->addWidget(cmdDone);
    grid->addLayout(side, 2, 1);
    progbarLoading = new QProgressBar(this);
    progbarLoading->setObjectName("progbarLoading");
    progbarLoading->setVisible(false);
    grid->addWidget(progbarLoading, 3, 0);

    connect(cmdAddID, &QPushButton::clicked, this, [this] { cmdAddID_Click(); });
    connect(cmdEditID, &QPushButton::clicked, this, [this] { lsvRCVIDS_DblClick(); });
    connect(cmdRemoveID, &QPushButton::clicked, this, [this] { cmdRemoveID_Click(); });
    connect(cmdMulti, &QPushButton::clicked, this, [this] { cmdMulti_Click(); });
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdate_Click(); });
    connect(cmdDone, &QPushButton::clicked, this, &QDialog::accept);
    connect(lsvRCVIDS, &QTreeWidget::itemDoubleClicked, this, [this] { lsvRCVIDS_DblClick(); });
    connect(lsvRCVIDS->header(), &QHeaderView::sectionClicked, this, [this](int s) { lsvRCVIDS_ColumnClick(s); });

    // The column order is a contract with the rest of the class: tmrGo_Timer fills the cells by
    // these positions, and the key of a row is built from column 1 (type) followed by column 0
    // (ID).
    qm::ui::setUpReportList(lsvRCVIDS, {{"Dest. ID", 800},
                                        {"Type", 600},
                                        {"Dest. Payer", 2400},
                                        {"Carrier Module to Use", 1500},
                                        {"Carrier Abbreviation", 500}});
    ReceiverIdCopies copies;
    copies.altaPoint = shared_.IsAltaPoint;
    copies.folder = shared_.APDataFolder;
    copies.connect = std::move(connector);
    common::ErrorGuard guard(prompter_, "Form_Load");
    // The table object works on *data_, so the database has to be opened first. If the second line
    // fails, data_ is set while table_ stays null; that is why the fill tests data_ but Add, Edit
    // and Remove test table_.
    guard.step(1, [&] {
        data_ = std::make_unique<db::Database>(shared_.DataFolder);
        table_ = std::make_unique<ReceiverIdTable>(*data_, std::move(copies));
    });
    Form_Load();
}

frmRCVIDS::~frmRCVIDS() = default;

// Runs at the end of the constructor even when the database did not open, hence the test at the
// top. The modules must be read before the list is filled, because ReadReceiverIds takes them as
// input.
void frmRCVIDS::Form_Load() {
    if (!data_) return;
    common::ErrorGuard guard(prompter_, "Form_Load");
    guard.step(2, [&] { modules_ = CarrierModules(*data_); });
    // Both boxes get the same items in the same order, so the same module reads the same in each,
    // which the comparison in cmdUpdate_Click depends on. A box that is not editable selects its
    // first item by itself; if the user touches neither, both name the same module and the update
    // is refused.
    for (const CarrierModule& m : modules_) {
        cboExistingCarrier->addItem(fromCp1252(m.item()));
        cboNewCarrier->addItem(fromCp1252(m.item()));
    }
    // Making the AltaPoint copy RCVIDS.adt is not possible on this system:
    // its table type has no writer here. The copies that exist are kept in step.
    if (shared_.IsAltaPoint) lblRcvids->setText(kAltaPointText);
}

void frmRCVIDS::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show with no fill pending, such as one after the list was loaded, leaves the rows as they
    // are.
    if (fillPending_) scheduleFill();
}

// Queues a fill for the next turn of the event loop. The flag is tested again when the timer
// fires: if a show and an update each queue one, the first to fire clears the flag and the second
// does nothing. Without this the rows would appear twice, since tmrGo_Timer appends.
void frmRCVIDS::scheduleFill() {
    fillPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (fillPending_) tmrGo_Timer();
    });
}

// Appends all receiver IDs to the list without emptying it, so a caller that wants a reload has to
// clear the list first, as cmdUpdate_Click does. If the read fails, rows stays empty, nothing is
// added and the progress bar is hidden all the same.
void frmRCVIDS::tmrGo_Timer() {
    fillPending_ = false;
    if (!data_) return;
    common::ErrorGuard guard(prompter_, "tmrGo_Timer");
    std::vector<ReceiverIdRow> rows;
    progbarLoading->setVisible(true);
    guard.step(3, [&] {
        rows = ReadReceiverIds(*data_, modules_, [this](int done, int total) {
            progbarLoading->setMaximum(total);
            progbarLoading->setValue(done);
        });
    });
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(rows.size()));
    for (const ReceiverIdRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, fromCp1252(row.id));
        item->setText(1, fromCp1252(row.type));
        item->setText(2, fromCp1252(row.payer));
        item->setText(3, fromCp1252(row.module));
        item->setText(4, fromCp1252(row.abbr));
        items.append(item);
    }
    lsvRCVIDS->addTopLevelItems(items);
    fitColumnsToCells(lsvRCVIDS);
    progbarLoading->setVisible(false);
}

void frmRCVIDS::lsvRCVIDS_ColumnClick(int section) { sort_.click(lsvRCVIDS, section); }

// Hands the editor pointers to this window's own list, modules and table. They stay valid because
// the editor is a local object that is gone before this method returns, provided runEditor_ blocks
// until editing ends. A new ID is marked by addMode together with a null selected row.
void frmRCVIDS::openEditor(bool addMode) {
    ReceiverIdEditing editing;
    editing.addMode = addMode;
    editing.selectedId = toCp1252(lblSelectedID->text());
    editing.list = lsvRCVIDS;
    editing.selected = addMode ? nullptr : lsvRCVIDS->currentItem();
    editing.modules = &modules_;
    editing.table = table_.get();
    editing.prompter = &prompter_;
    editing.altaPoint = shared_.IsAltaPoint;
    frmEditRCVIDS editor(std::move(editing), this);
    runEditor_(editor);
}

// Serves both the double-click and the Edit button. The button can be pressed with nothing
// selected, so the check throws inside the step and the guard handles it like a database error.
void frmRCVIDS::lsvRCVIDS_DblClick() {
    common::ErrorGuard guard(prompter_, "lsvRCVIDS_DblClick");
    guard.step(1, [&] {
        QTreeWidgetItem* row = lsvRCVIDS->currentItem();
        // In Qt the current item need not be selected, for instance after a Ctrl+click has
        // deselected it, so both conditions are tested.
        if (!row || !row->isSelected() || !table_) throw NumberedError(91, "No receiver ID is selected.");
        lblAction->setText("EDIT");
        // The key is the type followed by the ID: type C with ID 1234 gives C1234. It must be
        // stored before openEditor runs, which copies it into selectedId.
        lblSelectedID->setText(row->text(1) + row->text(0));
        openEditor(false);
    });
}

void frmRCVIDS::cmdAddID_Click() {
    if (!table_) return;
    lblAction->setText("ADD");
    openEditor(true);
}

void frmRCVIDS::cmdRemoveID_Click() {
    common::ErrorGuard guard(prompter_, "cmdRemoveID_Click");
    QTreeWidgetItem* row = nullptr;
    // The row is looked up inside the step so that a missing selection is reported by the guard; a
    // false result then leaves the method before row is used.
    if (!guard.step(1, [&] {
            row = lsvRCVIDS->currentItem();
            if (!row || !row->isSelected() || !table_) throw NumberedError(91, "No receiver ID is selected.");
        }))
        return;
    const dlg::UserReply answer = prompter_.messageBox(
        "Are you sure you wish to remove the receiver ID number: " + toCp1252(row->text(0)) +
            " from your receiver ID table. Once you click YES you cannot undo this deletion!",
        "Confirm Record Deletion...", dlg::Buttons::YesNo, dlg::Icon::None, 2);
    if (answer != dlg::UserReply::Yes) return;
    // The question shows the bare ID, but the table is addressed by type plus ID. The list item
    // goes only after the table has dropped the entry, so a failed removal leaves the row visible.
    if (!guard.step(3, [&] { table_->remove(toCp1252(row->text(1) + row->text(0))); })) return;
    // Deleting a QTreeWidgetItem also takes it out of its tree, so no separate removal is needed.
    delete row;
}

void frmRCVIDS::cmdMulti_Click() {
    // The caption is the only record of which page is in front. This text must match the one given
    // to the button in the constructor and the one set below, or the switch stops working.
    const bool toReassign = cmdMulti->text() == "Change Multiple";
    picRcvIds->setCurrentIndex(toReassign ? 1 : 0);
    cmdMulti->setText(toReassign ? "Back to List" : "Change Multiple");
    for (QPushButton* b : {cmdEditID, cmdRemoveID, cmdAddID}) b->setVisible(!toReassign);
}

// Moves all entries of one module to another. The three checks run before the table is touched.
// With no modules loaded the boxes are empty, the text has no equals sign, and the first check
// ends the method.
void frmRCVIDS::cmdUpdate_Click() {
    const std::string existing = toCp1252(cboExistingCarrier->currentText());
    const std::string wanted = toCp1252(cboNewCarrier->currentText());
    auto say = [&](const char* text) { prompter_.messageBox(text, "", dlg::Buttons::OKOnly, dlg::Icon::None); };
    if (existing.find('=') == std::string::npos) return say("You must select an entry to change");
    if (wanted.find('=') == std::string::npos)
        return say("You must select a carrier module to change the existing entry to");
    if (cboExistingCarrier->currentText().trimmed() == cboNewCarrier->currentText().trimmed())
        return say("The entries that you change must differ from those that you already have.");
    common::ErrorGuard guard(prompter_, "cmdUpdate_Click");
    // On failure the method stops here, with the list and the reassignment page left as they were.
    if (!guard.step(5, [&] { table_->reassign(moduleAbbrBeforeEquals(existing), moduleAbbrBeforeEquals(wanted)); }))
        return;
    // Emptied first because the fill appends. The fill is scheduled only after the message has
    // been answered; a message box runs its own event loop, in which a timer queued earlier could
    // fire.
    lsvRCVIDS->clear();
    say("Update Complete");
    scheduleFill();
    // Update Now sits on the reassignment page, where the caption reads "Back to List", so this
    // call turns back to the list. The queued fill starts after this handler has returned.
    cmdMulti_Click();
}

void frmRCVIDS::Form_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Keeps only Shift, Ctrl and Alt, so a keypad flag does not spoil the comparison below, while
    // Ctrl+Shift+F or Ctrl+Alt+F does not count as Ctrl+F.
    const auto held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_F3)
        searchList(lsvRCVIDS, lastSearchText(), false, prompter_, kSearchPrompts);
    else if (key == Qt::Key_F && held == Qt::ControlModifier)
        searchList(lsvRCVIDS, lastSearchText(), true, prompter_, kSearchPrompts);
    else if (key == Qt::Key_Escape)
        accept();
}

void frmRCVIDS::keyPressEvent(QKeyEvent* event) {
    Form_KeyDown(event->key(), event->modifiers());
    // Form_KeyDown has already closed the window with accept on Esc. QDialog would answer the same
    // key with reject and turn the result into Rejected, so Esc is held back from it.
    if (event->key() != Qt::Key_Escape) QDialog::keyPressEvent(event);
}

}  // namespace qm::carriers::ui
