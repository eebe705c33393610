// The hand-over of the preview's kept claims: the batch table ECLAIMS in the
// AltaPoint data folder, one row per kept claim in grid order.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "altapoint/preview_grid.h"
#include "platform/apdb/connection.h"

namespace qm::altapoint {

// A claim whose carrier abbreviation does not fit CAR_ABBR.
class BatchTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The CAR_ABBR of the RCVIDS row whose DESTID is "UNMATCHED", "TC" when
// there is none.
std::string UnmatchedCarrierAbbr(apdb::Connection& connection);

// Drops an old ECLAIMS.dbf, creates it anew and writes the kept claims.
// Texts longer than their columns are cut to the width; a carrier
// abbreviation longer than CAR_ABBR is refused (BatchTableError, nothing
// written). Returns the rows written.
int WriteBatchTable(apdb::Connection& connection, const std::filesystem::path& apDataFolder,
                    const PreviewGrid& grid);

}  // namespace qm::altapoint
