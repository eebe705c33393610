/*
 * Checks the small helpers shared across the program: reading dates, splitting and cleaning text,
 * padding numbers, and finding or deleting files. Most are plain functions tested with tables of
 * input and result. RemoveNonNumeric and RemoveNANChar each come in two forms, and the one taking
 * a pointer also changes the caller's text. The file helpers run on real files in a temporary
 * folder, where DeleteTempFiles works from the list in SharedValues.
 */
#include "common/routines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/shared_values.h"
#include "support/temp_folder.h"

namespace qm::common {
namespace {

namespace stdfs = std::filesystem;

// Adds a quick way to make files. The content does not matter to these tests, only names and
// places.
class TempFolder : public testsupport::TempFolder {
public:
    TempFolder() : testsupport::TempFolder("qm-routines") {}
    // Makes the missing folders on the way, so one call such as "a/b/TARGET.TXT" builds a whole
    // branch.
    stdfs::path file(const stdfs::path& relative) const {
        const stdfs::path full = path() / relative;
        stdfs::create_directories(full.parent_path());
        testsupport::writeBytes(full, "x");
        return full;
    }
};

// For real calendar dates only, as the result is unwrapped without a check.
DateTime at(int y, int m, int d) { return DateTime::fromParts(y, m, d).value(); }

// The length decides how text is read: 8, 16 or 17 characters start with a four-digit year, 6 with
// a two-digit one, and other lengths give the zero date. Two-digit years up to 29 fall in the
// 2000s and from 30 in the 1900s, so 290101 is 2029 and 300101 is 1930. Impossible days, such as
// 29 February 2025, are not moved to the next month.
TEST(Routines, DateFromStringReadsX12Dates) {
    const std::pair<const char*, DateTime> cases[] = {
        {"20260105", at(2026, 1, 5)},
        {"20260105-20260110", at(2026, 1, 5)},  // 17 characters: a range gives its first date
        {"2026010520260110", at(2026, 1, 5)},   // 16 characters
        {"260105", at(2026, 1, 5)},
        {"991231", at(1999, 12, 31)},
        {"290101", at(2029, 1, 1)},
        {"300101", at(1930, 1, 1)},
        {"20240229", at(2024, 2, 29)},
        // everything else is the zero date
        {"20260231", DateTime{}},
        {"20250229", DateTime{}},
        {"20261305", DateTime{}},
        {"00000000", DateTime{}},
        {"2026AB05", DateTime{}},
        {"", DateTime{}},
        {"        ", DateTime{}},
        {"2026010", DateTime{}},
        {"202601051", DateTime{}},
        {"260230", DateTime{}},
        {"20260105-2026011", at(2026, 1, 5)},  // 16 characters: only the first 8 are read
    };
    for (const auto& [text, date] : cases)
        EXPECT_EQ(DateFromString(text), date) << '"' << text << '"';
    EXPECT_TRUE(DateFromString("junk").isZero());
}

// Empty parts keep their place, because X12 elements are known by position: in CLP*1**40 the 40
// must stay fourth. Empty text gives one empty part, not an empty list.
TEST(Routines, SplitAtKeepsEmptyParts) {
    using Parts = std::vector<std::string>;
    EXPECT_EQ(SplitAt("CLP*1**40", '*'), (Parts{"CLP", "1", "", "40"}));
    EXPECT_EQ(SplitAt("SE*", '*'), (Parts{"SE", ""}));
    EXPECT_EQ(SplitAt("", '*'), (Parts{""}));
    EXPECT_EQ(SplitAt("SMITH JOHN", ','), (Parts{"SMITH JOHN"}));
}

TEST(Routines, RemoveNonNumericKeepsDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"(800) 555-1212", "8005551212"}, {"", ""}, {"abc", ""}, {"1a2b3", "123"}, {"1-800-ABC", "1800"},
    };
    for (const auto& [text, digits] : cases)
        EXPECT_EQ(RemoveNonNumeric(std::string_view(text)), digits) << text;

    // The pointer form has a side effect callers must expect. The digits 1, 8 and 1234 are
    // returned joined, and the variable itself keeps its punctuation but loses its small letters.
    std::string pattern = "1 (8xx) abc-1234";
    EXPECT_EQ(RemoveNonNumeric(&pattern), "181234");
    EXPECT_EQ(pattern, "1 (8XX) ABC-1234");  // the caller's variable is upper-cased in place
}

// Small letters are raised before the filter, so they are kept as capitals. The accented letter in
// the last row is dropped, as only A to Z and 0 to 9 remain.
TEST(Routines, RemoveNANCharKeepsCapitalsAndDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"ab-12 c", "AB12C"}, {"", ""}, {"*.,!", ""}, {"O'Brien Jr.", "OBRIENJR"}, {"caf\xe9 9", "CAF9"},
    };
    for (const auto& [text, kept] : cases)
        EXPECT_EQ(RemoveNANChar(std::string_view(text)), kept) << text;

    std::string name = "smith-jones";
    EXPECT_EQ(RemoveNANChar(&name), "SMITHJONES");
    EXPECT_EQ(name, "SMITH-JONES");
}

TEST(Routines, UCaseFollowsWindows1252) {
    EXPECT_EQ(UCase("abc xyz 09"), "ABC XYZ 09");
    // Not a fixed distance throughout: \xe9 drops by 0x20 to \xc9, while \x9a drops by 0x10 to
    // \x8a and \xff goes to \x9f.
    EXPECT_EQ(UCase("\xe9\xe0\xfe\x9a\x9c\x9e\xff"), "\xc9\xc0\xde\x8a\x8c\x8e\x9f");
    EXPECT_EQ(UCase("\xf7\xdf\xb5"), "\xf7\xdf\xb5");  // ÷, ß and µ stay
}

// Blanks at the ends are removed before padding. Text that is too long loses its left part, so
// 123456 in width 4 becomes 3456, without an error. Letters are padded like digits.
TEST(Routines, RJZFZeroFillsOnTheLeft) {
    const std::tuple<const char*, int, const char*> cases[] = {
        {"42", 4, "0042"},    {"  42  ", 4, "0042"}, {"1234", 4, "1234"}, {"123456", 4, "3456"},
        {"", 3, "000"},       {"42", 0, ""},         {"7", 1, "7"},       {"ab", 3, "0ab"},
    };
    for (const auto& [value, width, text] : cases)
        EXPECT_EQ(RJZF(value, width), text) << value << " to " << width;
    EXPECT_EQ(RJZF(42, 4), "0042");
    EXPECT_EQ(RJZF(12345, 3), "345");
}

TEST(Routines, EndingSlashAddsOneSlash) {
    EXPECT_EQ(EndingSlash("/data"), "/data/");
    EXPECT_EQ(EndingSlash("/data/"), "/data/");
    SkipNonANSICarrier();  // does nothing, and must not fail
}

TEST(Routines, FindFileInTreeSearchesTheRootFirstThenFoldersInOrder) {
    TempFolder tree;
    const stdfs::path deep = tree.file("a/b/TARGET.TXT");
    // A second match in a later folder. The search must take a/b first, although it lies deeper
    // than this one.
    tree.file("z/target.txt");
    tree.file("a/other.txt");
    EXPECT_EQ(FindFileInTree(tree.path(), "target.txt"), deep.string());

    // A match directly in the root now wins over both deeper ones, and the path returned keeps the
    // spelling on disk.
    const stdfs::path top = tree.file("Target.txt");
    EXPECT_EQ(FindFileInTree(tree.path(), "target.txt"), top.string());

    tree.file("a/b/folder.txt/inner");  // a folder of that name is no answer
    EXPECT_EQ(FindFileInTree(tree.path(), "folder.txt"), "");
    EXPECT_EQ(FindFileInTree(tree.path(), "missing.txt"), "");
    // A root that does not exist gives an empty answer, not an exception.
    EXPECT_EQ(FindFileInTree(tree.path() / "nowhere", "target.txt"), "");
}

TEST(Routines, DeleteTempFilesDeletesTheListedFilesAndEmptiesTheList) {
    TempFolder folder;
    SharedValues shared;
    const stdfs::path one = folder.file("one.txt"), two = folder.file("two.txt"), kept = folder.file("kept.txt");
    // The middle entry names a file that was never made: it must not keep the one after it from
    // being deleted.
    shared.TempFileList = {one.string(), (folder.path() / "gone.txt").string(), two.string()};

    DeleteTempFiles(shared);

    EXPECT_FALSE(stdfs::exists(one));
    EXPECT_FALSE(stdfs::exists(two));
    EXPECT_TRUE(stdfs::exists(kept));
    // The missing file's entry goes too, so a later call does not try it again.
    EXPECT_TRUE(shared.TempFileList.empty());
}

}  // namespace
}  // namespace qm::common
