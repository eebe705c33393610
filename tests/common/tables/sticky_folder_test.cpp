// A data folder shared with a group whose sticky bit is set: a table that
// another user of the group made cannot be deleted or replaced, and the
// refusal says why (the folder's sticky bit) and what to change.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/tables/carrier_table.h"
#include "common/tables/layouts.h"
#include "common/tables/table_error.h"
#include "support/forked_child.h"
#include "support/other_user.h"
#include "table_test_support.h"

namespace qm::common::tables {
namespace {

using namespace testing;
namespace stdfs = std::filesystem;

constexpr uid_t kFirstUser = 2001, kSecondUser = 2002;
constexpr gid_t kFolderGroup = 3000;

// The second user's start brings a carrier table of the older layout to the
// current one; the table it sets the old one aside as (TEMPCAR.dbf) is the
// first user's, left by an earlier rebuild.
TEST(StickyFolder, ATableAnotherUserMadeThatCannotBeDeletedNamesTheStickyBitAndWhatToDo) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root";
    for (const mode_t mode : {mode_t{03770}, mode_t{02770}}) {
        const bool sticky = (mode & 01000) != 0;
        SCOPED_TRACE(sticky ? "sticky" : "not sticky");
        TempFolder tmp;
        const stdfs::path data = tmp.path() / "data";
        ASSERT_TRUE(testsupport::shareFolder(tmp.path(), data, kFolderGroup, mode));
        makeTable(data / "CARRIER.dbf", TEMPCAR().fields, {});
        makeTable(data / "TEMPCAR.dbf", TEMPCAR().fields, {});
        for (const auto& [name, owner] : {std::pair{"CARRIER.dbf", kSecondUser}, std::pair{"TEMPCAR.dbf", kFirstUser}}) {
            ASSERT_EQ(::chown((data / name).c_str(), owner, kFolderGroup), 0);
            ASSERT_EQ(::chmod((data / name).c_str(), 0660), 0);
        }
        testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& line) {
            if (!testsupport::becomeUser(kSecondUser, kSecondUser, kFolderGroup)) {
                line.tell('\0');
                return;
            }
            std::string said = "rebuilt";
            try {
                UpdateCarrierStructure(data);
            } catch (const std::exception& e) {
                said = e.what();
            }
            for (char c : said) line.tell(c);
            line.tell('\0');
        });
        std::string said;
        for (char c = second.hear(); c != '\0'; c = second.hear()) said += c;
        ASSERT_NE(said, "") << "the second user could not be taken";
        if (!sticky) {
            EXPECT_EQ(said, "rebuilt");
            continue;
        }
        EXPECT_NE(said.find("TEMPCAR.dbf"), std::string::npos) << said;
        EXPECT_NE(said.find("sticky bit"), std::string::npos) << said;
        EXPECT_NE(said.find("user 2001"), std::string::npos) << said;
        EXPECT_NE(said.find("chmod -t"), std::string::npos) << said;
        // Nothing of the rebuild is left in place of the table.
        EXPECT_EQ(TEMPCAR().fields.size(), dbf::Table::readDefinitions(data / "CARRIER.dbf").size());
    }
}

}  // namespace
}  // namespace qm::common::tables
