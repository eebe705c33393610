// The out-box window offscreen: loaded through its host with the pending
// STATUS rows, its controls and columns, header sort, a click that marks a
// row, the slide and the countdown driven by hand, and the list stored when
// it closes.
#include <gtest/gtest.h>

#include <functional>

#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "batch/ui/frmStatus.h"
#include "common/tables/carrier_table.h"
#include "common/tables/outbox_table.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/ui/twips.h"
#include "support/temp_folder.h"

namespace qm::batch {
namespace {

namespace stdfs = std::filesystem;

// Drives the real out-box window, offscreen, against a database and registry store in a temporary
// folder. The fixture seeds the tables first; the window is loaded when a test first asks the host
// for it, so extra rows or settings must be in place before that call. Input goes in as synthetic
// clicks and keys, or by calling the timer slots directly, and results are read from the list
// widget, the STATUS table and the calls recorded by the port. A closed window is deleted through
// a deferred event, so tests call settle() before they check that it is gone.
const std::string kTransmissionKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Transmission";

// Stands in for the windows and programs the out-box hands over to, noting each request as text in
// the order it came. onTerminal runs inside showTerminal(), after the call is noted, so a test can
// inspect the list while a transmission is still under way.
class RecordingPort : public OutBoxPort {
public:
    void showTerminal() override {
        calls.push_back("terminal");
        if (onTerminal) onTerminal();
    }
    void showWebUpload() override { calls.push_back("web"); }
    void showReportList() override { calls.push_back("reports"); }
    void openInNotepad(const std::string& file) override { calls.push_back("notepad " + file); }
    std::vector<std::string> calls;
    std::function<void()> onTerminal;
};

// Delivers only the pending deleteLater() requests, for every object, without running an event
// loop. Until this is called a closed window still exists and a QPointer to it is not null.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Reads rows from top to bottom in their present order, so one comparison checks both content and
// sorting. Hidden columns can be read too, since the text belongs to the item.
std::vector<QString> columnTexts(const QTreeWidget* list, int column) {
    std::vector<QString> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(column));
    return out;
}

// Sets up two carriers and two pending files, with Beta stored before Alpha so that stored order
// and payer order differ. The host's factory captures this and reads the members only when it is
// called, which lets a test change the store or the tables first.
class OutBoxWindowTest : public ::testing::Test {
protected:
    OutBoxWindowTest()
        : store(temp / "registry"), host([this] { return new frmStatus(area, shared, store, prompter, port); }) {
        shared.DataFolder = temp.path().string();
        store.createKey(kTransmissionKey);
        common::tables::CreateCarrierTable(temp.path());
        db::Database(temp.path())
            .exec("INSERT INTO CARRIER (CAR_ABBR, CAR_NAME) VALUES ('AA', 'Alpha'), ('BB', 'Beta')");
        common::tables::OutBoxCreateStatusTable(temp.path());
        db::Database(temp.path())
            .exec(
                "INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS, CLMCNT, CLMAMT) VALUES "
                "('/f/b.837', 'BB', 'Beta', '2', 'Ready to Send!', 1, 20), "
                "('/f/a.837', 'AA', 'Alpha', '1', 'Ready to Send!', 3, 125.5)");
        main.setCentralWidget(area);
        main.resize(1100, 800);
        main.show();
        // The memory is reached without a window and outlives each one, so it is reset here;
        // otherwise what one test leaves in it would reach the next.
        frmStatus::memory() = OutBoxMemory{};
    }
    ~OutBoxWindowTest() override {
        // Unloading only schedules the deletion; settle() carries it out while the store, port and
        // prompter given to the window are still alive.
        host.unload();
        settle();
    }
    // Goes through host.window(), which loads the window if there is none. Calling this after a
    // close would therefore bring up a new window, not the old one.
    QTreeWidget* list() { return host.window().findChild<QTreeWidget*>("lsvReadyFiles"); }
    QLabel* label(const char* name) { return host.window().findChild<QLabel*>(name); }
    // Opens its own connection, so it sees what was really written to the table and not what the
    // window shows.
    std::string storedStatus(const std::string& file) {
        auto rows = db::Database(temp.path()).queryAll("SELECT STATUS FROM STATUS WHERE FILE = ?", {file});
        return std::get<std::string>(rows.rows.at(0).at(0));
    }

    // Declared first because the store's path is built from it, and so destroyed last, after the
    // members that use the folder.
    testsupport::TempFolder temp;
    reg::Store store;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    RecordingPort port;
    QMainWindow main;
    // setCentralWidget() hands this to main, which deletes it.
    QMdiArea* area = new QMdiArea;
    frmStatusHost host;
};

TEST_F(OutBoxWindowTest, LoadsInTheCornerWithThePendingFiles) {
    EXPECT_FALSE(host.loaded());
    EXPECT_EQ(host.rowCount(), 2);  // loads it
    frmStatus& window = host.window();
    EXPECT_EQ(window.windowTitle(), "Out-Box");
    for (const char* name : {"lsvReadyFiles", "lblReady", "Image1", "cmdXmitAll", "cmdNext", "cmdDiscard", "cmdCancel",
                             "lblAutoXmit", "lblSeconds", "lblStopAutoTransmit"})
        EXPECT_TRUE(window.findChild<QWidget*>(name)) << name;
    const QRect place = window.placeTwips();
    // Places are compared to within one pixel's worth of twips, since converting between the units
    // rounds.
    EXPECT_NEAR(place.height(), frmStatus::kLoadedHeightTwips, ui::kTwipsPerPixel);
    // QRect::right() is left + width - 1, hence the + 1: a rectangle at 100 with width 50 has
    // right() 149 and its edge at 150. bottom() works the same way.
    EXPECT_NEAR(place.right() + 1 + frmStatus::kCornerMarginTwips, ui::toTwips(area->viewport()->width()),
                ui::kTwipsPerPixel);
    EXPECT_NEAR(place.bottom() + 1 + frmStatus::kCornerMarginTwips, ui::toTwips(area->viewport()->height()),
                ui::kTwipsPerPixel);

    QTreeWidget* l = list();
    ASSERT_EQ(l->columnCount(), 13);
    EXPECT_EQ(l->headerItem()->text(6), "Claim $");
    // This leaves columns 0, 1, 3, 5 and 6 in view; the tests read batch from 0, payer from 1, the
    // status mark from 3 and the amount from 6.
    for (int hidden : {2, 4, 7, 8, 9, 10, 11, 12}) EXPECT_TRUE(l->isColumnHidden(hidden)) << hidden;
    EXPECT_EQ(columnTexts(l, 1), (std::vector<QString>{"Beta", "Alpha"}));
    EXPECT_EQ(columnTexts(l, 6), (std::vector<QString>{"$20.00", "$125.50"}));  // money: two decimals

    QHeaderView* header = l->header();
    auto clickPayer = [&] {
        // Aims a few pixels inside the payer section, because a press on the border between two
        // sections can be taken as the start of a resize.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    };
    clickPayer();  // a new column sorts ascending
    EXPECT_EQ(columnTexts(l, 1), (std::vector<QString>{"Alpha", "Beta"}));
    clickPayer();  // the same column again flips
    EXPECT_EQ(columnTexts(l, 1), (std::vector<QString>{"Beta", "Alpha"}));
}

TEST_F(OutBoxWindowTest, AClickMarksTheRowAndClosingStoresIt) {
    QTreeWidget* l = list();
    QTest::keyPress(l, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(host.window().controller().altKeyDown());
    QTest::keyRelease(l, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_FALSE(host.window().controller().altKeyDown());

    // Row 1 is Alpha, file /f/a.837, as nothing has sorted the list yet.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->topLevelItem(1)).center());
    EXPECT_EQ(l->topLevelItem(1)->text(3), "SELECTED");
    QPointer<frmStatus> window = &host.window();
    // Cancel closes the window but does not undo the marks: the table read below must hold the new
    // status.
    QTest::mouseClick(window->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(storedStatus("/f/a.837"), "SELECTED");
}

// A click opens the file in the notepad only while Alt is held at the
// click: an Alt whose release went to another window (a menu the Alt key
// opened, a box of the command it pressed) no longer counts.
TEST_F(OutBoxWindowTest, AClickOpensTheFileOnlyWhileAltIsHeld) {
    QTreeWidget* l = list();
    const QPoint row = l->visualItemRect(l->topLevelItem(1)).center();
    QTest::keyPress(l, Qt::Key_Alt, Qt::AltModifier);
    // The modifier travels with the click itself, and that is what decides between opening the
    // file and marking the row.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::AltModifier, row);
    ASSERT_EQ(port.calls.size(), 1u);
    EXPECT_EQ(port.calls.back().rfind("notepad ", 0), 0u);
    // The release goes elsewhere: the next plain click selects.
    QTest::keyPress(l, Qt::Key_Alt, Qt::AltModifier);
    // No release was sent, yet the click carries no Alt. SELECTED below also shows that the
    // earlier Alt click left the mark alone: had it toggled the row, this click would have cleared
    // it again.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, row);
    EXPECT_EQ(port.calls.size(), 1u);
    EXPECT_EQ(l->topLevelItem(1)->text(3), "SELECTED");
    // Or the list loses the focus while Alt is down.
    QTest::keyPress(l, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(host.window().controller().altKeyDown());
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // sendEvent() delivers at once and does not take ownership, so the event may live on the
    // stack.
    QCoreApplication::sendEvent(l, &out);
    EXPECT_FALSE(host.window().controller().altKeyDown());
}

TEST_F(OutBoxWindowTest, TheSlideSettlesInTheMiddleAndTheCountdownTransmitsAll) {
    store.set(kTransmissionKey, "AutoXmit", reg::Value::dword(1));
    frmStatus& window = host.window();
    const QSize before = window.placeTwips().size();  // the target is computed from it
    host.slideIntoView();
    // Calls the slot instead of waiting for the timer. The ready label appearing marks the end of
    // the slide, and the limit of 2000 turns a slide that never arrives into a failed assertion
    // instead of an endless loop. isVisibleTo() asks about the label relative to the window,
    // whatever the state of the windows above it.
    for (int ticks = 0; ticks < 2000 && !label("lblReady")->isVisibleTo(&window); ++ticks) window.tmrMoveToCtr_Timer();
    ASSERT_TRUE(label("lblReady")->isVisibleTo(&window));
    const QRect place = window.placeTwips();
    const QSize mainSize = ui::toTwips(main.frameGeometry().size());
    EXPECT_NEAR(place.width(), frmStatus::kSettledWidthTwips, ui::kTwipsPerPixel);
    EXPECT_NEAR(place.height(), frmStatus::kCountdownHeightTwips, ui::kTwipsPerPixel);
    // The target is half the free width and a third of the free height, using the size before the
    // slide. With a main window 16500 twips wide and a window of 7500, left should be near (16500
    // - 7500) / 2 = 4500, give or take 100 twips and a pixel.
    EXPECT_LE(std::abs(place.left() - (mainSize.width() - before.width()) / 2), 100 + ui::kTwipsPerPixel);
    EXPECT_LE(std::abs(place.top() - (mainSize.height() - before.height()) / 3), 100 + ui::kTwipsPerPixel);
    EXPECT_EQ(list()->y(), ui::toPixels(840));
    EXPECT_TRUE(label("lblSeconds")->isVisibleTo(&window));
    EXPECT_EQ(label("lblSeconds")->text(), "15");

    // The last tick closes the window, so the reference must not be used after it; the guarded
    // pointer can still be asked.
    QPointer<frmStatus> alive = &window;
    // 15 - 14 = 1. The fifteenth tick, below, uses up the count and starts the transmission: two
    // pending files of two carriers give two terminal calls, then the report list once.
    for (int i = 0; i < 14; ++i) window.tmrCountdown_Timer();
    EXPECT_EQ(label("lblSeconds")->text(), "1");
    window.tmrCountdown_Timer();
    EXPECT_EQ(port.calls, (std::vector<std::string>{"terminal", "terminal", "reports"}));
    settle();
    EXPECT_TRUE(alive.isNull());
}

// The highlight stays on its row when the list is sorted again (a header
// click, Transmit Selected), and Space or Enter on a row toggles its mark as
// a click does.
TEST_F(OutBoxWindowTest, TheHighlightFollowsItsRowAndSpaceOrEnterTogglesARow) {
    db::Database data(temp.path());
    data.exec("DELETE FROM STATUS");
    data.exec("INSERT INTO CARRIER (CAR_ABBR, CAR_NAME) VALUES ('CC', 'Gamma'), ('DD', 'Delta')");
    // Stored batch 1 to 4; by payer 4,1,2,3; by carrier 2,4,1,3.
    data.exec(
        "INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS, CLMCNT, CLMAMT) VALUES "
        "('/f/1.837', 'CC', 'Beta', '1', 'Ready to Send!', 1, 10), "
        "('/f/2.837', 'AA', 'Delta', '2', 'Ready to Send!', 1, 20), "
        "('/f/3.837', 'DD', 'Gamma', '3', 'Ready to Send!', 1, 30), "
        "('/f/4.837', 'BB', 'Alpha', '4', 'Ready to Send!', 1, 40)");
    QTreeWidget* l = list();
    ASSERT_EQ(columnTexts(l, 0), (std::vector<QString>{"1", "2", "3", "4"}));
    // Joins batch and mark into one text per selected row, so a comparison catches a wrong row, a
    // wrong mark and a second highlighted row alike.
    const auto highlighted = [&] {
        std::vector<std::string> batches;
        for (QTreeWidgetItem* item : l->selectedItems())
            batches.push_back((item->text(0) + " " + item->text(3)).toStdString());
        return batches;
    };
    // Qt keeps the current item apart from the selection, and arrow keys move from the current
    // item, so both have to follow the row.
    const auto current = [&] { return l->currentItem() ? l->currentItem()->text(0).toStdString() : std::string(); };
    const auto batches = [&] {
        std::vector<std::string> out;
        for (const QString& batch : columnTexts(l, 0)) out.push_back(batch.toStdString());
        return out;
    };

    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->topLevelItem(3)).center());
    EXPECT_EQ(highlighted(), (std::vector<std::string>{"4 SELECTED"}));
    QHeaderView* header = l->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    // Batch 4 has payer Alpha and moves from the last place to the first, so a highlight tied to
    // the position would now sit on batch 3.
    ASSERT_EQ(batches(), (std::vector<std::string>{"4", "1", "2", "3"}));
    EXPECT_EQ(highlighted(), (std::vector<std::string>{"4 SELECTED"})) << "the highlight stayed at the old place";
    EXPECT_EQ(current(), "4");

    // From the keyboard: Down to batch 1, Space marks it, Enter clears it.
    l->setFocus();
    QTest::keyClick(l, Qt::Key_Down);
    EXPECT_EQ(current(), "1");
    QTest::keyClick(l, Qt::Key_Space);
    EXPECT_EQ(highlighted(), (std::vector<std::string>{"1 SELECTED"}));
    QTest::keyClick(l, Qt::Key_Return);
    EXPECT_EQ(highlighted(), (std::vector<std::string>{"1 Ready to Send!"}));
    // The keypad's Enter has a key code of its own, apart from Return, and needs its own check.
    QTest::keyClick(l, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(highlighted(), (std::vector<std::string>{"1 SELECTED"}));
    QTest::keyClick(l, Qt::Key_Space);
    EXPECT_EQ(columnTexts(l, 3), (std::vector<QString>{"SELECTED", "Ready to Send!", "Ready to Send!", "Ready to Send!"}));

    // Transmit Selected sorts by carrier: while batch 4 is being sent, it is
    // the row highlighted.
    QTest::keyClick(l, Qt::Key_Up);
    ASSERT_EQ(highlighted(), (std::vector<std::string>{"4 SELECTED"}));
    std::vector<std::string> atSending, orderAtSending;
    // Takes its snapshot while the terminal call is running, because the window may be gone once
    // the click returns.
    port.onTerminal = [&] {
        atSending = highlighted();
        orderAtSending = batches();
    };
    QTest::mouseClick(host.window().findChild<QPushButton*>("cmdNext"), Qt::LeftButton);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"terminal", "reports"}));
    // The order is by abbreviation, AA, BB, CC, DD. By carrier name (Alpha, Beta, Delta, Gamma) it
    // would be 2, 4, 3, 1.
    EXPECT_EQ(orderAtSending, (std::vector<std::string>{"2", "4", "1", "3"}));
    EXPECT_EQ(atSending, (std::vector<std::string>{"4 SELECTED"}));
}

TEST_F(OutBoxWindowTest, WritersReachTheListThroughTheHost) {
    intake::OutboxRow row;
    row.key = "BATCH 7";
    row.text() = "7";
    row.field(3) = "Pre-Formatting";
    host.showIfHidden();
    host.list().add(row);
    host.refresh();
    // Two stored rows plus the one added through the host.
    EXPECT_EQ(list()->topLevelItemCount(), 3);
    host.unload();
    settle();
    EXPECT_FALSE(host.loaded());
    EXPECT_EQ(host.rowCount(), 2);  // a fresh load: the row without an amount was not stored
}

}  // namespace
}  // namespace qm::batch
