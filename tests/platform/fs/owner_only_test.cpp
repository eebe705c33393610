// Copies and files made readable by their owner only, whatever the mode of
// the file they come from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/fs/fs.h"
#include "temp_folder.h"

namespace qm::fs {
namespace {

using OwnerOnly = test::TempFolder;

TEST_F(OwnerOnly, CopyIsOwnerOnlyAndKeepsBytesAndTime) {
    const auto from = put("in/CLAIMS.UNC", "ISA*00*");
    ::chmod(from.c_str(), 0644);
    std::filesystem::last_write_time(from, std::filesystem::last_write_time(from) - std::chrono::hours(5));
    const auto to = dir_ / "out.pef";
    std::string error;
    ASSERT_TRUE(copyFileOwnerOnly(from, to, false, &error)) << error;
    EXPECT_EQ(slurp(to), "ISA*00*");
    EXPECT_EQ(mode(to), 0600u);
    EXPECT_EQ(mode(from), 0644u);
    EXPECT_EQ(std::filesystem::last_write_time(to), std::filesystem::last_write_time(from));
    // The ordinary copy rules hold: no overwrite unless asked.
    EXPECT_FALSE(copyFileOwnerOnly(from, to, false, &error));
    EXPECT_TRUE(copyFileOwnerOnly(from, to, true, &error)) << error;
}

TEST_F(OwnerOnly, MakeOwnerOnlyFindsTheFileCaseBlindAndNamesAMissingOne) {
    const auto file = put("CARRIERS/MC261212.UN0", "x");
    ::chmod(file.c_str(), 0664);
    std::string error;
    ASSERT_TRUE(makeOwnerOnly(dir_ / "CARRIERS/mc261212.un0", &error)) << error;
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_FALSE(makeOwnerOnly(dir_ / "CARRIERS/none.UN0", &error));
    EXPECT_NE(error.find("none.UN0"), std::string::npos) << error;
}

}  // namespace
}  // namespace qm::fs
