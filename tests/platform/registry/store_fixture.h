// A fresh temporary folder holding the settings store, which
// QUILLMARK_REGISTRY points at for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace qm::reg::test {

inline constexpr std::string_view kAppKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-reg-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "config" / "registry";
        ::setenv("QUILLMARK_REGISTRY", file_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QUILLMARK_REGISTRY");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void put(std::string_view bytes) {
        std::filesystem::create_directories(file_.parent_path());
        std::ofstream(file_, std::ios::binary) << bytes;
    }
    std::string slurp() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;
    std::filesystem::path file_;
};

}  // namespace qm::reg::test
