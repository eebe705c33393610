/*
 * Runs the file operations of platform/fs against real files in the fixture's temporary folder. A
 * test lays out its input with put, calls an operation, then checks what is on the disk as well as
 * the returned bool and the text left in the error string. Paths are often spelled in another
 * letter case than the file on the disk, because the operations look names up case-blind while
 * std::filesystem checks the exact spelling.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/fs/fs.h"
#include "temp_folder.h"

namespace qm::fs {
namespace {

using FileOps = test::TempFolder;

TEST_F(FileOps, CopyAndMoveHonourOverwrite) {
    using Op = bool (*)(const std::filesystem::path&, const std::filesystem::path&, bool, std::string*);
    // Both functions share the signature Op, so one body checks both; the function pointer later
    // tells which of the two is running.
    for (Op op : {Op(&copyFile), Op(&moveFile)}) {
        const auto from = put("in/src.dat", "new");
        const auto to = put("out/dst.dat", "old");
        std::string error;

        // A refusal has to name the target and give the system's reason, and must happen before
        // either file is changed.
        EXPECT_FALSE(op(from, to, false, &error));
        EXPECT_NE(error.find("dst.dat"), std::string::npos) << error;
        EXPECT_NE(error.find("File exists"), std::string::npos) << error;
        EXPECT_EQ(slurp(from), "new");  // both left untouched
        EXPECT_EQ(slurp(to), "old");

        EXPECT_TRUE(op(from, to, true, &error)) << error;
        EXPECT_EQ(slurp(to), "new");
        // The source survives a copy and is gone after a move, so the expected value is true just
        // for copyFile.
        EXPECT_EQ(std::filesystem::exists(from), op == Op(&copyFile));

        // Clears both names for the next pass. After a move the source is already gone;
        // std::filesystem::remove then returns false instead of throwing.
        std::filesystem::remove(from);
        std::filesystem::remove(to);
    }
}

TEST_F(FileOps, CopyToNewFileKeepsModeAndTimeAndLeavesNoTemp) {
    // The space, the non-ASCII byte in the name, the CR LF and the control bytes must all come
    // through unchanged.
    const auto from = put("a b/r\xe9port.txt", "bytes\r\n\x1c\x1d");
    ::chmod(from.c_str(), 0640);
    // Five hours back, so that a time taken over from the source can't be confused with the moment
    // of the copy.
    std::filesystem::last_write_time(from, std::filesystem::last_write_time(from) - std::chrono::hours(5));

    ASSERT_TRUE(copyFile(from, dir_ / "copy.txt", false));
    EXPECT_EQ(slurp(dir_ / "copy.txt"), slurp(from));
    EXPECT_EQ(mode(dir_ / "copy.txt"), 0640u);
    EXPECT_EQ(lastWriteTime(dir_ / "copy.txt"), lastWriteTime(from));
    EXPECT_EQ(list(dir_, "*", ListKind::Both).size(), 2u);  // "a b" and copy.txt

    std::string error;
    EXPECT_FALSE(copyFile(from, from, true, &error));  // never truncates itself
    EXPECT_EQ(slurp(from), "bytes\r\n\x1c\x1d");
}

TEST_F(FileOps, SourceAndTargetAreFoundCaseBlind) {
    put("CARRIER.DBF", "new");
    put("out/Target.Dbf", "old");
    // Neither spelling is on the disk: carrier.dbf has to find CARRIER.DBF, and out/target.dbf has
    // to find out/Target.Dbf, which keeps its own spelling.
    ASSERT_TRUE(moveFile(dir_ / "carrier.dbf", dir_ / "out/target.dbf", true));
    EXPECT_EQ(slurp(dir_ / "out/Target.Dbf"), "new");  // replaced, not a second file
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out/target.dbf"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "CARRIER.DBF"));
}

TEST_F(FileOps, RenameNeverOverwritesButMayChangeCase) {
    put("one.txt", "1");
    put("two.txt", "2");
    std::string error;
    // TWO.TXT counts as taken because two.txt matches it case-blind.
    EXPECT_FALSE(renameFile(dir_ / "one.txt", dir_ / "TWO.TXT", &error));
    EXPECT_NE(error.find("Cannot rename"), std::string::npos) << error;
    EXPECT_EQ(slurp(dir_ / "two.txt"), "2");

    // ONE.TXT also matches an existing file, but that file is the source itself, so the rename
    // goes ahead.
    ASSERT_TRUE(renameFile(dir_ / "one.txt", dir_ / "ONE.TXT", &error)) << error;
    // ONE.TXT sorts before two.txt, so the renamed file is the front entry.
    EXPECT_EQ(list(dir_).front().name, "ONE.TXT");
    ASSERT_TRUE(renameFile(dir_ / "ONE.TXT", dir_ / "three.txt", &error)) << error;
    EXPECT_EQ(slurp(dir_ / "three.txt"), "1");
}

TEST_F(FileOps, MoveAcrossFileSystems) {
    struct stat here, shm;
    // rename(2) can't cross file systems, so the move has to get the bytes over another way. The
    // test needs two devices for this and is skipped when /dev/shm is absent, not writable or on
    // the same device as the test folder.
    if (::stat(dir_.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    std::string other = "/dev/shm/qm-fs-XXXXXX";
    // mkdtemp overwrites the X's in place, so afterwards other holds the real folder name.
    ASSERT_NE(::mkdtemp(other.data()), nullptr);
    const auto from = put("src.dat", "payload");
    const auto to = std::filesystem::path(other) / "dst.dat";
    std::string error;
    // The result and the bytes are saved before the clean-up and asserted after it; a failing
    // ASSERT returns at once and would otherwise leave the folder behind in /dev/shm.
    const bool moved = moveFile(from, to, false, &error);
    const std::string moved_bytes = slurp(to);
    std::filesystem::remove_all(other);
    ASSERT_TRUE(moved) << error;
    EXPECT_EQ(moved_bytes, "payload");
    EXPECT_FALSE(std::filesystem::exists(from));
}

TEST_F(FileOps, ErrorsNameTheFileAndTheReason) {
    const auto missing = dir_ / "no such.dat";
    const auto target = dir_ / "x.dat";
    // The pieces join into the whole message, for example: Cannot copy "<dir>/no such.dat" to
    // "<dir>/x.dat": No such file or directory.
    const std::string gone = "\"" + missing.string() + "\"";
    const std::string to = " to \"" + target.string() + "\"";
    const std::string why = ": No such file or directory";
    // Each lambda fixes the arguments of one operation and leaves just the error holder open, so
    // calls with different signatures fit one table.
    const struct {
        std::function<bool(std::string*)> op;
        std::string expected;
    } cases[] = {
        {[&](std::string* e) { return copyFile(missing, target, true, e); }, "Cannot copy " + gone + to + why},
        {[&](std::string* e) { return moveFile(missing, target, true, e); }, "Cannot move " + gone + to + why},
        {[&](std::string* e) { return renameFile(missing, target, e); }, "Cannot rename " + gone + to + why},
        {[&](std::string* e) { return removeFile(missing, e); }, "Cannot remove " + gone + why},
        {[&](std::string* e) { return readFile(missing, e).has_value(); }, "Cannot read " + gone + why},
        {[&](std::string* e) { return writeFile(dir_ / "none" / "f", "x", false, e); },
         "Cannot write \"" + (dir_ / "none" / "f").string() + "\"" + why},
        {[&](std::string* e) { return appendFile(dir_ / "none" / "f", "x", e); },
         "Cannot append to \"" + (dir_ / "none" / "f").string() + "\"" + why},
        {[&](std::string* e) { return removeFile(dir_, e); },  // a folder is not a file
         "Cannot remove \"" + dir_.string() + "\": Is a directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The operation runs twice per row, so a failure must leave things as they were for the
        // second call to fail too.
        EXPECT_FALSE(c.op(&error));
        EXPECT_EQ(error, c.expected);
        EXPECT_FALSE(c.op(nullptr));  // works without an error holder
    }
    // Failed copies, moves and renames must not leave an empty target behind.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(FileOps, MakeFoldersAndSizes) {
    std::string error;
    EXPECT_TRUE(makeFolders(dir_ / "a/b c/d", &error)) << error;
    EXPECT_TRUE(makeFolders(dir_ / "A/B C/D", &error)) << error;  // exists, case-blind
    EXPECT_TRUE(isFolder(dir_ / "a/b c/d"));
    EXPECT_EQ(list(dir_, "*", ListKind::Folders).size(), 1u);  // no second "A"
    // Just the last part is new: it is made inside the existing "a/b c", and the slash at the end
    // adds no further level.
    EXPECT_TRUE(makeFolders(dir_ / "A/B C/new/", &error)) << error;
    EXPECT_TRUE(isFolder(dir_ / "a/b c/new"));
    put("file", "12345");
    // A file already holds the name, so this is a failure and not an existing folder.
    EXPECT_FALSE(makeFolders(dir_ / "file", &error));
    EXPECT_NE(error.find("file"), std::string::npos);
    // Here the file stands where a parent folder is needed, which the system reports as "Not a
    // directory".
    EXPECT_FALSE(makeFolders(dir_ / "file/sub", &error));
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;

    EXPECT_EQ(fileSize(dir_ / "FILE"), 5u);
    // A folder has no file size and gives nullopt, just as a missing name does.
    EXPECT_EQ(fileSize(dir_ / "a"), std::nullopt);
    EXPECT_EQ(fileSize(dir_ / "missing"), std::nullopt);
    EXPECT_TRUE(lastWriteTime(dir_ / "file").has_value());
    EXPECT_FALSE(lastWriteTime(dir_ / "missing").has_value());
}

}  // namespace
}  // namespace qm::fs
