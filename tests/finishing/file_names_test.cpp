/*
 * Checks the rules that turn a carrier abbreviation, a date, a batch number or a finished name
 * into file names, and the rule for where a carrier's file may be put. The tests for daily names
 * and placement build real folders in a temporary folder, because the results depend on what
 * already exists on disk. The two pattern tests work on text alone. Tables of cases hold the edge
 * values, and the failing case is printed with its input.
 */
#include "finishing/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "temp_folder.h"

namespace qm::finishing {
namespace {

namespace fsys = std::filesystem;

// The parts must form a real date, because the result is dereferenced without a check.
common::DateTime day(int y, int m, int d) { return *common::DateTime::fromParts(y, m, d); }

// A failed ASSERT leaves this helper only; the calling test is marked failed but runs on.
void touch(const fsys::path& path) { ASSERT_TRUE(fs::writeFile(path, "x")); }

// Pads to two digits, so 7 gives AB100612.F07; meant for 0 to 99.
std::string name(int n) { return std::string("AB100612.F") + (n < 10 ? "0" : "") + std::to_string(n); }

TEST(GetFileName, TakesTheFirstFreeSequenceNumberOfTheDay) {
    struct Case {
        std::vector<int> taken;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "AB100612.F00"},
        {{0, 1}, "AB100612.F02"},
        {{0, 2}, "AB100612.F01"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "AB100612.F10"},
    };
    for (const Case& c : cases) {
        testsupport::TempFolder folder;
        for (int n : c.taken) touch(folder / name(n));
        touch(folder / "AB100611.F00");  // another day does not count
        // The abbreviation ABX is cut to its first two letters. With 00 and 02 taken the answer is
        // F01, so the lowest gap wins over the number after the highest.
        EXPECT_EQ(GetFileName("ABX", folder.path().string(), "F", day(2010, 6, 12)),
                  (folder / c.expected).string());
    }
}

TEST(GetFileName, FindsTakenNamesInAnyLetterCase) {
    testsupport::TempFolder folder;
    touch(folder / "ab100612.f00");
    // The folder is given with a trailing slash here, and the path must come out the same as
    // without it.
    EXPECT_EQ(GetFileName("AB", folder.path().string() + "/", "F", day(2010, 6, 12)),
              (folder / "AB100612.F01").string());
}

// With F00 to F99 all present, the call itself deletes the F00 file and hands out its name; F99
// must survive.
TEST(GetFileName, ReusesF00WhenAllHundredNamesAreTaken) {
    testsupport::TempFolder folder;
    for (int n = 0; n <= 99; ++n) touch(folder / name(n));
    EXPECT_EQ(GetFileName("AB", folder.path().string(), "F", day(2010, 6, 12)), (folder / "AB100612.F00").string());
    EXPECT_FALSE(fsys::exists(folder / "AB100612.F00"));
    EXPECT_TRUE(fsys::exists(folder / "AB100612.F99"));
}

// A run shorter than the number keeps its last digits (## with 1234 gives 34), and a longer one is
// not padded. At most four signs are filled, so A##### keeps one. A later run equal to the first
// is filled too, as in X##Y##.
TEST(OutputNameFor, FillsTheFirstHashRunFromTheBatchNumber) {
    struct Case {
        const char* pattern;
        int batch;
        const char* expected;
    };
    const Case cases[] = {
        {"CLM####.837", 7, "CLM7.837"},
        {"C:\\OUT\\##.TXT", 1234, "C:\\OUT\\34.TXT"},
        {"####", 1234, "1234"},
        {"###", 1234, "234"},
        {"##", 1234, "34"},
        {"#", 1234, "4"},
        {"####", 57, "57"},
        {"#", 57, "7"},
        {"A##B#", 57, "A57B#"},
        {"X##Y##", 9, "X9Y9"},
        {"A#####", 1234, "A1234#"},
        {"PLAIN.TXT", 57, "PLAIN.TXT"},
    };
    for (const Case& c : cases) EXPECT_EQ(OutputNameFor(c.pattern, c.batch), c.expected) << c.pattern;
}

// Unlike the batch number, the sequence is padded with zeros to the run's width: F07 gives 0007
// for #### and 7 for a single sign.
TEST(ZipNameFor, FillsTheFirstHashRunFromTheSequenceDigits) {
    struct Case {
        const char* pattern;
        const char* finished;
        const char* expected;
    };
    const Case cases[] = {
        {"Z####.ZIP", "/c/AB100612.F07", "Z0007.ZIP"},
        {"Z###.ZIP", "/c/AB100612.F07", "Z007.ZIP"},
        {"Z##.ZIP", "/c/AB100612.F07", "Z07.ZIP"},
        {"Z#.ZIP", "/c/AB100612.F07", "Z7.ZIP"},
        {"CLAIMS##.ZIP", "/c/AB100612.F03", "CLAIMS03.ZIP"},
        {"CLAIMS.ZIP", "/c/AB100612.F03", "CLAIMS.ZIP"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZipNameFor(c.pattern, c.finished), c.expected) << c.pattern;
}

TEST(PlaceCarrierFile, KeepsFilesInTheCarrierFolderOrTheDataFolder) {
    testsupport::TempFolder tmp;
    const fsys::path data = tmp / "data";
    const fsys::path carrier = data / "carriers/MC";
    const fsys::path outside = tmp / "elsewhere";
    fsys::create_directories(carrier);
    fsys::create_directories(data / "out");
    fsys::create_directories(outside);
    // The link lies in the data folder but leads out of it, so comparing path prefixes as text
    // would wrongly accept link/X.TXT.
    fsys::create_directory_symlink(outside, data / "link");
    fsys::create_directories(carrier / "ADIR");
    const std::string d = data.string();

    struct Case {
        std::string name;
        std::string expected;  // "" when refused
    };
    const Case cases[] = {
        {"CLM7.837", (carrier / "CLM7.837").string()},
        {d + "/out/34.TXT", (data / "out/34.TXT").string()},
        {d + "\\out\\34.TXT", (data / "out/34.TXT").string()},
        {d + "/carriers/MC/X.TXT", (carrier / "X.TXT").string()},
        {"C:\\OUT\\34.TXT", ""},
        {"OUT\\34.TXT", ""},
        {"out/34.TXT", ""},
        {"/etc/passwd", ""},
        {outside.string() + "/X.TXT", ""},
        {d + "/link/X.TXT", ""},
        {d + "/out/../../elsewhere/X.TXT", ""},
        {d + "/nofolder/X.TXT", ""},
        {"..", ""},
        {"", ""},
        {d + "/out/", ""},
        {"MCANSI.DBF", ""},
        {d + "/Carrier.dbf", ""},
        {"ADIR", ""},
        {"BAD\nNAME", ""},
    };
    for (const Case& c : cases) {
        const Placement p = PlaceCarrierFile(c.name, carrier, data);
        if (c.expected.empty()) {
            EXPECT_FALSE(p.allowed()) << c.name << " -> " << p.path;
        } else {
            EXPECT_TRUE(p.allowed()) << c.name << ": " << p.refusal;
            // Both sides are made canonical because separators may be spelled differently, and
            // weakly because the placed file need not exist yet.
            EXPECT_EQ(fsys::weakly_canonical(p.path), fsys::weakly_canonical(c.expected)) << c.name;
        }
    }
}

}  // namespace
}  // namespace qm::finishing
