/*
 * Builds the carrier's layout before createTable runs, so a bad abbreviation throws before the
 * folder is looked at.
 */
#include "common/tables/cpt_table.h"

#include "common/tables/create_table.h"
#include "common/tables/layouts.h"

namespace qm::common::tables {

std::filesystem::path CreateCPTTable(const std::filesystem::path& carrierFolder,
                                     std::string_view carrierAbbr) {
    return createTable(carrierFolder, CPT(carrierAbbr));
}

}  // namespace qm::common::tables
