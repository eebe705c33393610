/*
 * Exercises whole-file reads, writes and appends on real files in a temporary folder. Together the
 * tests hold that bytes survive unchanged, that a name matches an existing file whatever its case,
 * that a write replaces the file as a whole, and that failures yield no value and a system error
 * text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/fs/fs.h"
#include "temp_folder.h"

namespace qm::fs {
namespace {

using FileIo = test::TempFolder;

// The length is given because a plain literal would end at the embedded NUL and leave just "A".
const std::string kBytes("A\0B\r\n\x1c\x1d\x1f\xe9\xff", 10);

TEST_F(FileIo, WriteReadAppendKeepBytes) {
    const auto p = dir_ / "data file.bin";
    ASSERT_TRUE(writeFile(p, kBytes));
    EXPECT_EQ(readFile(p), kBytes);
    ASSERT_TRUE(appendFile(p, "tail"));
    EXPECT_EQ(readFile(dir_ / "DATA FILE.BIN"), kBytes + "tail");  // case-blind
    ASSERT_TRUE(appendFile(dir_ / "new.log", "x"));
    EXPECT_EQ(readFile(dir_ / "new.log"), "x");
    // Writing nothing still replaces the contents, and the read then gives an empty string, which
    // differs from the nullopt of a failed read.
    ASSERT_TRUE(writeFile(p, ""));
    EXPECT_EQ(readFile(p), "");
}

TEST_F(FileIo, WriteReplacesWholeFileAndLeavesNoTemporary) {
    const auto p = put("Report.TXT", std::string(100000, 'o'));
    // Keep the old file open: an atomic replace leaves its contents intact.
    std::ifstream old(p, std::ios::binary);
    ASSERT_TRUE(writeFile(dir_ / "report.txt", "new"));
    EXPECT_EQ(slurp(p), "new");  // the existing name, not a second file
    // An overwrite in place would show up here, since this stream would no longer find the old
    // 100000 bytes.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}).size(), 100000u);
    std::vector<std::string> names;
    // One listing covers two mistakes: a second file under the other spelling and a leftover
    // temporary.
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"Report.TXT"});
}

TEST_F(FileIo, OwnerOnlyIsAppliedOnCreateAndOnReplace) {
    const auto fresh = dir_ / "fresh.dat";
    ASSERT_TRUE(writeFile(fresh, "secret", true));
    EXPECT_EQ(mode(fresh), 0600u);

    const auto shared = put("shared.dat", "old");
    ::chmod(shared.c_str(), 0644);
    // The replace must not carry over the old 0644 when owner-only is asked for.
    ASSERT_TRUE(writeFile(shared, "secret", true));
    EXPECT_EQ(mode(shared), 0600u);

    ASSERT_TRUE(writeFile(shared, "plain"));  // a replace keeps the mode it had
    EXPECT_EQ(mode(shared), 0600u);

    const auto log = put("log.txt", "a");
    ::chmod(log.c_str(), 0644);
    // Append has to tighten a file that already exists, not just set the mode of one it creates.
    ASSERT_TRUE(appendFile(log, "b", true));
    EXPECT_EQ(mode(log), 0600u);
    ASSERT_TRUE(appendFile(dir_ / "new.log", "b", true));
    EXPECT_EQ(mode(dir_ / "new.log"), 0600u);
}

// A file that may not be there yet: not there reads as empty; there but
// unreadable is unknown, never empty.
TEST_F(FileIo, ReadIfThereTellsAFileNotThereFromOneThatCannotBeRead) {
    EXPECT_EQ(readFileIfThere(dir_ / "not-yet.lst"), "");
    EXPECT_EQ(readFileIfThere(dir_ / "no folder" / "not-yet.lst"), "");
    put("List.LST", "a\tb\n");
    EXPECT_EQ(readFileIfThere(dir_ / "list.lst"), "a\tb\n");  // case-blind
    // A folder takes the name, so something is there but cannot be read as a file.
    std::filesystem::create_directory(dir_ / "held.lst");
    std::string error;
    EXPECT_FALSE(readFileIfThere(dir_ / "held.lst", &error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    put("plain", "x");
    // The system reports this as "not a directory" rather than "no such file", so it counts as
    // unknown, unlike the missing folder above.
    EXPECT_FALSE(readFileIfThere(dir_ / "plain" / "below.lst"));  // a path through a file
}

TEST_F(FileIo, RefusesFoldersAndUnwritableFolders) {
    std::string error;
    EXPECT_FALSE(writeFile(dir_, "x", false, &error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    EXPECT_FALSE(readFile(dir_, &error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;

    // Root can write despite the mode bits, so the rest would fail there; the folder checks above
    // have already run.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    const auto locked = dir_ / "locked";
    // Mode 0500 allows entering and listing the folder but not creating entries in it.
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    EXPECT_FALSE(writeFile(locked / "f", "x", false, &error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    ::chmod(locked.c_str(), 0700);
}

}  // namespace
}  // namespace qm::fs
