// The SQLite virtual-table module over one .dbf file ("qmdbf").
//
// Columns follow the fields: C/M -> TEXT COLLATE NOCASE, N/F -> INTEGER (no
// decimals) or REAL, D -> TEXT 'YYYY-MM-DD', L -> INTEGER 1/0. The rowid is
// the record number + 1; deleted records are invisible. A full scan reads the
// file in large blocks and decodes only the columns asked for; text equality
// constraints are checked on the raw bytes first. Rows inserted by a statement
// are buffered and appended when the statement ends.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>


#include "platform/dbf/dbf.h"

namespace qm::db::detail {

class Connection;

struct DbfVtab : sqlite3_vtab {
    Connection* conn = nullptr;
    std::string name;
    std::filesystem::path path;
    std::vector<dbf::FieldDef> fields;
    double approxRows = 1000;

    // The open file; the handle follows its path when the file there is replaced.
    std::shared_ptr<dbf::Table> reader;
    std::unique_ptr<dbf::Table> writer;
    std::vector<int> offsets;  // of each field inside a record image
    int recordLength = 0;

    // Records encoded by INSERTs of the running statement, not yet written;
    // the buffers are kept until the statement ends.
    std::string pending;
    std::uint32_t pendingCount = 0;
    std::uint32_t pendingBase = 0;
    std::unique_ptr<dbf::Table::Appender> appender;

    std::shared_ptr<dbf::Table> openReader();
    dbf::Table& openWriter();
    // Writes the pending records.
    void flush();
    // Drops the pending records.
    void discard();
    // Gives the buffers back (the statement is over).
    void release();
    // Closes the writing handle (the transaction is over).
    void closeWriter();
};

// Registers the module on the connection's database.
void registerDbfModule(Connection& conn);

}  // namespace qm::db::detail
