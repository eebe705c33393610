// Several handles on one file, crash leftovers, bulk appends, pack and zap.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/dbf/dbf.h"
#include "platform/dbf/temp_folder.h"

namespace qm::dbf {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// Works on one table file through several handles and on files left as an interrupted write would
// leave them. Most tests act through one handle and check through another, or against the raw
// bytes, so that a count or record remembered by a handle cannot hide a change in the file. Bulk
// appends, pack and zap are checked the same way. The closing tests cover handles that may only
// read, whether the caller asked for that or the system forced it.
const std::vector<FieldDef> kFields = {{"ID", FieldType::Numeric, 6, 0}, {"NAME", FieldType::Character, 8, 0}};
// Worked out by hand instead of asked of the library: a header of 97 bytes and records of 15, so
// the sizes and offsets below check the library independently.
constexpr std::size_t kHeader = 32 + 2 * 32 + 1;
constexpr std::size_t kRecord = 1 + 6 + 8;

std::vector<Value> row(std::int64_t id, const std::string& name) { return {id, name}; }

// Deleted records are listed too, as recordCount includes them until a pack. A blank ID would make
// std::get throw.
std::vector<std::int64_t> ids(const Table& t) {
    std::vector<std::int64_t> out;
    for (std::uint32_t r = 0; r < t.recordCount(); ++r) out.push_back(std::get<std::int64_t>(t.get(r, 0)));
    return out;
}

// Patches only the count at bytes 4 to 7, low byte first (5 becomes 05 00 00 00), so that header
// and records disagree as after a crash.
void setHeaderCount(const std::filesystem::path& file, std::uint32_t count) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(count >> (8 * i));
    test::patchBytes(file, 4, b);
}

TEST(DbfLive, EachHandleSeesTheOthersAppendsAndWrites) {
    TempFolder dir;
    Table a = Table::create(dir / "t.dbf", kFields);
    Table b = Table::open(dir / "t.dbf");
    EXPECT_EQ(b.recordCount(), 0u);
    a.append(row(1, "one"));
    EXPECT_EQ(b.recordCount(), 1u);
    EXPECT_EQ(b.get(0, 1), Value(std::string("one")));
    // append returns the new record's number counted from 0; b gets 1 because it takes the record
    // a has added into account.
    EXPECT_EQ(b.append(row(2, "two")), 1u);
    EXPECT_EQ(a.recordCount(), 2u);
    b.put(0, 1, std::string("uno"));
    EXPECT_EQ(a.get(0, 1), Value(std::string("uno")));
    a.setDeleted(1, true);
    EXPECT_TRUE(b.isDeleted(1));
    std::string images(3 * kRecord, '\0');
    // Asking for three records when two exist is no error: the call returns how many it read, and
    // 0 when it starts at the end.
    EXPECT_EQ(b.readRecords(0, 3, images.data(), images.size()), 2u);
    EXPECT_EQ(images.substr(0, kRecord), "      1uno     ");
    EXPECT_EQ(images.substr(kRecord, kRecord), "*     2two     ");
    EXPECT_EQ(b.decodeField(std::string_view(images).substr(kRecord, kRecord), 1), Value(std::string("two")));
    // One byte of deletion flag and six of ID come before NAME.
    EXPECT_EQ(b.fieldOffset(1), 7);
    EXPECT_EQ(b.readRecords(2, 5, images.data(), images.size()), 0u);
}

TEST(DbfLive, HeldWritesKeepTheCountAcrossAppendsZapAndRelease) {
    TempFolder dir;
    Table a = Table::create(dir / "t.dbf", kFields);
    Table b = Table::open(dir / "t.dbf");
    a.append(row(1, "one"));
    a.holdWrites();
    a.holdWrites();  // a second hold is the same hold
    EXPECT_EQ(a.append(row(2, "two")), 1u);
    a.put(1, 1, std::string("dos"));  // the appended record is inside the held count
    // The held count is 2, so record 2 is past the end even for the handle holding the lock.
    EXPECT_THROW(a.put(2, 1, std::string("x")), DbfError);
    EXPECT_EQ(b.get(1, 1), Value(std::string("dos")));  // readers see each write at once
    a.zap();
    // zap sets the held count back to 0 as well; otherwise this append would land after records
    // that are gone.
    EXPECT_EQ(a.append(row(3, "three")), 0u);
    a.releaseWrites();
    // Releasing when nothing is held does no harm.
    a.releaseWrites();
    // The lock is free again: another handle writes without waiting.
    EXPECT_EQ(b.append(row(4, "four")), 1u);
    EXPECT_EQ(ids(a), (std::vector<std::int64_t>{3, 4}));
}

TEST(DbfLive, AHeaderCountBeyondTheFileReadsWhatIsThere) {
    TempFolder dir;
    const auto file = dir / "t.dbf";
    {
        Table t = Table::create(file, kFields);
        for (int i = 0; i < 3; ++i) t.append(row(i, "r"));
    }
    // A crash while appending the fourth record: count raised, record half written.
    std::string b = readBytes(file);
    // Cuts off the end mark, then adds 8 of a record's 15 bytes. The file is now 97 + 45 + 8 = 150
    // bytes, so only (150 - 97) / 15 = 3 whole records fit, whatever the header's 5 says.
    b.resize(kHeader + 3 * kRecord);
    b += std::string("     3ha");
    writeBytes(file, b);
    setHeaderCount(file, 5);
    Table t = Table::open(file);
    EXPECT_EQ(t.recordCount(), 3u);
    EXPECT_EQ(ids(t), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_THROW(t.get(3, 0), DbfError);
    // The next append goes where the broken record was, and the header agrees again.
    EXPECT_EQ(t.append(row(3, "again")), 3u);
    EXPECT_EQ(ids(t), (std::vector<std::int64_t>{0, 1, 2, 3}));
    // The new record covers the half-written one, and the end mark follows directly: 97 + 60 + 1 =
    // 158 bytes.
    EXPECT_EQ(readBytes(file).size(), kHeader + 4 * kRecord + 1);
}

TEST(DbfLive, ARecordWrittenBeforeTheCountWasRaisedIsNotThere) {
    TempFolder dir;
    const auto file = dir / "t.dbf";
    {
        Table t = Table::create(file, kFields);
        t.append(row(1, "a"));
        t.append(row(2, "b"));
    }
    setHeaderCount(file, 1);  // the crash came between record and header
    Table t = Table::open(file);
    // Here the file is longer than the count admits, and the count wins: a record exists only once
    // the header includes it. The next append therefore overwrites the leftover.
    EXPECT_EQ(ids(t), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(t.append(row(9, "c")), 1u);
    EXPECT_EQ(ids(t), (std::vector<std::int64_t>{1, 9}));
}

TEST(DbfLive, AppenderWritesBlocksAndFlushesWhenItGoes) {
    TempFolder dir;
    const auto file = dir / "t.dbf";
    Table t = Table::create(file, kFields);
    Table other = Table::open(file);
    {
        // The block size is in bytes, 60 here. Record numbers are handed out at once, before the
        // records reach the file, so other handles lag behind.
        Table::Appender app(t, 4 * kRecord);  // a block every few records
        for (int i = 0; i < 10; ++i) EXPECT_EQ(app.append(row(i, "x")), std::uint32_t(i));
        EXPECT_EQ(other.recordCount(), 9u);  // three blocks of three; one record still pending
        const std::string raw = t.encodeRecord(row(10, "raw"));
        EXPECT_EQ(raw, "     10raw     ");
        EXPECT_EQ(app.appendRaw(raw), 10u);
        // A refused record, of the wrong length here or too wide for its field below, must leave
        // nothing in the pending block; the count of 11 at the end shows that.
        EXPECT_THROW(app.appendRaw("short"), DbfError);
        EXPECT_THROW(app.append(row(11, "much too long")), DbfError);
    }
    // Leaving the scope wrote the records still pending, among them numbers 9 and 10.
    EXPECT_EQ(other.recordCount(), 11u);
    std::vector<std::int64_t> want;
    for (int i = 0; i <= 10; ++i) want.push_back(i);
    EXPECT_EQ(ids(other), want);
    const std::string b = readBytes(file);
    EXPECT_EQ(b.size(), kHeader + 11 * kRecord + 1);
    EXPECT_EQ(b.back(), '\x1A');
}

TEST(DbfLive, PackDropsDeletedRecordsAndOtherHandlesFollow) {
    TempFolder dir;
    const auto file = dir / "t.dbf";
    Table t = Table::create(file, kFields);
    for (int i = 0; i < 6; ++i) t.append(row(i, "n" + std::to_string(i)));
    // Opened before the pack on purpose: an older handle must go on with the packed file and its
    // new record numbers, for reading and for appending.
    Table other = Table::open(file);
    t.setDeleted(0, true);
    t.setDeleted(3, true);
    t.setDeleted(5, true);
    ::chmod(file.c_str(), 0640);
    t.pack();
    EXPECT_EQ(ids(t), (std::vector<std::int64_t>{1, 2, 4}));
    EXPECT_EQ(ids(other), (std::vector<std::int64_t>{1, 2, 4}));
    EXPECT_EQ(other.append(row(7, "after")), 3u);
    EXPECT_EQ(ids(t), (std::vector<std::int64_t>{1, 2, 4, 7}));
    const std::string b = readBytes(file);
    EXPECT_EQ(b.size(), kHeader + 4 * kRecord + 1);
    EXPECT_EQ(b.substr(4, 4), std::string("\x04\0\0\0", 4));
    struct stat st {};
    ::stat(file.c_str(), &st);
    // The permissions set before the pack must survive it, or other users could lose or gain
    // access to the table.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing left behind but the table.
    int files = 0;
    // Each regular file adds 1, so a leftover working copy or journal would show.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(DbfLive, ZapEmptiesTheTableAndItsMemos) {
    TempFolder dir;
    Table t = Table::create(dir / "t.dbf", {{"ID", FieldType::Numeric, 3, 0}, {"M", FieldType::Memo, 10, 0}});
    t.append({std::int64_t{1}, std::string("memo")});
    t.append({std::int64_t{2}});
    t.zap();
    EXPECT_EQ(t.recordCount(), 0u);
    EXPECT_EQ(readBytes(dir / "t.dbf").size(), 32u + 64 + 1 + 1);
    // Only the memo file's header block is left, so the next memo gets block 1 again.
    EXPECT_EQ(readBytes(dir / "t.dbt").size(), 512u);
    EXPECT_EQ(t.append({std::int64_t{3}, std::string("fresh")}), 0u);
    EXPECT_EQ(t.getRecord(0), (std::vector<Value>{std::int64_t{3}, std::string("fresh")}));
    EXPECT_EQ(t.raw(0, 1), "         1");
}

TEST(DbfLive, ReadOnlyHandlesRefuseWrites) {
    TempFolder dir;
    const auto file = dir / "t.dbf";
    Table::create(file, kFields).append(row(1, "a"));
    Table t = Table::open(file, Table::Mode::ReadOnly);
    EXPECT_EQ(t.get(0, 0), Value(std::int64_t{1}));
    try {
        t.put(0, 1, std::string("b"));
        ADD_FAILURE() << "no error";
    } catch (const DbfError& e) {
        // A write refused because of the handle's mode has the kind Locked, the same as when the
        // system forced that mode.
        EXPECT_EQ(e.kind(), ErrorKind::Locked);
    }
    EXPECT_THROW(t.append(row(2, "b")), DbfError);
    EXPECT_THROW(t.pack(), DbfError);
    EXPECT_EQ(t.recordCount(), 1u);
}

TEST(DbfLive, AFileThatCannotBeWrittenOpensReadOnly) {
    // Root may write despite mode 0444, so the open would not fall back to reading.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempFolder dir;
    const auto file = dir / "t.dbf";
    Table::create(file, kFields).append(row(1, "a"));
    ::chmod(file.c_str(), 0444);
    Table t = Table::open(file);
    EXPECT_EQ(t.get(0, 1), Value(std::string("a")));
    EXPECT_THROW(t.append(row(2, "b")), DbfError);
}

// A table asked for writing that the system lets this user only read opens
// read-only, and a write on it names the system's refusal, not only that the
// table is read-only: a disk mounted read-only (as after its errors), and,
// for a user root's rights do not cover, a file of mode 0444.
TEST(DbfLive, AWriteOnATableTheSystemKeptReadOnlyNamesTheSystemsReason) {
    struct Case {
        const char* name;
        bool readOnlyDisk;  // else: the file's mode lets no one write
        int err;
    };
    // Which case runs depends on the user: mounting needs root, while the file's mode binds only
    // other users.
    for (const Case& c : {Case{"a read-only disk", true, EROFS}, Case{"a file of mode 0444", false, EACCES}}) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const auto folder = dir / "disk";
        std::filesystem::create_directories(folder);
        // Declared after dir, so it is destroyed first and the disk is unmounted before the
        // temporary folder is removed. This also holds when an ASSERT or a continue leaves the
        // pass early; with mounted still false it does nothing.
        struct Unmount {
            std::filesystem::path at;
            bool mounted = false;
            ~Unmount() {
                if (mounted) ::umount2(at.c_str(), MNT_DETACH);
            }
        } disk{folder};
        if (c.readOnlyDisk) {
            disk.mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
            if (!disk.mounted) {
                std::printf("skipped: mounting a disk needs root\n");
                // Goes on to the next case; GTEST_SKIP would return from the whole test.
                continue;
            }
        } else if (::geteuid() == 0) {
            std::printf("skipped: a file's mode does not bind root\n");
            continue;
        }
        const auto file = folder / "History.dbf";
        Table::create(file, kFields).append(row(1, "a"));
        // The table has to be made while the disk is still writable. The remount keeps the
        // contents and changes only the flags; Linux refuses it while a file there is open for
        // writing, so the creating handle must be gone by now.
        if (c.readOnlyDisk) ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
        else ::chmod(file.c_str(), 0444);
        Table t = Table::open(file);
        // Opening does not fail; the handle drops to read-only, and the reason comes out only when
        // a write is tried.
        EXPECT_EQ(t.mode(), Table::Mode::ReadOnly);
        EXPECT_EQ(t.get(0, 1), Value(std::string("a")));
        try {
            t.append(row(2, "b"));
            ADD_FAILURE() << "the append was not refused";
        } catch (const DbfError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Locked);
            const std::string text = e.what();
            EXPECT_NE(text.find("History.dbf"), std::string::npos) << text;
            EXPECT_NE(text.find("read-only"), std::string::npos) << text;
            // Compared with strerror's own text, so the check does not depend on how the system
            // words the error.
            EXPECT_NE(text.find(std::strerror(c.err)), std::string::npos) << text;
        }
        EXPECT_EQ(t.recordCount(), 1u);
    }
    // A table the caller opened for reading says only that.
    TempFolder dir;
    Table::create(dir / "t.dbf", kFields).append(row(1, "a"));
    Table t = Table::open(dir / "t.dbf", Table::Mode::ReadOnly);
    try {
        t.put(0, 1, std::string("b"));
        ADD_FAILURE() << "the write was not refused";
    } catch (const DbfError& e) {
        // Nothing was refused by the system here, so the message must not suggest a failed
        // opening.
        EXPECT_EQ(std::string(e.what()).find("could not be opened"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace qm::dbf
