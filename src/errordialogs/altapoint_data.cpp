/*
 * Gives the write-back code one view of an AltaPoint 5 folder: column lists and selects go through
 * the table layer, changes through a separate connection. The opener checks the table type, opens
 * the connection and hands it to the data object, which owns it from then on. Table-layer errors
 * are turned into apdb::ApdbError, the type callers handle.
 */
#include "errordialogs/altapoint_data.h"

#include "common/shared_values.h"
#include "platform/apdb/dbf_connection.h"

namespace qm::errordialogs {

LocalAltaPointData::LocalAltaPointData(const std::filesystem::path& folder,
                                       std::unique_ptr<apdb::Connection> connection)
    : db_([&] {
          // Opened inside a lambda so that a failure within the initializer list can still be
          // translated.
          try {
              return db::Database(folder);
          } catch (const db::DbError& e) {
              throw apdb::fromDbError(e);
          }
      }()),
      connection_(std::move(connection)) {}

std::vector<std::string> LocalAltaPointData::columns(std::string_view table) {
    std::vector<std::string> names;
    try {
        // A missing table gives an empty list, not an error; realColumn relies on this to report
        // that there is no such column.
        if (!db_.tableExists(table))
            return names;
        for (const dbf::FieldDef& field : db_.fields(table))
            names.push_back(field.name);
    } catch (const db::DbError& e) {
        throw apdb::fromDbError(e);
    }
    return names;
}

db::RowSet LocalAltaPointData::select(const apdb::Command& command) {
    try {
        return db_.queryAll(command.text, command.params);
    } catch (const db::DbError& e) {
        throw apdb::fromDbError(e);
    } catch (const dbf::DbfError& e) {
        throw apdb::ApdbError(apdb::ErrorKind::Failed, e.number(), e.what());
    }
}

void LocalAltaPointData::execute(const apdb::Command& command) {
    // Without a connection the reads still work and only changes fail.
    if (!connection_)
        throw apdb::ApdbError(apdb::ErrorKind::Failed, 3704,
                              "Operation is not allowed when the connection is closed.");
    connection_->execute(command);
}

std::unique_ptr<AltaPointData> openAltaPointData(const common::SharedValues& shared,
                                                 const APConnectionOpener& openConnection) {
    // Tested first, so the opener is not called for other versions.
    if (apdb::versionOf(shared.APTableType) != apdb::Version::AltaPoint5)
        throw apdb::ApdbError(apdb::ErrorKind::NotAvailable, apdb::kNotAvailableNumber,
                              "The AltaPoint data of table type " + shared.APTableType +
                                  " cannot be reached by this program.");
    apdb::ConnectionSettings settings;
    settings.tableType = shared.APTableType;
    settings.dataFolder = shared.APDataFolder;
    std::unique_ptr<apdb::Connection> connection = openConnection(settings);
    return std::make_unique<LocalAltaPointData>(shared.APDataFolder, std::move(connection));
}

}  // namespace qm::errordialogs
