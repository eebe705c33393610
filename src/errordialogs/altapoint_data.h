// The AltaPoint practice data as the plain error dialog reaches it: the claim
// template tables it reads to learn where a field comes from, the bill it
// reads keys from, and the one statement it runs to write a correction back.
//
// Changes go through the program's AltaPoint connection (qm::apdb); reads go
// to the same data. Only AltaPoint 5 data (table type "ADS_CDX", dBase files
// in the AltaPoint data folder) can be reached on this system: for AltaPoint
// 6 and 7 opening answers apdb::ErrorKind::NotAvailable and the dialog offers
// no write-back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/apdb/connection.h"
#include "platform/db/database.h"

namespace qm::common {
struct SharedValues;
}

namespace qm::errordialogs {

class AltaPointData {
public:
    virtual ~AltaPointData() = default;

    // The table's columns as the table spells them; empty when there is no
    // such table.
    virtual std::vector<std::string> columns(std::string_view table) = 0;

    // Runs a statement that returns rows (values bound). Throws
    // apdb::ApdbError (Failed) when it cannot be run.
    virtual db::RowSet select(const apdb::Command& command) = 0;

    // Runs a statement that changes rows (values bound) through the AltaPoint
    // connection. Throws apdb::ApdbError: RecordInUse when a record it must
    // change is in use (the bill is open in AltaPoint), Failed otherwise.
    virtual void execute(const apdb::Command& command) = 0;
};

// AltaPoint 5 data: reads through the table layer over the folder, changes
// through `connection` (opened on the same folder).
class LocalAltaPointData : public AltaPointData {
public:
    LocalAltaPointData(const std::filesystem::path& folder, std::unique_ptr<apdb::Connection> connection);

    std::vector<std::string> columns(std::string_view table) override;
    db::RowSet select(const apdb::Command& command) override;
    void execute(const apdb::Command& command) override;

private:
    db::Database db_;
    std::unique_ptr<apdb::Connection> connection_;
};

using APConnectionOpener =
    std::function<std::unique_ptr<apdb::Connection>(const apdb::ConnectionSettings&)>;

// Opens the AltaPoint data named by APTableType and APDataFolder. Throws
// apdb::ApdbError: NotAvailable for AltaPoint 6 and 7, Failed when the
// AltaPoint 5 folder cannot be opened.
std::unique_ptr<AltaPointData> openAltaPointData(const common::SharedValues& shared,
                                                 const APConnectionOpener& openConnection = apdb::openConnection);

// How the dialog gets its AltaPoint data (tests give their own).
using AltaPointOpener = std::function<std::unique_ptr<AltaPointData>(const common::SharedValues&)>;

}  // namespace qm::errordialogs
