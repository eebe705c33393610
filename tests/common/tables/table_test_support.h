// Small helpers for the table tests: a temporary data folder, tables made
// from rows, and reading the live rows back.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"

namespace qm::common::tables::testing {

class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("qm_tables_" + std::to_string(rd()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

using Row = std::vector<dbf::Value>;

inline void makeTable(const std::filesystem::path& file, const std::vector<dbf::FieldDef>& fields,
                      const std::vector<Row>& rows, const std::vector<std::size_t>& deleted = {}) {
    dbf::Table t = dbf::Table::create(file, fields);
    for (const Row& r : rows) t.append(r);
    for (std::size_t d : deleted) t.setDeleted(static_cast<std::uint32_t>(d), true);
}

inline std::vector<Row> liveRows(const std::filesystem::path& file) {
    dbf::Table t = dbf::Table::open(file, dbf::Table::Mode::ReadOnly);
    std::vector<Row> rows;
    for (std::uint32_t r = 0; r < t.recordCount(); ++r)
        if (!t.isDeleted(r)) rows.push_back(t.getRecord(r));
    return rows;
}

inline std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline unsigned modeOf(const std::filesystem::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mode & 0777;
}

inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline dbf::Value text(const char* s) { return dbf::Value{std::string(s)}; }
inline dbf::Value num(std::int64_t n) { return dbf::Value{n}; }

}  // namespace qm::common::tables::testing
