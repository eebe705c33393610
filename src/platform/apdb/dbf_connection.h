// The AltaPoint connection over a folder of dBase tables (AltaPoint 5, whose
// ADS_CDX tables are dBase files; tests use it for any AltaPoint version).
#pragma once

#include <filesystem>

#include "platform/apdb/connection.h"
#include "platform/db/database.h"

namespace qm::apdb {

class DbfConnection : public Connection {
public:
    // Failed when the folder does not exist.
    explicit DbfConnection(const std::filesystem::path& folder);

    Dialect dialect() const override { return Dialect::LocalTables; }
    void execute(const Command& command) override;
    db::RowSet query(const Command& command) override;
    void close() override;

private:
    std::unique_ptr<db::Database> db_;
};

// The connection's error for a failure of the table layer: a table file in
// use (locked by another program, or not writable) is RecordInUse, keeping
// the number the provider gave that case; everything else is Failed with the
// table layer's number and text.
ApdbError fromDbError(const db::DbError& error);

}  // namespace qm::apdb
