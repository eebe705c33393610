// A power cut that keeps names but loses what was not flushed (delayed
// allocation): a file written without a flush and then moved or renamed
// into place is found under its new name with its bytes, whether the rename
// was over an existing file or not.
#include <gtest/gtest.h>

#include <string>

#include "platform/fs/fs.h"
#include "support/power_cut_child.h"
#include "support/temp_folder.h"

namespace qm::fs {
namespace {

namespace stdfs = std::filesystem;

TEST(RenamePowerCut, AFileTakesItsNewNameOnlyWithItsBytes) {
    if (const std::string root = testsupport::powerCutChildRoot(); !root.empty()) {
        const stdfs::path r(root);
        testsupport::writeBytes(r / "MC261217.pefF", "CLM*CH1001~\r\n");  // written, not flushed
        testsupport::writeBytes(r / "staged.dbf", "ROWS");
        const bool moved = moveFile(r / "MC261217.pefF", r / "MC261217.pef", /*overwrite=*/true);
        const bool renamed = renameFile(r / "staged.dbf", r / "Carrier.dbf");
        ::_exit(moved && renamed ? 0 : 3);
    }
    testsupport::TempFolder folder("qm-rename-power");
    const stdfs::path root = folder.path() / "root";
    stdfs::create_directories(root);
    testsupport::writeBytes(root / "MC261217.pef", "ISA*RAW~");  // there before: on the disk
    testsupport::runJournaledChild(root, folder.path() / "side", folder.path() / "steps");
    for (const std::string& rename : testsupport::renamesBeforeFlush(folder.path() / "steps"))
        ADD_FAILURE() << "renamed before its bytes were flushed: " << rename;
    const std::string changed = testsupport::cutPowerAfterChild(folder.path() / "side", {root});
    EXPECT_EQ(testsupport::readBytes(root / "MC261217.pef"), "CLM*CH1001~\r\n") << changed;
    EXPECT_EQ(testsupport::readBytes(root / "Carrier.dbf"), "ROWS") << changed;
}

}  // namespace
}  // namespace qm::fs
