// A fresh temporary folder holding the settings store, which
// QUILLMARK_REGISTRY points at for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"
#include "support/temp_folder.h"

namespace qm::reg::test {

inline constexpr std::string_view kAppKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";

// The folder config is not made in SetUp. It appears when a Store writes or put is called, so a
// test can check that a refused change leaves no folder behind.
class StoreTest : public qm::testsupport::TempFolderTest {
protected:
    void SetUp() override {
        qm::testsupport::TempFolderTest::SetUp();
        file_ = dir_ / "config" / "registry";
        ::setenv("QUILLMARK_REGISTRY", file_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QUILLMARK_REGISTRY");
        qm::testsupport::TempFolderTest::TearDown();
    }

    // Writes the store's file directly, without a Store, so a test can start from any content. The
    // parent folder has to be made first.
    void put(std::string_view bytes) {
        std::filesystem::create_directories(file_.parent_path());
        qm::testsupport::writeBytes(file_, bytes);
    }
    std::string slurp() const { return qm::testsupport::readBytes(file_); }

    std::filesystem::path file_;
};

}  // namespace qm::reg::test
