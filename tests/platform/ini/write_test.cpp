/*
 * Checks the writing side of the profile functions, writeString and deleteSection, by comparing
 * the whole file byte for byte before and after a change. Besides the bytes, the tests cover what
 * a reader gets back, the file's mode and time, leftovers in the folder, and input that must be
 * refused without touching the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ini_fixture.h"
#include "platform/ini/ini.h"

namespace qm::ini {
namespace {

using Write = test::IniTest;

// One call of writeString as a table row.
struct Change {
    std::string section, key;
    std::optional<std::string> value;  // nullopt deletes the key
};

// An edit touches just the lines it must: comments, blank lines, other sections and the file's own
// line endings stay as they are.
TEST_F(Write, ChangesKeepEveryOtherByte) {
    // A replacement keeps the key's spelling and the blanks around the equals sign, so "B = old
    // value  " becomes "B = new". A new key goes right after the section's last key, ahead of
    // blank lines and comments that lead to the next section. Text with no line ending to copy
    // gets CR LF.
    const struct {
        std::string name, before;
        Change change;
        // Replacing changes just the first match, the one a reader takes. Deleting removes the key
        // from all sections of that name, since a second k=2 or k=3 left behind would become the
        // value read.
        std::string after;
    } cases[] = {
        {"replace in a CR LF file", "; c\r\n[Alta]\r\nA=1\r\nB = old value  \r\n\r\n[Z]\r\nB=z\r\n",
         {"alta", "b", "new"}, "; c\r\n[Alta]\r\nA=1\r\nB = new\r\n\r\n[Z]\r\nB=z\r\n"},
        {"replace in an LF file", "[Alta]\nA=1\nB=2\n", {"Alta", "A", "x y"}, "[Alta]\nA=x y\nB=2\n"},
        {"replace the last line without line end", "[Alta]\r\nA=1", {"Alta", "A", ""}, "[Alta]\r\nA="},
        {"replace the first of duplicate keys", "[S]\nk=1\nK=2\n[s]\nk=3\n", {"S", "K", "9"},
         "[S]\nk=9\nK=2\n[s]\nk=3\n"},
        {"replace in a later section of the same name", "[S]\na=1\n[T]\n[s]\nk=3\n", {"S", "K", "9"},
         "[S]\na=1\n[T]\n[s]\nk=9\n"},
        {"new key after the section's last key", "[Alta]\r\nA=1\r\n\r\n; about Z\r\n[Z]\r\n", {"Alta", "New", "v"},
         "[Alta]\r\nA=1\r\nNew=v\r\n\r\n; about Z\r\n[Z]\r\n"},
        {"new key in an empty section", "[Alta]\n\n[Z]\n", {"Alta", "k", "v"}, "[Alta]\nk=v\n\n[Z]\n"},
        {"new key after a last line without line end", "[Alta]\r\nA=1", {"Alta", "B", "2"},
         "[Alta]\r\nA=1\r\nB=2"},
        {"new key in the first of two sections", "[S]\na=1\n[S]\nb=2\n", {"S", "c", "3"},
         "[S]\na=1\nc=3\n[S]\nb=2\n"},
        {"new section after a blank line", "[Alta]\r\nA=1\r\n", {"ERAs", "Last", "7"},
         "[Alta]\r\nA=1\r\n\r\n[ERAs]\r\nLast=7\r\n"},
        {"new section when the file ends in a blank line", "[Alta]\nA=1\n\n", {"ERAs", "Last", "7"},
         "[Alta]\nA=1\n\n[ERAs]\nLast=7\n"},
        {"new section after a last line without line end", "; only a comment", {"ERAs", "Last", "7"},
         "; only a comment\r\n\r\n[ERAs]\r\nLast=7\r\n"},
        {"new section in an empty file", "", {"ERAs", "Last", "7"}, "[ERAs]\r\nLast=7\r\n"},
        {"names and value trimmed as a reader sees them", "[S]\n", {" S ", " k ", " v "}, "[S]\nk= v \n"},
        {"bytes kept", "[S]\n", {"S", "k\xe9", "\x80\xff"}, "[S]\nk\xe9=\x80\xff\n"},
        {"delete a key", "[S]\r\na=1\r\nb=2\r\n; c\r\n", {"s", "A", std::nullopt}, "[S]\r\nb=2\r\n; c\r\n"},
        {"delete every line of the key", "[S]\nk=1\nK=2\n[T]\nk=t\n[s]\nk=3", {"S", "k", std::nullopt},
         "[S]\n[T]\nk=t\n[s]\n"},
        {"delete a missing key", "[S]\na=1", {"S", "b", std::nullopt}, "[S]\na=1"},
        {"delete from a missing section", "[S]\na=1", {"T", "a", std::nullopt}, "[S]\na=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.before);
        std::string error;
        // The view borrows the row's string, which outlives the call. An empty optional stays
        // empty and asks for deletion.
        const std::optional<std::string_view> value =
            c.change.value ? std::optional<std::string_view>(*c.change.value) : std::nullopt;
        ASSERT_TRUE(writeString(file_, c.change.section, c.change.key, value, &error)) << error;
        EXPECT_EQ(slurp(), c.after);
        // A reader sees what was written, blanks around it trimmed.
        std::string expected = c.change.value.value_or("?");
        // For " v " the file holds "k= v " but the reader returns "v". A deleted key leaves "?",
        // which is also the fallback passed to getString.
        expected.erase(0, expected.find_first_not_of(' '));
        // For an empty value find_last_not_of gives npos, and npos + 1 wraps to 0, so the string
        // simply stays empty.
        expected.erase(expected.find_last_not_of(' ') + 1);
        EXPECT_EQ(getString(file_, c.change.section, c.change.key, "?"), expected);
    }
}

TEST_F(Write, DeleteSectionTakesItsLinesUpToTheNextSection) {
    // A section reaches from its header to the next one, including blank lines and comments
    // between them. Both [Alta] and [alta] go, while "; head" stands before the header and stays.
    put("; head\r\n[Alta]\r\nA=1\r\n\r\n[Downloads]\r\nD=1\r\n; trailing\r\n\r\n[alta]\r\nB=2\r\n[ERAs]\r\nE=1");
    ASSERT_TRUE(deleteSection(file_, "ALTA"));
    EXPECT_EQ(slurp(), "; head\r\n[Downloads]\r\nD=1\r\n; trailing\r\n\r\n[ERAs]\r\nE=1");
    ASSERT_TRUE(deleteSection(file_, "ERAs"));
    EXPECT_EQ(slurp(), "; head\r\n[Downloads]\r\nD=1\r\n; trailing\r\n\r\n");
    // An unchanged time shows that the file isn't rewritten when there is nothing to delete.
    const auto before = std::filesystem::last_write_time(file_);
    ASSERT_TRUE(deleteSection(file_, "Missing"));
    EXPECT_EQ(std::filesystem::last_write_time(file_), before);
    // A missing file counts as success, because the section is already absent.
    EXPECT_TRUE(deleteSection(dir_ / "none.ini", "Alta"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none.ini"));
}

TEST_F(Write, NewFilesAreOwnerOnlyAndExistingFilesKeepTheirMode) {
    ASSERT_TRUE(writeString(file_, "Alta", "PG_PW", "secret"));
    EXPECT_EQ(slurp(), "[Alta]\r\nPG_PW=secret\r\n");
    EXPECT_EQ(mode(), 0600u);
    // 0640 differs from the 0600 of a new file, so the next check can tell a kept mode from a
    // fresh one.
    ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
    ASSERT_TRUE(writeString(file_, "Alta", "PG_PW", "other"));
    EXPECT_EQ(mode(), 0640u);
    std::vector<std::string> names;
    // directory_iterator returns dot names too, so a hidden temporary would show up here.
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"Quillmark.INI"});  // no temporaries
    // Deleting from a missing file creates nothing.
    EXPECT_TRUE(writeString(dir_ / "none.ini", "Alta", "k", std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none.ini"));
}

TEST_F(Write, RefusedWritesChangeNothing) {
    const std::string before = "[Alta]\r\nA=1\r\n";
    put(before);
    // Each of these would not read back as written: a line break would start another line, and key
    // "k=v" with value 1 would give "k=v=1", which reads as key k. The length 4 is passed so that
    // the string keeps its NUL.
    const struct {
        std::string section, key, value;
    } refused[] = {
        {"Alta", "A", "two\r\nlines"}, {"Alta", "A", "new\nline"}, {"Alta", "A", std::string("nul\0", 4)},
        {"Alta", "k=v", "1"},          {"Alta", ";k", "1"},        {"Alta", "[k", "1"},
        {"Alta", "", "1"},             {"Al]ta", "k", "1"},        {"", "k", "1"},
        {"Al\nta", "k", "1"},          {"Alta", "k\r", "1"},
    };
    for (const auto& r : refused) {
        std::string error;
        EXPECT_FALSE(writeString(file_, r.section, r.key, r.value, &error)) << r.section << "/" << r.key;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(slurp(), before);
    }
    std::string error;
    // The parent folder is missing, so the write fails and the message names the file.
    EXPECT_FALSE(writeString(dir_ / "no" / "folder.ini", "Alta", "A", "1", &error));
    EXPECT_NE(error.find("folder.ini"), std::string::npos) << error;
}

}  // namespace
}  // namespace qm::ini
