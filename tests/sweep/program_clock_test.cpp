// The sweeps' program's clock: "clock+<seconds>" moves the dates the program
// reads (through the C++ clock, as every date it writes is read), and leaves
// the machine's clock alone.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {
namespace {

std::string toldDate(const stdfs::path& outcome) {
    std::string date;
    for (const auto& [kind, text] : readOutcome(outcome).lines)
        if (kind == "date") date = text;
    return date;
}

std::string dayOf(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

TEST(SweepProgramClock, TheClockArgumentMovesTheProgramsDatesOnly) {
    testsupport::TempFolder root("qm-sweep-clock");
    stdfs::create_directories(root.path() / "out");
    nameDataFolder(root.path() / "registry", root.path() / "data");
    const auto runWith = [&](std::vector<std::string> doings, const char* name) {
        Launch l;
        l.root = root.path();
        l.doings = std::move(doings);
        l.log = root.path() / "out" / "steps.log";
        l.outcome = root.path() / "out" / name;
        const Ended e = runToEnd(l);
        EXPECT_TRUE(e.ended && e.exitCode == 0) << e.describe();
        return toldDate(l.outcome);
    };
    // Two days ahead: whatever the hour, the program's date is the day after tomorrow's.
    const std::time_t before = std::time(nullptr);
    const std::string today = runWith({"date"}, "today.txt");
    const std::string later = runWith({"clock+172800", "date"}, "later.txt");
    const std::time_t after = std::time(nullptr);
    EXPECT_TRUE(today == dayOf(before) || today == dayOf(after)) << today;
    EXPECT_TRUE(later == dayOf(before + 172800) || later == dayOf(after + 172800)) << later;
    EXPECT_NE(today, later);
    // The machine's clock has not moved with it.
    EXPECT_LT(std::time(nullptr) - after, 3600);
}

}  // namespace
}  // namespace qm::sweep
