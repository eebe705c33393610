// The pick windows offscreen: their controls by name, the list columns, the
// sort on a header click, and the choices that queue files and close them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QComboBox>
#include <QTest>
#include <QTreeWidget>

#include "batch/pick_list_helpers.h"
#include "batch/ui/frmLastFile.h"
#include "batch/ui/frmNewFile.h"
#include "batch/ui/frmPreviousFile.h"
#include "platform/ui/pick_child_window.h"
#include "common/tables/carrier_table.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/temp_folder.h"

namespace qm::batch {
namespace {

namespace stdfs = std::filesystem;

using testing::makeFile;
using testing::RecordingRuns;

// Opens the three pick windows in an MDI area and works them through clicks and keys. The
// fixture's found files feed the new-file and last-file windows, while the previous-file window
// lists files from the folder of a carrier in the CARRIER table. A choice is checked in two
// places: the claim file queue in the shared values and the count of runs started. The windows
// then close themselves, and settle() has to carry out the deferred deletion before a QPointer to
// them turns null.
std::vector<QString> columnTexts(const QTreeWidget* list, int column) {
    std::vector<QString> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(column));
    return out;
}

// Clicks the middle of the section, clear of the borders where a press can start a resize. The
// position is taken in the header's viewport, so scrolling is allowed for.
void clickHeader(QTreeWidget* list, int section) {
    QHeaderView* header = list->header();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Delivers pending deleteLater() requests only; no other posted events are run.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Offers three found files whose added order (MC, BS, ZZ), date order and name order all differ,
// so a list showing the wrong order is noticed. No window is opened here: each test opens its own
// once the data it needs is in place.
class PickWindowsTest : public ::testing::Test {
protected:
    PickWindowsTest() : store(temp / "registry") {
        shared.DataFolder = temp.path().string();
        // makeFile() is given the size and the date, here 1234 bytes and 2 January 2004, and its
        // result serves as the full path of the row.
        shared.FoundFileList.add({"Medicare", "MC", "", makeFile(temp / "in/mc.txt", 1234, 2004, 1, 2), ""});
        shared.FoundFileList.add({"Blue Shield", "BS", "", makeFile(temp / "in/bs.txt", 2000, 2004, 1, 1), ""});
        shared.FoundFileList.add({"Mixed", "ZZ", "", makeFile(temp / "in/zz.txt", 0, 2004, 1, 3), ""});
        main.setCentralWidget(area);
        main.resize(1100, 800);
        main.show();
    }
    ~PickWindowsTest() override {
        // Closes what a test left open while the shared values, store and runs given to the
        // windows still exist. The loop walks a list returned by value, so closing a window does
        // not disturb it.
        for (QMdiSubWindow* sub : area->subWindowList()) sub->close();
        settle();
    }

    testsupport::TempFolder temp;
    reg::Store store;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    RecordingRuns runs;
    QMainWindow main;
    QMdiArea* area = new QMdiArea;
};

TEST_F(PickWindowsTest, NewFileShowsTheFoundFilesAndQueuesTheSelectedOnes) {
    // The sort memory outlives the window; without this reset the first order would depend on the
    // tests run before.
    frmNewFile::sortMemory() = SortMemory{};
    QPointer<frmNewFile> window = frmNewFile::open(area, shared, prompter, store, runs);
    // A second open() must return the window already there and not add another.
    EXPECT_EQ(frmNewFile::open(area, shared, prompter, store, runs), window.data());  // open already
    EXPECT_EQ(frameOf(window)->pos(), QPoint(0, 0));
    EXPECT_EQ(window->windowTitle(), "Which of the following batches would you like to process?");
    for (const char* name :
         {"lblInstructions", "Line1", "ckNeverShowAgain", "cmdProcessSelected", "cmdProcessAll", "cmdCancel"})
        EXPECT_TRUE(window->findChild<QWidget*>(name)) << name;

    auto* list = window->findChild<QTreeWidget*>("lsvNewFiles");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->columnCount(), 6);
    const QStringList headers = {"Destination Payer", "File Date", "File Size", "Carrier Abbr", "File", "Sort Date"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list->headerItem()->text(i), headers[i]);
    EXPECT_TRUE(list->isColumnHidden(4) && list->isColumnHidden(5));
    // Newest first: 3, 2 and 1 January.
    EXPECT_EQ(columnTexts(list, 3), (std::vector<QString>{"ZZ", "MC", "BS"}));
    // A kb is 1000 bytes here and trailing zeros are dropped: 1234 gives 1.234 and 2000 gives 2.
    EXPECT_EQ(columnTexts(list, 2), (std::vector<QString>{"0 kb", "1.234 kb", "2 kb"}));

    clickHeader(list, 3);  // a new column sorts ascending: by abbreviation
    EXPECT_EQ(columnTexts(list, 3), (std::vector<QString>{"BS", "MC", "ZZ"}));
    clickHeader(list, 3);  // the same column again flips
    EXPECT_EQ(columnTexts(list, 3), (std::vector<QString>{"ZZ", "MC", "BS"}));
    // Blue Shield, Medicare, Mixed happens to match the order by abbreviation. The list stood at
    // ZZ first, so this also shows that the flip of the previous column is not carried over.
    clickHeader(list, 0);  // a new column: ascending by payer
    EXPECT_EQ(columnTexts(list, 3), (std::vector<QString>{"BS", "MC", "ZZ"}));

    // After the sort, rows 0 and 2 are BS and ZZ. The queue takes them in list order, and its rows
    // count from 1.
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    window->findChild<QCheckBox*>("ckNeverShowAgain")->setChecked(true);
    QTest::mouseClick(window->findChild<QPushButton*>("cmdProcessSelected"), Qt::LeftButton);
    EXPECT_EQ(runs.started, 1);
    ASSERT_EQ(shared.ClaimFileQueue.count(), 2);
    EXPECT_EQ(shared.ClaimFileQueue.row(1).carrierAbbr, "BS");
    EXPECT_EQ(shared.ClaimFileQueue.row(2).carrierAbbr, "ZZ");
    settle();
    EXPECT_TRUE(window.isNull());
}

TEST_F(PickWindowsTest, LastFileHasItsOwnListAndNoCheckBox) {
    QPointer<frmLastFile> window = frmLastFile::open(area, shared, prompter, store, runs);
    EXPECT_FALSE(window->findChild<QCheckBox*>("ckNeverShowAgain"));
    auto* list = window->findChild<QTreeWidget*>("lsvLastFiles");
    ASSERT_TRUE(list);
    // This window spells the heading "Payor", unlike the new-file window's "Payer"; the test holds
    // each to its own spelling.
    EXPECT_EQ(list->headerItem()->text(0), "Destination Payor");
    // No row is selected: this button queues the whole found list.
    QTest::mouseClick(window->findChild<QPushButton*>("cmdProcessAll"), Qt::LeftButton);
    EXPECT_EQ(shared.ClaimFileQueue, shared.FoundFileList);
    settle();
    EXPECT_TRUE(window.isNull());
}

TEST_F(PickWindowsTest, PreviousFileProcessesWithEnterAndClosesWithEsc) {
    // The carrier, with the folder to look in, and the files must exist before the window opens,
    // as its first carrier and list are checked without any further input.
    common::tables::CreateCarrierTable(temp.path());
    db::Database(temp.path())
        .exec("INSERT INTO CARRIER (CAR_NAME, CAR_ABBR, CAR_PATH) VALUES ('Medicare', 'MC', ?)",
              {(temp / "mc").string()});
    makeFile(temp / "mc/MC0101.F01", 12345, 2004, 1, 1);
    makeFile(temp / "mc/MC0102.U01", 100, 2004, 1, 2);

    QPointer<frmPreviousFile> window = frmPreviousFile::open(area, shared, prompter, runs);
    EXPECT_EQ(window->windowTitle(), "Process Previous File");
    for (const char* name : {"Label1", "cboLCarrier", "lblCARABBR", "ckShowFinished", "ckShowUncorrected",
                             "cmdProcessPrevFile", "cmdCancelPrevFile"})
        EXPECT_TRUE(window->findChild<QWidget*>(name)) << name;
    EXPECT_EQ(window->findChild<QComboBox*>("cboLCarrier")->currentText(), "Medicare");
    auto* list = window->findChild<QTreeWidget*>("lstPreviousFiles");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isColumnHidden(3));
    EXPECT_EQ(columnTexts(list, 0), (std::vector<QString>{"MC0101.F01", "MC0102.U01"}));
    // The small file's text has no blank before "kb" and is matched exactly: 100 bytes give
    // "0.1kb".
    EXPECT_EQ(columnTexts(list, 2), (std::vector<QString>{"12.345 kb", "0.1kb"}));
    clickHeader(list, 2);  // "File Size" by text, no flip at first: ascending
    // Compared as text, "0.1kb" precedes "12.345 kb" because 0 sorts before 1. By the same rule "2
    // kb" would come after "12.345 kb".
    EXPECT_EQ(columnTexts(list, 0), (std::vector<QString>{"MC0102.U01", "MC0101.F01"}));

    list->topLevelItem(1)->setSelected(true);
    // Enter is pressed in the combo box, not on the button, and must still process the row
    // selected in the list, now MC0101.F01.
    QTest::keyClick(window->findChild<QComboBox*>("cboLCarrier"), Qt::Key_Return);
    EXPECT_EQ(runs.started, 1);
    ASSERT_EQ(shared.ClaimFileQueue.count(), 1);
    EXPECT_EQ(shared.ClaimFileQueue.row(1).fullPath, (temp / "mc/MC0101.F01").string());
    settle();
    EXPECT_TRUE(window.isNull());

    window = frmPreviousFile::open(area, shared, prompter, runs);
    // The earlier list went with its window, so the pointer is fetched anew. Esc closes without
    // starting a run: the count stays at 1.
    QTest::keyClick(list = window->findChild<QTreeWidget*>("lstPreviousFiles"), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(runs.started, 1);
}

}  // namespace
}  // namespace qm::batch
