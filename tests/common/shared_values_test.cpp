/*
 * Pins how the lists in SharedValues are addressed and copied. The row lists count rows and
 * columns from one, and at() takes the column first and the row second, while the error slots
 * count from zero. Each test builds its own SharedValues, so nothing carries over from one to the
 * next.
 */
#include "common/shared_values.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qm::common {
namespace {

TEST(SharedValues, ClaimFileRowsAreNumberedFromOneAndReachableByColumn) {
    SharedValues shared;
    shared.FoundFileList.add({"Mixed", "ZZ", "/data/", "/data/claims.unc", "/data/Mixed/"});
    shared.FoundFileList.add().fullPath = "APDDL";

    EXPECT_EQ(shared.FoundFileList.count(), 2);
    EXPECT_EQ(shared.FoundFileList.at(1, 1), "Mixed");
    EXPECT_EQ(shared.FoundFileList.at(2, 1), "ZZ");
    EXPECT_EQ(shared.FoundFileList.at(3, 1), "/data/");
    EXPECT_EQ(shared.FoundFileList.at(4, 1), "/data/claims.unc");
    EXPECT_EQ(shared.FoundFileList.at(5, 1), "/data/Mixed/");
    EXPECT_EQ(shared.FoundFileList.row(2).fullPath, "APDDL");

    // Writing through at() and reading through row() must reach the same cell: column 1 of row 2
    // is its carrierName.
    shared.FoundFileList.at(1, 2) = "Medicare";
    EXPECT_EQ(shared.FoundFileList.row(2).carrierName, "Medicare");

    EXPECT_THROW(shared.FoundFileList.row(0), std::out_of_range);
    EXPECT_THROW(shared.FoundFileList.row(3), std::out_of_range);
    EXPECT_THROW(shared.FoundFileList.at(6, 1), std::out_of_range);

    shared.ClaimFileQueue = shared.FoundFileList;  // "the queue becomes a copy of the found list"
    EXPECT_EQ(shared.ClaimFileQueue, shared.FoundFileList);
    // Shrinking the queue to one row must leave the found list at two, which shows that the
    // assignment shared no rows.
    shared.ClaimFileQueue.resize(1);
    EXPECT_EQ(shared.ClaimFileQueue.count(), 1);
    EXPECT_EQ(shared.FoundFileList.count(), 2);
}

TEST(SharedValues, CarriersToCheckColumns) {
    SharedValues shared;
    shared.CarriersToCheck.resize(2);
    shared.CarriersToCheck.at(1, 2) = "Medicare";
    shared.CarriersToCheck.at(2, 2) = "MC";
    shared.CarriersToCheck.at(3, 2) = "/data/MC/";
    shared.CarriersToCheck.at(8, 2) = "Y";
    shared.CarriersToCheck.at(9, 2) = " 42";

    const CarrierCheckRow& row = shared.CarriersToCheck.row(2);
    EXPECT_EQ(row.carrierName, "Medicare");
    EXPECT_EQ(row.carrierAbbr, "MC");
    EXPECT_EQ(row.folder, "/data/MC/");
    EXPECT_EQ(row.batch, " 42");
    EXPECT_TRUE(row.isX12());
    EXPECT_FALSE(shared.CarriersToCheck.row(1).isX12());
    // Columns 4 and 7 lie between valid ones and still throw, while 0 and 10 lie just outside the
    // numbers used above.
    for (int unused : {0, 4, 7, 10})
        EXPECT_THROW(shared.CarriersToCheck.at(unused, 1), std::out_of_range) << unused;
}

TEST(SharedValues, ErrorDescriptorHasSlotsZeroToTwenty) {
    SharedValues shared;
    shared.ErrorDescriptor[1] = "V-2300-CLM05";
    shared.ErrorDescriptor[20] = "x";
    EXPECT_THROW(shared.ErrorDescriptor[21], std::out_of_range);
    shared.ErrorDescriptor.clear();
    for (const std::string& slot : shared.ErrorDescriptor.items)
        EXPECT_TRUE(slot.empty());
    // Slots 0 to 20 make 21, and clear() empties their texts without shrinking the list.
    EXPECT_EQ(shared.ErrorDescriptor.items.size(), 21u);
}

}  // namespace
}  // namespace qm::common
