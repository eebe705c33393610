// A writer of the program's own thread waiting for another thread of it (the
// history window's fill) that reads the table: the wait is told to the
// lock-wait observer as other waits are, and a reader that reads statement
// after statement does not keep the writer out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/temp_folder.h"

namespace qm::dbf {
namespace {

using test::TempFolder;

// Sets a reading thread against a writing one inside a single process, each with its own handle on
// the same table. The reader keeps a ReadHold while the writer calls replaceRecords with whole
// record images prepared beforehand. One test steers the threads by flags and by the observer's
// first report; the other lets the reader take hold after hold and checks that the writer still
// gets its turn.
std::filesystem::path makeTable(const std::filesystem::path& file, int rows) {
    Table t = Table::create(file, {{"ID", FieldType::Numeric, 6, 0}, {"NAME", FieldType::Character, 20, 0}});
    for (int i = 0; i < rows; ++i) t.append({std::int64_t(i), "NAME " + std::to_string(i)});
    return file;
}

// Reads each record's raw bytes and overwrites only field 1, so the other field and the deletion
// flag go back unchanged when the image replaces the record.
std::map<std::uint32_t, std::string> renamed(Table& t, std::vector<std::uint32_t> recnos, const std::string& name) {
    std::map<std::uint32_t, std::string> out;
    for (std::uint32_t r : recnos) {
        std::string image(std::size_t(t.recordLength()), '\0');
        EXPECT_EQ(t.readRecords(r, 1, image.data(), image.size()), 1u);
        t.encodeFieldInto(1, name, image.data());
        out.emplace(r, image);
    }
    return out;
}

// The observer runs on whichever thread waits, hence the mutex around the list; started is atomic
// so another thread can poll it without that lock.
struct Observed {
    std::mutex m;
    std::vector<LockWait> waits;
    std::atomic<bool> started{false};
    Observed() {
        setLockWaitObserver([this](const LockWait& w) {
            std::lock_guard lock(m);
            waits.push_back(w);
            if (w.stage == LockWait::Stage::Started) started = true;
        });
    }
    // The callback holds a pointer to this object, so it must be taken out before the members go.
    ~Observed() { setLockWaitObserver(nullptr); }
};

TEST(InProgramWaits, AWriterWaitingForAnotherThreadsReadIsTold) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf", 50);
    Observed observed;
    std::atomic<bool> reading{false}, release{false};
    std::thread reader([&] {
        Table t = Table::open(file, Table::Mode::ReadOnly);
        ReadHold hold(t);
        reading = true;
        while (!release) std::this_thread::yield();
    });
    while (!reading) std::this_thread::yield();
    // Needs a thread of its own, since the main one is blocked in replaceRecords. The reader lets
    // go only after Started was reported, so the write has really waited.
    std::thread releaser([&] {
        while (!observed.started) std::this_thread::yield();
        release = true;
    });
    Table w = Table::open(file);
    // The images are read while the other thread still holds its read; only the replacement has to
    // wait.
    w.replaceRecords(renamed(w, {3, 4}, "STAMPED"));
    reader.join();
    releaser.join();
    EXPECT_EQ(w.get(3, 1), Value(std::string("STAMPED")));
    std::lock_guard lock(observed.m);
    // Must stop the test here, as front() and back() on an empty vector are undefined.
    ASSERT_FALSE(observed.waits.empty());
    EXPECT_EQ(observed.waits.front().stage, LockWait::Stage::Started);
    EXPECT_EQ(observed.waits.back().stage, LockWait::Stage::Ended);
    for (const LockWait& wait : observed.waits) {
        EXPECT_EQ(wait.waitingFor, LockWait::For::Reader);
        EXPECT_TRUE(wait.thisProgram);
        EXPECT_EQ(wait.table.filename(), "t.dbf");
    }
}

TEST(InProgramWaits, AReaderOfStatementAfterStatementLetsAWriterIn) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf", 2000);
    detail::setLockStallLimit(std::chrono::milliseconds(3000));
    std::atomic<bool> stop{false};
    std::atomic<int> statements{0};
    std::thread reader([&] {
        Table t = Table::open(file, Table::Mode::ReadOnly);
        std::string block(std::size_t(t.recordLength()) * 2000, '\0');
        while (!stop) {
            // The hold ends with each pass and is taken again at once, leaving the writer only a
            // tiny gap.
            ReadHold hold(t);
            t.readRecords(0, 2000, block.data(), block.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // each statement's rows take a while
            ++statements;
        }
    });
    while (statements < 3) std::this_thread::yield();
    Table w = Table::open(file);
    // EXPECT_NO_THROW also keeps an exception from leaving the test while the reader is still
    // joinable, which would end the whole program. The last round writes "ROUND 4" into records 4
    // and 1000.
    for (int round = 0; round < 5; ++round)
        EXPECT_NO_THROW(w.replaceRecords(renamed(w, {std::uint32_t(round), 1000}, "ROUND " + std::to_string(round))));
    stop = true;
    reader.join();
    detail::setLockStallLimit(std::chrono::milliseconds(0));
    EXPECT_EQ(w.get(4, 1), Value(std::string("ROUND 4")));
}

}  // namespace
}  // namespace qm::dbf
