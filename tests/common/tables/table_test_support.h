// Small helpers for the table tests: a temporary data folder, tables made
// from rows, and reading the live rows back.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "support/temp_folder.h"

namespace qm::common::tables::testing {

using testsupport::TempFolder;

using Row = std::vector<dbf::Value>;

// The indexes in deleted are positions in rows, counted from 0, and are flagged after all the
// appends; a flagged record stays in the file. The table handle closes on return.
inline void makeTable(const std::filesystem::path& file, const std::vector<dbf::FieldDef>& fields,
                      const std::vector<Row>& rows, const std::vector<std::size_t>& deleted = {}) {
    dbf::Table t = dbf::Table::create(file, fields);
    for (const Row& r : rows) t.append(r);
    for (std::size_t d : deleted) t.setDeleted(static_cast<std::uint32_t>(d), true);
}

// Positions in the result are not record numbers: with record 1 of four deleted, result 2 is
// record 3.
inline std::vector<Row> liveRows(const std::filesystem::path& file) {
    dbf::Table t = dbf::Table::open(file, dbf::Table::Mode::ReadOnly);
    std::vector<Row> rows;
    for (std::uint32_t r = 0; r < t.recordCount(); ++r)
        if (!t.isDeleted(r)) rows.push_back(t.getRecord(r));
    return rows;
}

inline std::string fileBytes(const std::filesystem::path& file) { return testsupport::readBytes(file); }
inline unsigned modeOf(const std::filesystem::path& file) { return testsupport::fileMode(file); }

// Directory order is unspecified, so the names are sorted by byte, capitals before small letters:
// HISTORY.DBF comes before HistOld.dbf.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Builds a std::string first, since a Value can also hold a bool and a bare pointer converts to
// one.
inline dbf::Value text(const char* s) { return dbf::Value{std::string(s)}; }
inline dbf::Value num(std::int64_t n) { return dbf::Value{n}; }

}  // namespace qm::common::tables::testing
