/*
 * Drives the poll loop one pass at a time with a zero wait. Timers run against a clock moved by
 * hand, which makes their due times exact; posted calls and descriptor readiness use a driver
 * built without that clock.
 */
#include "platform/event/poll_driver.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;
using qm::ev::ManualClock;
using qm::ev::PollDriver;

TEST(PollDriver, RepeatingTimerFollowsTheClockAndCanBeRestartedAndStopped) {
    ManualClock clock;
    PollDriver driver(clock);
    int ticks = 0;
    int id = driver.addTimer(1000ms, true, [&] { ++ticks; });
    driver.runOnce(0ms);
    EXPECT_EQ(ticks, 0);
    clock.advance(1000ms);
    driver.runOnce(0ms);
    clock.advance(1000ms);
    driver.runOnce(0ms);
    EXPECT_EQ(ticks, 2);
    // The clock now reaches 2600ms. The old schedule would fire at 3000ms, but the restart moves
    // that to 3600ms, so the pass at 3200ms must add no tick.
    clock.advance(600ms);
    driver.restartTimer(id, 1000ms);  // a fresh full period from now
    clock.advance(600ms);
    driver.runOnce(0ms);
    EXPECT_EQ(ticks, 2);
    clock.advance(400ms);
    driver.runOnce(0ms);
    EXPECT_EQ(ticks, 3);
    driver.stopTimer(id);
    clock.advance(5000ms);
    driver.runOnce(0ms);
    EXPECT_EQ(ticks, 3);
}

TEST(PollDriver, PostedCallsRunLaterInOrderAndDescriptorsReportReadiness) {
    PollDriver driver;
    std::string order;
    driver.post([&] {
        order += "a";
        // Posted from inside a running call, so it waits for the next pass: "ab" first, then
        // "abc".
        driver.post([&] { order += "c"; });
    });
    driver.post([&] { order += "b"; });
    EXPECT_EQ(order, "");
    driver.runOnce(0ms);
    EXPECT_EQ(order, "ab");
    driver.runOnce(0ms);
    EXPECT_EQ(order, "abc");

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int seen = 0;
    int w = driver.watch(fds[0], qm::ev::Readable, [&](int flags) { seen |= flags; });
    driver.runOnce(0ms);
    EXPECT_EQ(seen, 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    // The byte is already in the pipe, so 60s is just an upper bound on the wait.
    EXPECT_TRUE(driver.runUntil([&] { return seen != 0; }, 60s));
    EXPECT_EQ(seen, qm::ev::Readable);
    driver.unwatch(w);
    ::close(fds[0]);
    ::close(fds[1]);
}
