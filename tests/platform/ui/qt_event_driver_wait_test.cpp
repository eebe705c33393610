#include "platform/ui/qt_event_driver.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qm::ui {
namespace {

using namespace std::chrono_literals;

// The wait ends when the condition holds, long before its limit; and at the
// limit when it never holds. The upper bounds are far above what either
// takes, so a machine busy with other work does not fail them; they only
// tell an end from a wait that runs on.
TEST(QtEventDriverWait, ServesTimersUntilTheConditionHoldsOrTheLimitPasses) {
    QtEventDriver driver;
    bool done = false;
    int timer = driver.addTimer(50ms, false, [&] { done = true; });
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(driver.runUntil([&] { return done; }, 120s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    driver.removeTimer(timer);

    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(driver.runUntil([] { return false; }, 100ms));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 100ms);
    EXPECT_LT(took, 60s);
}

}  // namespace
}  // namespace qm::ui
