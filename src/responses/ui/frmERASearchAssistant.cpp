/*
 * Builds a two-tab window that collects search criteria and lists the remittances that match them.
 * What is typed moves from the text boxes into the criteria list; a search reads that list back
 * row by row, passes it to searchRemittances with the data folder, and turns the answers into
 * result rows. The two list widgets are the only store for criteria and results, so the handlers
 * read their input from the cells. Cells hold Unicode text while the search and the ERA window
 * take code page 1252 strings, so text is converted at each crossing. Positions are written in
 * twips and converted to pixels as the controls are made.
 */
#include "responses/ui/frmERASearchAssistant.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include "platform/ui/child_window.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/screen_room.h"
#include "platform/ui/twips.h"
#include "responses/era_search.h"

namespace qm::responses {
namespace {

QPushButton* button(QWidget* parent, const char* name, const char* text, const QRect& place) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(place);
    return b;
}

QTreeWidget* list(QWidget* parent, const char* name, const QStringList& headings, const QRect& place) {
    auto* l = new QTreeWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setRootIsDecorated(false);
    l->setHeaderLabels(headings);
    l->setGeometry(place);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    // Shares the width evenly, less 4 pixels a column, but never goes below what the heading
    // needs: in a list 344 pixels wide, two columns get 168 each and three get 110.
    for (int c = 0; c < headings.size(); ++c)
        l->header()->resizeSection(c, std::max(l->header()->sectionSizeHint(c), place.width() / static_cast<int>(headings.size()) - 4));
    return l;
}

// Marks the criterion under search and moves the progress bar.
class BarProgress : public EraSearchProgress {
public:
    // Both widgets are borrowed and must outlive the object, which cmdSearch_Click keeps on the
    // stack for one search.
    BarProgress(QTreeWidget* criteria, QProgressBar* bar) : criteria_(criteria), bar_(bar) {}
    // The index is taken as a row number, which fits because cmdSearch_Click fills the criteria in
    // row order. An index without a row leaves the marking where it was.
    void criterion(std::size_t index) override {
        if (QTreeWidgetItem* item = criteria_->topLevelItem(static_cast<int>(index))) criteria_->setCurrentItem(item);
        // Paints at once. A mere update would wait for the event loop, which the click handler is
        // holding up.
        criteria_->repaint();
    }
    void start(int maximum) override {
        bar_->setValue(0);
        // A negative maximum becomes 0, and step() then has no room to move the bar.
        bar_->setMaximum(std::max(0, maximum));
    }
    void step() override {
        // Steps beyond the announced maximum are dropped: at 3 of 3, a further step would make 4
        // and is ignored.
        if (bar_->value() + 1 <= bar_->maximum()) {
            bar_->setValue(bar_->value() + 1);
            bar_->repaint();
        }
    }

private:
    QTreeWidget* criteria_;
    QProgressBar* bar_;
};

}  // namespace

frmERASearchAssistant::frmERASearchAssistant(common::SharedValues& shared,
                                             std::function<void(const std::string&)> showEra, QWidget* parent)
    : QWidget(parent), shared_(shared), showEra_(std::move(showEra)) {
    setObjectName(QStringLiteral("frmERASearchAssistant"));
    setWindowTitle(QStringLiteral("ERA Search Assistant"));
    resize(ui::toPixels(QSize(7200, 4800)));
    TabStrip1_ = new QTabBar(this);
    TabStrip1_->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1_->addTab(QStringLiteral("Search Criteria"));
    TabStrip1_->addTab(QStringLiteral("Search Results"));
    TabStrip1_->setGeometry(ui::toPixels(QRect(120, 120, 6960, 360)));
    // Both pages lie on the same rectangle, so one must be hidden at any time; TabStrip1_Click
    // sees to that.
    for (int i = 0; i < 2; ++i) {
        picTabs_[i] = new QWidget(this);
        picTabs_[i]->setObjectName(QStringLiteral("picTabs_%1").arg(i));
        picTabs_[i]->setGeometry(ui::toPixels(QRect(240, 540, 6720, 3480)));
    }
    QWidget* criteria = picTabs_[0];
    lblChart_ = new QLabel(QStringLiteral("Chart"), criteria);
    lblChart_->setObjectName(QStringLiteral("lblChart"));
    lblChart_->setGeometry(ui::toPixels(QRect(0, 60, 1800, 255)));
    txtChart_ = new QLineEdit(criteria);
    txtChart_->setObjectName(QStringLiteral("txtChart"));
    txtChart_->setGeometry(ui::toPixels(QRect(0, 330, 1800, 315)));
    lblDOS_ = new QLabel(QStringLiteral("Date of Service (Optional)"), criteria);
    lblDOS_->setObjectName(QStringLiteral("lblDOS"));
    lblDOS_->setGeometry(ui::toPixels(QRect(1920, 60, 2400, 255)));
    txtDOS_ = new QLineEdit(criteria);
    txtDOS_->setObjectName(QStringLiteral("txtDOS"));
    txtDOS_->setGeometry(ui::toPixels(QRect(1920, 330, 1800, 315)));
    lsvSearchCriteria_ = list(criteria, "lsvSearchCriteria", {QStringLiteral("Chart"), QStringLiteral("Date of Service")},
                              ui::toPixels(QRect(0, 780, 5160, 2160)));
    cmdAdd_ = button(criteria, "cmdAdd", "&Add ", ui::toPixels(QRect(5400, 780, 1260, 375)));
    cmdRemove_ = button(criteria, "cmdRemove", "Re&move", ui::toPixels(QRect(5400, 1260, 1260, 375)));
    cmdEdit_ = button(criteria, "cmdEdit", "E&dit", ui::toPixels(QRect(5400, 1740, 1260, 375)));
    prgBar_ = new QProgressBar(criteria);
    prgBar_->setObjectName(QStringLiteral("prgBar"));
    prgBar_->setGeometry(ui::toPixels(QRect(0, 3060, 5160, 255)));
    prgBar_->setTextVisible(false);
    prgBar_->hide();

    QWidget* results = picTabs_[1];
    lsvSearchResults_ = list(results, "lsvSearchResults",
                             {QStringLiteral("Chart"), QStringLiteral("DOS"), QStringLiteral("EOB File")},
                             ui::toPixels(QRect(0, 60, 5160, 3240)));
    cmdView_ = button(results, "cmdView", "&View Report", ui::toPixels(QRect(5400, 60, 1260, 375)));
    cmdRemoveResult_ = button(results, "cmdRemoveResult", "Re&move", ui::toPixels(QRect(5400, 540, 1260, 375)));
    cmdPrintEobs_ = button(results, "cmdPrintEobs", "Print E&OBs", ui::toPixels(QRect(5400, 1020, 1260, 375)));

    cmdSearch_ = button(this, "cmdSearch", "S&earch", ui::toPixels(QRect(4320, 4200, 1260, 375)));
    cmdCancel_ = button(this, "cmdCancel", "&Cancel", ui::toPixels(QRect(5700, 4200, 1260, 375)));

    connect(cmdAdd_, &QPushButton::clicked, this, &frmERASearchAssistant::cmdAdd_Click);
    connect(cmdRemove_, &QPushButton::clicked, this, &frmERASearchAssistant::cmdRemove_Click);
    connect(cmdSearch_, &QPushButton::clicked, this, &frmERASearchAssistant::cmdSearch_Click);
    connect(cmdView_, &QPushButton::clicked, this, &frmERASearchAssistant::cmdView_Click);
    // The clicked item and column are dropped, as cmdView_Click works from the current row.
    connect(lsvSearchResults_, &QTreeWidget::itemDoubleClicked, this, [this] { cmdView_Click(); });
    connect(TabStrip1_, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });
    // Cancel closes the window with its frame in the work area.
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { ui::frameOf(this)->close(); });
    // Enter anywhere adds a criterion; F3 anywhere searches.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt treats the main Return key and the keypad's Enter as two keys, so each gets its own
        // shortcut.
        auto* enter = new QShortcut(QKeySequence(key), this);
        // The shortcut fires only while the focus is in this window or its children, so other
        // windows in the work area keep their Enter key.
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        connect(enter, &QShortcut::activated, this, &frmERASearchAssistant::cmdAdd_Click);
    }
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    f3->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f3, &QShortcut::activated, this, &frmERASearchAssistant::cmdSearch_Click);
    // The tabs were added before their signal was connected, so the pages are put in their first
    // state by hand.
    TabStrip1_Click();
}

void frmERASearchAssistant::cmdAdd_Click() {
    auto* item = new QTreeWidgetItem(lsvSearchCriteria_);
    item->setText(0, txtChart_->text());
    item->setText(1, ui::fromCp1252(criterionDate(ui::toCp1252(txtDOS_->text()))));
    // The date is emptied but the chart stays, selected, so that typing the next chart replaces
    // it.
    txtDOS_->clear();
    txtChart_->setFocus();
    txtChart_->selectAll();
}

void frmERASearchAssistant::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The work area places a new child window after it is shown.
    QTimer::singleShot(0, this, [this] { ui::keepOnScreen(ui::frameOf(this), false); });
}

void frmERASearchAssistant::cmdRemove_Click() {
    // Deleting an item also takes it out of its list. With no current row nothing happens.
    if (QTreeWidgetItem* item = lsvSearchCriteria_->currentItem()) delete item;
}

void frmERASearchAssistant::cmdSearch_Click() {
    // Results of an earlier search go first, or the new rows would be appended to them.
    lsvSearchResults_->clear();
    std::vector<EraSearchCriterion> criteria;
    for (int i = 0; i < lsvSearchCriteria_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lsvSearchCriteria_->topLevelItem(i);
        criteria.push_back({ui::toCp1252(item->text(0)), ui::toCp1252(item->text(1))});
    }
    prgBar_->show();
    BarProgress progress(lsvSearchCriteria_, prgBar_);
    for (const EraSearchResult& r : searchRemittances(shared_.DataFolder, criteria, progress)) {
        auto* item = new QTreeWidgetItem(lsvSearchResults_);
        item->setText(0, ui::fromCp1252(r.chart));
        item->setText(1, ui::fromCp1252(r.dos));
        item->setText(2, ui::fromCp1252(r.file));
    }
    TabStrip1_->setCurrentIndex(1);
    // Changing the index signals only when it really changes; a search started from the results
    // tab gives no signal, so the pages are set here as well.
    TabStrip1_Click();
}

void frmERASearchAssistant::cmdView_Click() {
    QTreeWidgetItem* item = lsvSearchResults_->currentItem();
    if (!item) return;
    // The row number is kept rather than the item, which may be gone if the list is refilled while
    // the ERA window is open.
    const int row = lsvSearchResults_->indexOfTopLevelItem(item);
    ERAFileToOpen_ = ui::toCp1252(item->text(2));
    // ERAFileToOpen_ is filled only for the length of this call, so the accessor gives "" again
    // afterwards.
    if (showEra_) showEra_(ERAFileToOpen_);
    ERAFileToOpen_.clear();
    if (QTreeWidgetItem* again = lsvSearchResults_->topLevelItem(row)) lsvSearchResults_->setCurrentItem(again);
    lsvSearchResults_->setFocus();
}

void frmERASearchAssistant::TabStrip1_Click() {
    for (int i = 0; i < 2; ++i) {
        const bool shown = TabStrip1_->currentIndex() == i;
        picTabs_[i]->setVisible(shown);
        // Remove has Alt+M on both pages. Hiding and disabling the page behind leaves the key to
        // the one in front.
        picTabs_[i]->setEnabled(shown);
    }
}

}  // namespace qm::responses
