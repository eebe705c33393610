/*
 * Checks how names are found and listed: findCaseBlind looks for one name in a folder,
 * resolveCaseBlind corrects the spelling of a path, and list returns filtered, sorted entries. The
 * tests create names that differ in case, kind or visibility and compare the results with the
 * exact spelling on the disk.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "platform/fs/fs.h"
#include "temp_folder.h"

namespace qm::fs {
namespace {

using Lookup = test::TempFolder;

TEST_F(Lookup, FindsExactNameFirstElseCaseBlindInSortedOrder) {
    // These three can stand side by side only where the file system is case-sensitive. Capitals
    // come before small letters in byte order, so CARRIER.DBF is the first of them.
    put("carrier.dbf", "lower");
    put("Carrier.DBF", "mixed");
    put("CARRIER.DBF", "upper");

    EXPECT_EQ(findCaseBlind(dir_, "Carrier.DBF"), dir_ / "Carrier.DBF");  // exact wins
    // No exact match: the first in sorted order, whatever the directory order.
    EXPECT_EQ(findCaseBlind(dir_, "cARRIER.dbf"), dir_ / "CARRIER.DBF");
    EXPECT_EQ(findCaseBlind(dir_, "missing.dbf"), std::nullopt);
    EXPECT_EQ(findCaseBlind(dir_ / "nofolder", "carrier.dbf"), std::nullopt);
    // None of these is a plain name of an entry: they are empty, a dot name or a path with a
    // folder in it. They are refused even though "." and ".." do exist.
    for (const char* bad : {"", ".", "..", "sub/carrier.dbf"})
        EXPECT_EQ(findCaseBlind(dir_, bad), std::nullopt) << bad;
}

TEST_F(Lookup, ResolveExistsAndIsFolderAreCaseBlind) {
    put("Claim Files/RPT\xe9.TXT", "x");  // space and a non-ASCII byte
    EXPECT_EQ(resolveCaseBlind(dir_ / "claim files"), dir_ / "Claim Files");
    EXPECT_EQ(resolveCaseBlind(dir_ / "Claim Files" / "rpt\xe9.txt"), dir_ / "Claim Files" / "RPT\xe9.TXT");
    EXPECT_EQ(resolveCaseBlind(dir_ / "gone.txt"), dir_ / "gone.txt");  // as given
    // The fs:: prefix keeps argument-dependent lookup from bringing in std::filesystem::exists for
    // a path argument.
    EXPECT_TRUE(fs::exists(dir_ / "Claim Files" / "rpt\xe9.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "Claim Files" / "other.txt"));
    EXPECT_TRUE(isFolder(dir_ / "CLAIM FILES"));
    EXPECT_FALSE(isFolder(dir_ / "Claim Files" / "rpt\xe9.txt"));
}

TEST_F(Lookup, ListFiltersSortsAndSkipsHidden) {
    put("b.F01", "12345");
    put("A.f02", "1");
    put("c.txt", "");
    put(".hidden.F03", "");
    put("Sub.F04/inner", "");
    put(".hiddenfolder/x", "");

    // The pattern also fits .hidden.F03 and Sub.F04; the first is dropped as hidden, the second
    // because a plain list returns files and not folders.
    const auto files = list(dir_, "*.F??");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "A.f02");
    EXPECT_EQ(files[1].name, "b.F01");
    EXPECT_EQ(files[1].path, dir_ / "b.F01");
    EXPECT_EQ(files[1].size, 5u);
    EXPECT_FALSE(files[1].isFolder);
    EXPECT_NE(files[1].lastWrite, std::filesystem::file_time_type{});

    const auto folders = list(dir_, "*", ListKind::Folders);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].name, "Sub.F04");
    EXPECT_TRUE(folders[0].isFolder);

    std::vector<std::string> both;
    for (const auto& e : list(dir_, "*.*", ListKind::Both)) both.push_back(e.name);
    // This is not plain byte order over all names, which would put Sub.F04 before b.F01.
    EXPECT_EQ(both, (std::vector<std::string>{"A.f02", "b.F01", "c.txt", "Sub.F04"}));

    EXPECT_TRUE(list(dir_ / "missing").empty());
}

TEST_F(Lookup, ListTellsLinksApart) {
    put("Real/inner", "");
    put("file.txt", "x");
    std::filesystem::create_directory_symlink(dir_ / "Real", dir_ / "Linked");
    std::filesystem::create_symlink(dir_ / "file.txt", dir_ / "link.txt");
    std::vector<std::tuple<std::string, bool, bool>> seen;  // name, folder, link
    for (const auto& e : list(dir_, "*", ListKind::Both)) seen.emplace_back(e.name, e.isFolder, e.isLink);
    // isFolder follows a link to its target while isLink describes the entry itself, so Linked is
    // both.
    EXPECT_EQ(seen, (std::vector<std::tuple<std::string, bool, bool>>{
                        {"file.txt", false, false}, {"link.txt", false, true}, {"Linked", true, true}, {"Real", true, false}}));
}

}  // namespace
}  // namespace qm::fs
