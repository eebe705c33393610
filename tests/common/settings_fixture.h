// A settings store of its own for every test: a fresh store file in a
// temporary folder that goes away, with everything in it, when the test ends.
#pragma once

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "support/temp_folder.h"

namespace qm::common {

class SettingsStoreTest : public ::testing::Test {
protected:
    reg::Store& store() { return store_; }

private:
    // Declared in this order: the store is closed before its folder goes.
    testsupport::TempFolder folder_{"qm-settings"};
    reg::Store store_{folder_.path() / "registry"};
};

}  // namespace qm::common
