// The shared values come before any Qt header: a member of theirs is named
// like one of Qt's keyword macros.
#include "common/shared_values.h"

#include "batch/ui/frmCheckingProgress.h"

#include <QMdiArea>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace qm::batch {
namespace {

// A run that ended through Abort leaves its window loaded: no run is going
// then, and the next run starts in that window.
TEST(ProgressWindowAfterAbort, NoRunIsGoingAndTheNextRunStarts) {
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    common::SharedValues shared;
    int first = 0, second = 0;

    // The run returns without unloading the window, as an Abort leaves it.
    QPointer<frmCheckingProgress> window =
        frmCheckingProgress::load(&area, shared, [&](ProgressPort&) { ++first; });
    EXPECT_TRUE(frmCheckingProgress::runGoing(&area));  // waiting for its first tick
    ASSERT_TRUE(QTest::qWaitFor([&] { return first == 1; }, 60000)) << "the first run did not start";
    ASSERT_TRUE(window);
    EXPECT_EQ(frmCheckingProgress::loaded(&area), window.data());
    EXPECT_FALSE(frmCheckingProgress::runGoing(&area));

    EXPECT_EQ(frmCheckingProgress::load(&area, shared, [&](ProgressPort&) { ++second; }), window.data());
    EXPECT_TRUE(frmCheckingProgress::runGoing(&area));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second == 1; }, 60000)) << "the second run did not start";
    EXPECT_EQ(first, 1);
    EXPECT_EQ(area.subWindowList().size(), 1);
    if (window) window->frame()->close();
}

}  // namespace
}  // namespace qm::batch
