// Changes of several records, all or none: few records are written in place
// under an undo journal, most by a new file renamed over the table (which
// keeps owner, group, rights and a link); what a failure or a kill leaves is
// put right at the next open; a writer waits for another one at work.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/temp_folder.h"

namespace qm::dbf {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

const std::vector<FieldDef> kFields = {{"ID", FieldType::Numeric, 6, 0}, {"NAME", FieldType::Character, 20, 0}};
constexpr std::size_t kHeader = 32 + 2 * 32 + 1;
constexpr std::size_t kRecord = 1 + 6 + 20;
constexpr int kRows = 100;

std::filesystem::path makeTable(const std::filesystem::path& file) {
    Table t = Table::create(file, kFields);
    for (int i = 0; i < kRows; ++i) t.append({std::int64_t(i), "NAME " + std::to_string(i)});
    return file;
}

// New images for the records `recnos`: their names become "CHANGED n".
std::map<std::uint32_t, std::string> changes(Table& t, const std::vector<std::uint32_t>& recnos) {
    std::map<std::uint32_t, std::string> out;
    for (std::uint32_t r : recnos) {
        std::string image(kRecord, '\0');
        EXPECT_EQ(t.readRecords(r, 1, image.data(), image.size()), 1u);
        t.encodeFieldInto(1, std::string("CHANGED ") + std::to_string(r), image.data());
        out.emplace(r, image);
    }
    return out;
}

std::vector<std::uint32_t> every(int step, int count = kRows) {
    std::vector<std::uint32_t> out;
    for (int r = 0; r < count; r += step) out.push_back(std::uint32_t(r));
    return out;
}

// The folder's entries other than `keep`.
std::vector<std::string> othersIn(const std::filesystem::path& folder, const std::string& keep) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename() != keep) out.push_back(e.path().filename().string());
    return out;
}

ino_t inodeOf(const std::filesystem::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_ino;
}

struct FailingDisk {
    explicit FailingDisk(std::uint64_t bytes) { detail::failWritesAfter(bytes); }
    ~FailingDisk() { detail::stopFailingWrites(); }
};

// The bytes of the undo journal of `n` records.
constexpr std::uint64_t journalBytes(std::uint64_t n) { return 64 + kHeader + n * (4 + kRecord + 8) + 8; }

TEST(WholeChanges, FewRecordsAreWrittenInPlaceAndMostAnew) {
    struct Case {
        const char* name;
        int step;
        bool inPlace;
    };
    for (const Case& c : {Case{"one in ten", 10, true}, Case{"every other", 2, true}, Case{"all", 1, false}}) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const auto file = makeTable(dir / "t.dbf");
        const ino_t before = inodeOf(file);
        {
            Table t = Table::open(file);
            t.replaceRecords(changes(t, every(c.step)));
            EXPECT_EQ(inodeOf(file) == before, c.inPlace);
            for (int r = 0; r < kRows; ++r)
                EXPECT_EQ(t.get(std::uint32_t(r), 1),
                          Value((r % c.step == 0 ? "CHANGED " : "NAME ") + std::to_string(r)));
        }
        // A journal kept for the next change goes with the table's last handle.
        EXPECT_EQ(othersIn(dir.path(), "t.dbf"), std::vector<std::string>{});
    }
}

// The journal of a finished change stays, blanked, while the table is open:
// the next change writes over it instead of making a file in the folder
// (which readers watch). A blank journal says nothing to put back; one a
// killed process left is taken over and goes with the last handle.
// A table written anew again and again (a pack, a change of most of its
// records) keeps no descriptor of its old files, whether each rewrite has a
// handle of its own or one handle does them all: a program that runs all
// day never runs out of them.
TEST(WholeChanges, ATableWrittenAnewKeepsNoneOfItsOldFilesOpen) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf");
    const auto openFiles = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    { Table::open(file).pack(); }  // what the layer keeps for good is made once
    const std::size_t before = openFiles();
    for (int i = 0; i < 20; ++i) {
        Table t = Table::open(file);
        t.pack();
    }
    {
        Table t = Table::open(file);
        for (int i = 0; i < 20; ++i) t.replaceRecords(changes(t, every(1)));
    }
    EXPECT_EQ(openFiles(), before);
}

TEST(WholeChanges, AFinishedJournalIsKeptBlankWhileTheTableIsOpen) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf");
    const auto journal = dir / ".t.dbf.undo";
    {
        Table t = Table::open(file);
        t.replaceRecords(changes(t, every(10)));
        ASSERT_TRUE(std::filesystem::exists(journal));
        EXPECT_EQ(readBytes(journal).substr(0, 8), std::string(8, '\0'));
        const ino_t kept = inodeOf(journal);
        Table reader = Table::open(file, Table::Mode::ReadOnly);  // an open puts nothing back
        EXPECT_EQ(reader.get(10, 1), Value(std::string("CHANGED 10")));
        t.replaceRecords(changes(t, every(20)));
        EXPECT_EQ(inodeOf(journal), kept);
        EXPECT_EQ(t.get(20, 1), Value(std::string("CHANGED 20")));
        EXPECT_EQ(t.get(10, 1), Value(std::string("CHANGED 10")));
    }
    EXPECT_FALSE(std::filesystem::exists(journal));

    writeBytes(journal, std::string(8, '\0') + "QMUNDO2\nwhat a killed writer left");
    const std::string before = readBytes(file);
    {
        Table t = Table::open(file);
        EXPECT_TRUE(readBytes(file) == before);
        t.replaceRecords(changes(t, {1, 2, 3}));
        EXPECT_EQ(t.get(2, 1), Value(std::string("CHANGED 2")));
    }
    EXPECT_EQ(othersIn(dir.path(), "t.dbf"), std::vector<std::string>{});

    // A link put where the journal goes is not written through.
    writeBytes(dir / "elsewhere", "not a journal");
    {
        Table t = Table::open(file);
        std::filesystem::create_symlink(dir / "elsewhere", journal);
        t.replaceRecords(changes(t, {4, 5}));
        EXPECT_EQ(t.get(5, 1), Value(std::string("CHANGED 5")));
    }
    EXPECT_EQ(readBytes(dir / "elsewhere"), "not a journal");
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// A reader that keeps rows learns which records this process's writes
// changed, through any handle; a write that changed more than records (an
// append, a table written anew) tells it to read everything again.
TEST(WholeChanges, TheRecordsAWriteChangedAreTold) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const std::uint64_t device = st.st_dev, inode = st.st_ino;
    std::uint64_t mark = changeCountOf(device, inode);
    const auto since = [&] { return recordsChangedSince(device, inode, mark); };
    using Records = std::optional<std::vector<std::uint32_t>>;
    const auto records = [](std::vector<std::uint32_t> r) { return Records(std::move(r)); };

    Table t = Table::open(file);
    EXPECT_EQ(since(), records({}));
    t.put(5, 1, std::string("ONE FIELD"));
    EXPECT_EQ(since(), records({5}));
    t.replaceRecords(changes(t, {40, 10, 11, 12}));  // in place
    EXPECT_EQ(since(), records({10, 11, 12, 40}));
    {
        Table other = Table::open(file);
        const auto image = changes(other, {7});
        other.putImage(7, image.at(7));
        other.setDeleted(8, true);
        other.put(7, 1, std::string("AGAIN"));
    }
    EXPECT_EQ(since(), records({7, 8}));
    EXPECT_EQ(since(), records({}));

    t.append({std::int64_t(100), "NEW"});
    EXPECT_EQ(since(), std::nullopt);
    t.put(3, 1, std::string("AFTER"));
    EXPECT_EQ(since(), records({3}));
    t.replaceRecords(changes(t, every(1, kRows)));  // written anew
    EXPECT_NE(inodeOf(file), inode);
    EXPECT_EQ(since(), std::nullopt);
}

TEST(WholeChanges, AFailedWriteLeavesTheTableAsItWasAndNamesIt) {
    struct Case {
        const char* name;
        int step;
        std::uint64_t failAfter;
    };
    const std::uint64_t fewJournal = journalBytes(kRows / 10);
    for (const Case& c : {Case{"in place, in the journal", 10, 100},
                          Case{"in place, after the first record", 10, fewJournal + kRecord},
                          Case{"in place, at the last record", 10, fewJournal + 9 * kRecord},
                          Case{"anew, half-way", 1, kHeader + kRows * kRecord / 2}}) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const auto file = makeTable(dir / "t.dbf");
        const std::string before = readBytes(file);
        {
            Table t = Table::open(file);
            const auto images = changes(t, every(c.step));
            FailingDisk disk(c.failAfter);
            try {
                t.replaceRecords(images);
                ADD_FAILURE() << "the write did not fail";
            } catch (const DbfError& e) {
                const std::string what = e.what();
                EXPECT_EQ(e.file(), file);
                EXPECT_EQ(what.find(".pack"), std::string::npos) << what;
                EXPECT_EQ(what.find(".undo"), std::string::npos) << what;
                EXPECT_NE(what.find("t.dbf"), std::string::npos) << what;
            }
        }
        // A disk that fails every write keeps the old bytes from being put
        // back at once; the next open puts them back.
        Table::open(file, Table::Mode::ReadOnly);
        EXPECT_TRUE(readBytes(file) == before);
        EXPECT_EQ(othersIn(dir.path(), "t.dbf"), std::vector<std::string>{});
        Table t = Table::open(file);
        t.replaceRecords(changes(t, every(c.step)));
        EXPECT_EQ(t.get(0, 1), Value(std::string("CHANGED 0")));
    }
}

// A run's work table (made anew whenever the run starts over) is changed
// whole as any table, but nothing is flushed to the disk for it; other
// tables are flushed.
TEST(WholeChanges, AWorkTableIsChangedWholeWithoutFlushes) {
    TempFolder dir;
    const auto work = makeTable(dir / "WORK.dbf");
    const auto kept = makeTable(dir / "HISTORY.dbf");
    markWorkTable(dir / "." / "WORK.dbf");  // another spelling of the same file
    {
        Table t = Table::open(work);
        const std::uint64_t flushes = detail::flushCount();
        t.replaceRecords(changes(t, every(10)));  // in place
        t.replaceRecords(changes(t, every(1)));   // anew: still the work table
        t.replaceRecords(changes(t, every(7)));
        EXPECT_EQ(detail::flushCount(), flushes);
        EXPECT_EQ(t.get(7, 1), Value(std::string("CHANGED 7")));
    }
    {
        Table h = Table::open(kept);
        const std::uint64_t flushes = detail::flushCount();
        h.replaceRecords(changes(h, every(10)));
        EXPECT_GE(detail::flushCount(), flushes + 2);  // the journal, then the table
    }
    const std::string before = readBytes(work);
    {
        Table t = Table::open(work);
        const auto images = changes(t, every(10));
        FailingDisk disk(journalBytes(images.size()) + kRecord);
        EXPECT_THROW(t.replaceRecords(images), DbfError);
    }
    Table::open(work, Table::Mode::ReadOnly);
    EXPECT_TRUE(readBytes(work) == before);
}

// A child process changes every tenth record of `file` in place: its journal
// and the first record go to the disk, then it dies as at a power cut.
// False (with a failure) when it did not die so or wrote no record.
bool killedHalfWay(const std::filesystem::path& file) {
    const std::string before = readBytes(file);
    const pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child < 0) return false;
    if (child == 0) {
        Table t = Table::open(file);
        const auto images = changes(t, every(10));
        detail::failWritesAfter(journalBytes(images.size()) + kRecord);
        try {
            t.replaceRecords(images);
        } catch (...) {
        }
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(readBytes(file) == before) << "the child wrote no record in place";
    return WIFSIGNALED(status) && !(readBytes(file) == before);
}

TEST(WholeChanges, AKillBetweenJournalAndTableLeavesTheOldTableAtTheNextOpen) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf");
    const std::string before = readBytes(file);
    ASSERT_TRUE(killedHalfWay(file));
    ASSERT_TRUE(std::filesystem::exists(dir / ".t.dbf.undo"));

    Table t = Table::open(file, Table::Mode::ReadOnly);
    EXPECT_TRUE(readBytes(file) == before);
    EXPECT_EQ(t.get(0, 1), Value(std::string("NAME 0")));
    EXPECT_EQ(othersIn(dir.path(), "t.dbf"), std::vector<std::string>{});
}

// A writer that keeps its blank journal open meets one another process
// wrote over it and was killed before its change was in: its next write
// puts that change back first.
TEST(WholeChanges, AKilledWriterOverAKeptJournalIsPutBackByTheNextWrite) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf");
    Table kept = Table::open(file);
    kept.replaceRecords(changes(kept, {90, 91}));
    ASSERT_TRUE(killedHalfWay(file));
    kept.put(95, 1, std::string("AFTER"));
    EXPECT_EQ(kept.get(0, 1), Value(std::string("NAME 0")));
    EXPECT_EQ(kept.get(90, 1), Value(std::string("CHANGED 90")));
    EXPECT_EQ(kept.get(95, 1), Value(std::string("AFTER")));
}

// The journal a killed writer left guards its own file only: a table made
// at its path afterwards (the old one dropped, moved away, removed by a
// plain file removal, or a backup put back) is left as it was put there,
// and the journal goes.
TEST(WholeChanges, AKilledWritersJournalLeavesAnotherTableAtItsPathAlone) {
    struct Case {
        const char* name;
        int rows;             // of the table put at the path
        bool backup;          // the old table's bytes from before the change, as a backup holds them
        bool throughTheLayer; // the old table removed by removeTable, else by a plain file removal
    };
    for (const Case& c : {Case{"dropped and made anew with ten rows", 10, false, true},
                          Case{"removed and made anew as large", kRows, false, false},
                          Case{"moved away and another moved in", 1000, false, false},
                          Case{"restored from a backup", kRows, true, false}}) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const auto file = makeTable(dir / "t.dbf");
        const std::string backup = readBytes(file);
        ASSERT_TRUE(killedHalfWay(file));
        ASSERT_TRUE(std::filesystem::exists(dir / ".t.dbf.undo"));
        if (c.throughTheLayer) {
            removeTable(file);
            EXPECT_FALSE(std::filesystem::exists(dir / ".t.dbf.undo"));
        } else {
            std::filesystem::rename(file, dir / "moved.dbf");
        }
        // Made aside and moved in, as the split and a restore do.
        const auto aside = dir / "aside" / "t.dbf";
        std::filesystem::create_directory(dir / "aside");
        if (c.backup) {
            writeBytes(aside, backup);
        } else {
            Table t = Table::create(aside, kFields);
            for (int i = 0; i < c.rows; ++i) t.append({std::int64_t(i), "NEW " + std::to_string(i)});
        }
        std::filesystem::rename(aside, file);
        const std::string placed = readBytes(file);

        Table t = Table::open(file);
        t.put(0, 0, std::int64_t(0));  // a write settles what a crash left
        EXPECT_TRUE(readBytes(file) == placed);
        ASSERT_EQ(t.recordCount(), std::uint32_t(c.rows));
        for (int r = 0; r < c.rows; ++r)
            ASSERT_EQ(t.get(std::uint32_t(r), 1), Value((c.backup ? "NAME " : "NEW ") + std::to_string(r))) << r;
        EXPECT_FALSE(std::filesystem::exists(dir / ".t.dbf.undo"));
    }
}

// A reader that may not write the table cannot put back what a killed
// writer left half done: it reads the records as they were before.
TEST(WholeChanges, AReaderThatCannotPutBackACrashReadsTheOldRecords) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(file.c_str(), 0644);  // its journal is readable as the table is
    ASSERT_TRUE(killedHalfWay(file));
    ::chmod(file.c_str(), 0444);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root may write anything: the reader is another user then.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        int wrong = 0;
        try {
            Table t = Table::open(file);
            ReadHold read(t);
            std::string all(kRecord * kRows, '\0');
            if (t.readRecords(0, kRows, all.data(), all.size()) != std::size_t(kRows)) ::_exit(4);
            for (int r = 0; r < kRows; ++r) {
                const std::string name = "NAME " + std::to_string(r);
                if (all.compare(std::size_t(r) * kRecord + 7, name.size(), name) != 0) ++wrong;
                if (t.get(std::uint32_t(r), 1) != Value(name)) ++wrong;
            }
        } catch (...) {
            ::_exit(5);
        }
        ::_exit(wrong == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the reader saw the half change";
    EXPECT_TRUE(std::filesystem::exists(dir / ".t.dbf.undo"));
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(Table::open(file).get(0, 1), Value(std::string("NAME 0")));
}

TEST(WholeChanges, LeftoversOfACrashGoAtTheNextOpenOrWrite) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf");
    const std::string before = readBytes(file);
    writeBytes(dir / ".t.dbf.packA1b2C3", std::string(5000, 'x'));
    writeBytes(dir / ".t.dbf.undo", "QMUNDO2\ncut short");  // a journal whose writing was cut short
    writeBytes(dir / ".other.dbf.packA1b2C3", "another table's");
    writeBytes(dir / ".t.dbf.packed", "not a work file");
    Table t = Table::open(file);
    EXPECT_FALSE(std::filesystem::exists(dir / ".t.dbf.undo"));
    EXPECT_TRUE(readBytes(file) == before);
    t.put(0, 1, std::string("FIRST WRITE"));
    std::vector<std::string> left = othersIn(dir.path(), "t.dbf");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".other.dbf.packA1b2C3", ".t.dbf.packed"}));
}

TEST(WholeChanges, ATableWrittenAnewKeepsOwnerGroupAndRights) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf");
    const bool root = ::geteuid() == 0;
    if (root) { ASSERT_EQ(::chown(file.c_str(), 1000, 1000), 0); }
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    struct stat was {};
    ASSERT_EQ(::stat(file.c_str(), &was), 0);
    // The old file stays open, so its number cannot come back for a new one.
    const int old = ::open(file.c_str(), O_RDONLY);
    {
        Table t = Table::open(file);
        t.replaceRecords(changes(t, every(1)));
        t.setDeleted(3, true);
        t.pack();
    }
    struct stat now {};
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_uid, was.st_uid);
    EXPECT_EQ(now.st_gid, was.st_gid);
    EXPECT_EQ(now.st_mode & 07777, 0664u);
    ::close(old);
    if (!root) GTEST_SKIP() << "another owner needs root";
}

TEST(WholeChanges, ALinkedTableIsWrittenThroughItsLink) {
    TempFolder dir;
    std::filesystem::create_directory(dir / "shared");
    std::filesystem::create_directory(dir / "data");
    const auto target = makeTable(dir / "shared" / "HISTORY.dbf");
    std::filesystem::create_symlink(target, dir / "data" / "HISTORY.dbf");
    for (int step : {10, 1}) {  // in place, then anew
        SCOPED_TRACE(step);
        {
            Table t = Table::open(dir / "data" / "HISTORY.dbf");
            t.replaceRecords(changes(t, every(step)));
        }
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "data" / "HISTORY.dbf"));
        EXPECT_EQ(Table::open(target).get(step == 1 ? 1 : 0, 1),
                  Value(std::string(step == 1 ? "CHANGED 1" : "CHANGED 0")));
        EXPECT_EQ(othersIn(dir / "data", "HISTORY.dbf"), std::vector<std::string>{});
        EXPECT_EQ(othersIn(dir / "shared", "HISTORY.dbf"), std::vector<std::string>{});
    }
}

// A disk with less room than the table: a change of a few records goes in
// (its journal is small); a change of most, which needs a second copy,
// fails whole, names the table and leaves nothing behind.
TEST(WholeChanges, ANearlyFullDiskTakesAChangeOfFewRecords) {
    TempFolder dir;
    const auto disk = dir / "disk";
    std::filesystem::create_directory(disk);
    if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=2m tmpfs " + disk.string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "a small disk needs mount";
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { [[maybe_unused]] int rc = std::system(("umount " + at.string()).c_str()); }
    } unmount{disk};
    const std::vector<FieldDef> wide = {{"ID", FieldType::Numeric, 6, 0}, {"NAME", FieldType::Character, 250, 0}};
    constexpr int kWideRows = 5000;  // about 1.3 MB of the 2
    const auto file = disk / "HISTORY.dbf";
    {
        Table t = Table::create(file, wide);
        Table::Appender out(t);
        for (int i = 0; i < kWideRows; ++i) out.append({std::int64_t(i), "NAME " + std::to_string(i)});
    }
    std::optional<Table> open = Table::open(file);
    Table& t = *open;
    const auto stamp = [&](int step) {
        std::map<std::uint32_t, std::string> images;
        for (int r = 0; r < kWideRows; r += step) {
            std::string image(std::size_t(t.recordLength()), '\0');
            t.readRecords(std::uint32_t(r), 1, image.data(), image.size());
            t.encodeFieldInto(1, std::string("SENT ") + std::to_string(r), image.data());
            images.emplace(std::uint32_t(r), image);
        }
        t.replaceRecords(images);
    };
    const std::string before = readBytes(file);
    try {
        stamp(1);
        ADD_FAILURE() << "a second copy fitted";
    } catch (const DbfError& e) {
        EXPECT_EQ(std::string(e.what()).find(".pack"), std::string::npos) << e.what();
        EXPECT_EQ(e.file(), file);
    }
    EXPECT_TRUE(readBytes(file) == before);
    EXPECT_EQ(othersIn(disk, "HISTORY.dbf"), std::vector<std::string>{});
    stamp(10);
    EXPECT_EQ(t.get(4990, 1), Value(std::string("SENT 4990")));
    EXPECT_EQ(t.get(4991, 1), Value(std::string("NAME 4991")));
    open.reset();
    EXPECT_EQ(othersIn(disk, "HISTORY.dbf"), std::vector<std::string>{});
}

// --- two processes on one table ----------------------------------------------

// Runs `body` in a child process and gives its pid; the child ends with the
// exit code `body` returns.
template <class Body>
pid_t inChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

int exitCodeOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child's append: 0 when it went in, 2 when the table stayed locked.
int appendOne(const std::filesystem::path& file) {
    try {
        Table t = Table::open(file);
        t.append({std::int64_t(999), std::string("WAITED")});
        return 0;
    } catch (const DbfError& e) {
        return e.kind() == ErrorKind::Locked ? 2 : 3;
    } catch (...) {
        return 4;
    }
}

struct StallLimit {
    explicit StallLimit(std::chrono::milliseconds limit) { detail::setLockStallLimit(limit); }
    ~StallLimit() { detail::setLockStallLimit(std::chrono::milliseconds(0)); }
};

TEST(WholeChanges, AWriterWaitsWhileTheHolderMakesProgress) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf");
    // The limit a holder without progress is given. The holder below writes
    // every few milliseconds; the limit is wide enough that a busy machine
    // that leaves the holder unscheduled for a moment does not count as a
    // holder without progress.
    constexpr std::chrono::milliseconds kLimit(1000);
    StallLimit limit(kLimit);
    // What the waiting writer tells: its stage and how long it has waited.
    struct Told {
        char stage;
        double seconds;
    };
    int tells[2];
    ASSERT_EQ(::pipe(tells), 0);
    Table holder = Table::open(file);
    holder.holdWrites();
    const pid_t child = inChild([&] {
        ::close(tells[0]);
        setLockWaitObserver([&](const LockWait& w) {
            const Told told{w.stage == LockWait::Stage::Started ? 'S' : w.stage == LockWait::Stage::Waiting ? 'W' : 'E',
                            w.seconds};
            [[maybe_unused]] auto n = ::write(tells[1], &told, sizeof told);
        });
        return appendOne(file);
    });
    ASSERT_GT(child, 0);
    ::close(tells[1]);
    // The holder writes on while the other waits, for many times the limit
    // it gives a holder without progress.
    const double enough = 4 * std::chrono::duration<double>(kLimit).count();
    double waited = 0;
    std::string seen;
    for (std::uint32_t n = 0; waited < enough; ++n) {
        holder.put(n % kRows, 1, std::string("BUSY ") + std::to_string(n));
        pollfd p{tells[0], POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            Told told{};
            ASSERT_EQ(::read(tells[0], &told, sizeof told), static_cast<ssize_t>(sizeof told))
                << "the waiting writer ended early: " << seen;
            seen += told.stage;
            if (told.stage == 'W') waited = told.seconds;
        }
    }
    holder.releaseWrites();
    EXPECT_EQ(exitCodeOf(child), 0);
    EXPECT_EQ(seen.substr(0, 2), "SW");
    EXPECT_EQ(Table::open(file).get(kRows, 1), Value(std::string("WAITED")));
    ::close(tells[0]);
}

TEST(WholeChanges, AWriterGivesUpOnAHolderWithoutProgress) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf");
    StallLimit limit(std::chrono::milliseconds(300));
    Table holder = Table::open(file);
    holder.holdWrites();
    const pid_t child = inChild([&] { return appendOne(file); });
    ASSERT_GT(child, 0);
    EXPECT_EQ(exitCodeOf(child), 2);
    holder.releaseWrites();
    EXPECT_EQ(Table::open(file).recordCount(), std::uint32_t(kRows));
}

TEST(WholeChanges, AWriterTakesTheLockOfAHolderThatIsGone) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = inChild([&] {
        Table t = Table::open(file);
        t.holdWrites();
        const char c = 'H';
        [[maybe_unused]] auto n = ::write(ready[1], &c, 1);
        ::pause();
        return 0;
    });
    ASSERT_GT(holder, 0);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(appendOne(file), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace qm::dbf
