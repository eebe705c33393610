#include "platform/ui/qt_event_driver.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qm::ui {
namespace {

using namespace std::chrono_literals;

TEST(QtEventDriverWait, ServesTimersUntilTheConditionHoldsOrTheLimitPasses) {
    QtEventDriver driver;
    bool done = false;
    int timer = driver.addTimer(50ms, false, [&] { done = true; });
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(driver.runUntil([&] { return done; }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    driver.removeTimer(timer);

    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(driver.runUntil([] { return false; }, 100ms));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 100ms);
    EXPECT_LT(took, 2s);
}

}  // namespace
}  // namespace qm::ui
