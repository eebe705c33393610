// The AltaPoint 7 batch table ECLAIMS.dbf in the data folder: one row per
// claim kept in the preview, in grid order, for the AltaPoint 7 generator.
// Texts longer than their columns are cut to the widths the created table
// declares; a carrier abbreviation longer than CAR_ABBR is refused.
#pragma once

#include <filesystem>

#include "altapoint/batch_table.h"
#include "altapoint/preview_grid.h"

namespace qm::altapoint::ap7 {

// Drops an old ECLAIMS.dbf, creates it anew and writes the kept claims
// (none kept: an empty table). Throws BatchTableError naming the claim for a
// carrier abbreviation over five characters or an invoice that is no whole
// number; nothing is written then. Returns the rows written.
int WriteAP7BatchTable(const std::filesystem::path& dataFolder, const PreviewGrid& grid);

}  // namespace qm::altapoint::ap7
