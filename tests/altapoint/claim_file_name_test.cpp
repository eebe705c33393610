/*
 * Follows the naming of a dated claim file through one folder as its names run out, from the first
 * free extension to no name at all.
 */
#include "altapoint/claim_file_name.h"

#include <gtest/gtest.h>

#include <fstream>

#include "intake/working_copy.h"
#include "support/temp_folder.h"

namespace qm::altapoint {
namespace {

TEST(ClaimFileName, TakesTheFirstFreeExtensionAndStopsWhenAllAreTaken) {
    testsupport::TempFolder tmp;
    const auto day = *common::DateTime::fromParts(2004, 5, 13);
    // The stem is the abbreviation plus yyMMdd: AB and 2004-05-13 give AB040513. Extensions run
    // from .UN0 to .UN9 and then from .U10 to .U99.
    EXPECT_EQ(ChooseClaimFileName(tmp.path(), "AB", day), tmp.path() / "AB040513.UN0");
    for (int n = 0; n < 10; ++n)
        std::ofstream(tmp.path() / ("AB040513" + intake::UntouchedCopyExtension(n))) << "x";
    EXPECT_EQ(ChooseClaimFileName(tmp.path(), "AB", day), tmp.path() / "AB040513.U10");
    for (int n = 10; n < 100; ++n)
        std::ofstream(tmp.path() / ("AB040513" + intake::UntouchedCopyExtension(n))) << "x";
    EXPECT_EQ(ChooseClaimFileName(tmp.path(), "AB", day), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "AB040513.UN0"));  // nothing deleted
    EXPECT_EQ(PefNameOf(tmp.path() / "AB040513.UN0"), tmp.path() / "AB040513.pef");
}

}  // namespace
}  // namespace qm::altapoint
