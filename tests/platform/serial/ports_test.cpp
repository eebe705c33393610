/*
 * Checks listSerialPorts against a temporary folder filled with empty files, so the result does
 * not depend on the ports of the machine running it.
 */
#include "platform/serial/ports.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace qm::serial {
namespace {

TEST(SerialPorts, ListsTheModemKindsInAStableOrder) {
    testsupport::TempFolder dev;
    for (const char* name : {"ttyUSB1", "ttyS10", "tty0", "ttyACM0", "ttyS2", "ttyUSB0", "ttySX", "null", "ttyS0"})
        testsupport::writeBytes(dev / name, "");
    std::vector<std::string> names;
    for (const std::string& path : listSerialPorts(dev.path()))
        names.push_back(std::filesystem::path(path).filename().string());
    // Port numbers sort by value, so ttyS2 precedes ttyS10; tty0, ttySX and null are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"ttyS0", "ttyS2", "ttyS10", "ttyUSB0", "ttyUSB1", "ttyACM0"}));
}

TEST(SerialPorts, AMissingFolderListsNothing) {
    EXPECT_TRUE(listSerialPorts("/nonexistent-dev-folder").empty());
}

}  // namespace
}  // namespace qm::serial
