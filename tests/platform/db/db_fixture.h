// A temporary data folder with small dBase tables for the SQL layer tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "support/temp_folder.h"

namespace qm::db::testing {

using dbf::FieldDef;
using dbf::FieldType;

inline FieldDef C(const char* name, int length) { return {name, FieldType::Character, length, 0}; }
inline FieldDef N(const char* name, int length, int decimals = 0) { return {name, FieldType::Numeric, length, decimals}; }
inline FieldDef D(const char* name) { return {name, FieldType::Date, 8, 0}; }
inline FieldDef L(const char* name) { return {name, FieldType::Logical, 1, 0}; }
inline FieldDef M(const char* name) { return {name, FieldType::Memo, 10, 0}; }

inline Value T(const char* s) { return std::string(s); }
inline Value I(std::int64_t n) { return n; }
inline const Value Null{};

class DbTest : public ::testing::Test {
protected:
    void SetUp() override { dir = qm::testsupport::makeTempFolder("qm_db"); }
    void TearDown() override { qm::testsupport::removeTempFolder(dir); }

    // Writes a table file directly through the codec (file name as given).
    void makeFile(const std::string& fileName, const std::vector<FieldDef>& fields,
                  const std::vector<std::vector<Value>>& rows = {}) {
        dbf::Table t = dbf::Table::create(dir / fileName, fields);
        for (const auto& r : rows) t.append(r);
    }

    // The first column of every row, as text (Null as "<null>").
    static std::vector<std::string> column(Database& db, const std::string& sql, const Params& p = {}) {
        std::vector<std::string> out;
        Rows rows = db.query(sql, p);
        while (rows.next()) out.push_back(rows.isNull(0) ? "<null>" : rows.text(0));
        return out;
    }

    std::filesystem::path dir;
};

using Strings = std::vector<std::string>;

}  // namespace qm::db::testing
