/*
 * Chooses the connection class from the table type text and gives the caller sole ownership of the
 * opened object. Errors raised while a connection is being constructed pass through unchanged.
 */
#include "platform/apdb/connection.h"

#include "platform/apdb/dbf_connection.h"
#include "platform/apdb/pg_connection.h"

namespace qm::apdb {

Version versionOf(std::string_view tableType) {
    if (tableType == "postgres")
        return Version::AltaPoint7;
    if (tableType == "ADS_CDX")
        return Version::AltaPoint5;
    // An empty setting or a lower-case "ads_cdx" also lands here, so openConnection() refuses it
    // with NotAvailable instead of guessing.
    return Version::AltaPoint6;
}

std::unique_ptr<Connection> openConnection(const ConnectionSettings& settings) {
    switch (versionOf(settings.tableType)) {
    case Version::AltaPoint5:
        return std::make_unique<DbfConnection>(settings.dataFolder);
    case Version::AltaPoint6:
        throw ApdbError(ErrorKind::NotAvailable, kNotAvailableNumber,
                        "AltaPoint 6 data (table type " + settings.tableType +
                            ") cannot be opened: there is no reader for its tables on Linux.");
    case Version::AltaPoint7:
        break;
    }
    return std::make_unique<PgConnection>(settings);
}

}  // namespace qm::apdb
