// The shared values come before any Qt header: a member of theirs is named
// like one of Qt's keyword macros.
#include "common/shared_values.h"

#include "batch/ui/frmCheckingProgress.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "batch/batch_driver.h"
#include "batch/run_fakes.h"
#include "platform/fs/fs.h"
#include "platform/ui/twips.h"

namespace qm::batch {
namespace {

// Tests the progress window from loading to unloading. load() creates the window in an MDI area,
// or returns the one already there, and a timer starts the given run once events are processed, so
// tests wait with qWaitFor() and can check the state before the first tick. The run reports back
// through the ProgressPort it receives. A missing label yields a text with its name, which makes a
// failed comparison say which control is absent.
QString labelText(QWidget* window, const char* name) {
    auto* label = window->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Gives each test an area of known height, so that the window's place at the bottom can be worked
// out.
class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a frame the viewport is as large as the area itself; a frame would take some of
        // the 6000 twips.
        area.setFrameShape(QFrame::NoFrame);
        area.resize(800, ui::toPixels(6000));  // a client area 6000 twips high
        area.show();
    }
    QMdiArea area;
    common::SharedValues shared;
};

TEST_F(ProgressWindow, LoadingPlacesItAtTheBottomLeftAndStartsTheRunOnce) {
    ASSERT_NEAR(ui::toTwips(area.viewport()->height()), 6000, ui::kTwipsPerPixel);
    int runs = 0;
    QPointer<frmCheckingProgress> window = frmCheckingProgress::load(&area, shared, [&](ProgressPort&) { ++runs; });
    ASSERT_TRUE(window);
    EXPECT_EQ(frmCheckingProgress::loaded(&area), window.data());

    QWidget* frame = window->frame();
    EXPECT_EQ(window->objectName(), "frmCheckingProgress");
    EXPECT_EQ(window->windowTitle(), "Processing your Claims");
    EXPECT_EQ(window->size(), ui::toPixels(QSize(4725, 1785)));
    EXPECT_EQ(frame->x(), ui::toPixels(100));
    // The gap below the frame is 100 twips, like the one on the left; one pixel is allowed for
    // rounding.
    EXPECT_NEAR(area.viewport()->height() - (frame->y() + frame->height()), ui::toPixels(100), 1);

    EXPECT_EQ(labelText(window, "lblProcessing"), "Checking your claims for errors and packaging...");
    EXPECT_EQ(labelText(window, "lblCheckingXofY"), "");
    EXPECT_EQ(labelText(window, "lblCurrentAction"), "Current Progress:");
    auto* stop = window->findChild<QToolButton*>("cmdStop");
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isVisible());
    EXPECT_EQ(stop->toolTip(), "Stop Processing Claims");
    auto* timer = window->findChild<QTimer*>("tmrGo");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 100);

    EXPECT_EQ(runs, 0);  // not before the first tick
    // Both runs raise the same counter, so a second start, from either call, would show as 2.
    EXPECT_EQ(frmCheckingProgress::load(&area, shared, [&](ProgressPort&) { ++runs; }), window.data());
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 60000)) << "the run did not start";
    EXPECT_FALSE(timer->isActive());  // switched off: it cannot start the run again
    // Gives a timer that was still active another chance to fire before the count is checked
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(area.subWindowList().size(), 1);
}

TEST_F(ProgressWindow, TheStopButtonStopsThroughTheSharedValues) {
    frmCheckingProgress* window = frmCheckingProgress::load(&area, shared, {});
    // No events have been processed since load(), so the run has not started. click() works
    // although the button is hidden, and acts before it returns.
    window->findChild<QToolButton*>("cmdStop")->click();
    EXPECT_EQ(shared.CurrentClaimFile, "{STOP}");
    EXPECT_EQ(shared.ErrorDecision, "{Stop}");
}

TEST_F(ProgressWindow, ARunShowsItsProgressAndUnloadsTheWindowAtTheEnd) {
    testing::RunSetup run;
    const std::string file = (run.data / "a.unc").string();
    ASSERT_TRUE(fs::writeFile(file, "x"));
    run.queue("Medicare", "MC", file);
    // This count is the 3 in "Checking Claim 0 of 3" below.
    run.intake.claims[file] = 3;

    QPointer<frmCheckingProgress> window;
    QString caption, action, xOfY;
    // Starts as true, and end below as Aborted, so the test cannot pass if the check or the run
    // never happens.
    bool closedDuringRun = true;
    // Runs in the middle of the check and captures window by reference: it is still null here, but
    // load() sets it before the first tick can start the run. The texts are copied now because the
    // window is gone afterwards, and the attempt to close it must be refused while the run is
    // going.
    run.validation.onCheck = [&](int) {
        caption = window->windowTitle();
        action = labelText(window, "lblCurrentAction");
        xOfY = labelText(window, "lblCheckingXofY");
        closedDuringRun = window->frame()->close();
    };
    RunEnd end = RunEnd::Aborted;
    window = frmCheckingProgress::load(&area, run.shared, [&](ProgressPort& progress) {
        BatchDriver driver(run.portsWith(progress));
        end = driver.tmrGo_Timer();
    });

    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 60000)) << "the window did not unload after the run";
    EXPECT_EQ(end, RunEnd::Completed);
    EXPECT_EQ(caption, "Processing Input File for Medicare");
    EXPECT_EQ(action, "Checking your claims for errors!");
    EXPECT_EQ(xOfY, "Checking Claim 0 of 3");
    EXPECT_FALSE(closedDuringRun);
    EXPECT_EQ(run.outbox.unloaded, 1);
    EXPECT_TRUE(area.subWindowList().isEmpty());
    EXPECT_EQ(frmCheckingProgress::loaded(&area), nullptr);
}

}  // namespace
}  // namespace qm::batch
