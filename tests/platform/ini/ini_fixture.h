// A fresh temporary folder for profile files, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_folder.h"

namespace qm::ini::test {

// Binds the temporary-folder fixture to one profile file. These put, slurp and mode take no path
// and hide the base fixture's functions of the same names.
class IniTest : public qm::testsupport::TempFolderTest {
protected:
    void SetUp() override {
        qm::testsupport::TempFolderTest::SetUp();
        // Just the path is set; the file doesn't exist until a test puts or writes it.
        file_ = dir_ / "Quillmark.INI";
    }

    void put(std::string_view bytes) { qm::testsupport::writeBytes(file_, bytes); }
    std::string slurp() const { return qm::testsupport::readBytes(file_); }
    unsigned mode() const { return qm::testsupport::fileMode(file_); }

    std::filesystem::path file_;
};

}  // namespace qm::ini::test
