// A fresh temporary folder for profile files, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace qm::ini::test {

class IniTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-ini-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "Quillmark.INI";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void put(std::string_view bytes) { std::ofstream(file_, std::ios::binary) << bytes; }
    std::string slurp() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    unsigned mode() const {
        return static_cast<unsigned>(std::filesystem::status(file_).permissions()) & 0777u;
    }

    std::filesystem::path dir_;
    std::filesystem::path file_;
};

}  // namespace qm::ini::test
