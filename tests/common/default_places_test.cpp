/*
 * Checks that each default place is joined to the root the caller passes, with DriveRoot giving
 * that root unchanged, and that defaultPlacesRoot() stands in when none is passed.
 */
#include "common/default_places.h"

#include <gtest/gtest.h>

namespace qm::common {
namespace {

TEST(DefaultPlaces, EveryPlaceLiesBelowTheRoot) {
    const std::filesystem::path root = "/home/clerk";
    EXPECT_EQ(defaultPlace(DefaultPlace::DriveRoot, root), "/home/clerk");
    EXPECT_EQ(defaultPlace(DefaultPlace::AltaPointData, root), "/home/clerk/Alta");
    EXPECT_EQ(defaultPlace(DefaultPlace::PracticeForms, root), "/home/clerk/Forms");
    EXPECT_EQ(defaultPlace(DefaultPlace::AltaPointData),
              (defaultPlacesRoot() / "Alta").string());
}

}  // namespace
}  // namespace qm::common
