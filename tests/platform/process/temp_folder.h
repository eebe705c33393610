// A fresh folder under the system temporary folder, removed afterwards, and
// helpers for the process tests.
#pragma once

#include "../../support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace qm::proc::test {

class TempFolder : public qm::testsupport::TempFolderTest {
protected:
    void SetUp() override {
        qm::testsupport::TempFolderTest::SetUp();
        if (const char* path = std::getenv("PATH")) savedPath_ = path;
        savedCwd_ = std::filesystem::current_path();
    }
    void TearDown() override {
        if (savedPath_) ::setenv("PATH", savedPath_->c_str(), 1);
        else ::unsetenv("PATH");
        std::error_code ec;
        std::filesystem::current_path(savedCwd_, ec);
        qm::testsupport::TempFolderTest::TearDown();
    }
    // Waits for a file that a program started without waiting will write;
    // the bound is generous, for a machine busy with other tests.
    static bool appears(const std::filesystem::path& p) {
        for (int i = 0; i < 6000; ++i) {
            if (std::filesystem::exists(p)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }


private:
    std::optional<std::string> savedPath_;
    std::filesystem::path savedCwd_;
};

// Sends this process's standard output into a file while it lives, so a
// child started meanwhile writes there.
class StdoutToFile {
public:
    explicit StdoutToFile(const std::filesystem::path& file) {
        std::fflush(stdout);
        saved_ = ::dup(1);
        FILE* f = std::fopen(file.c_str(), "wb");
        ::dup2(::fileno(f), 1);
        std::fclose(f);
    }
    ~StdoutToFile() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

}  // namespace qm::proc::test
