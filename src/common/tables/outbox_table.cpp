/*
 * Makes the out-box table by handing the STATUS layout to createTable, as the other creators do.
 */
#include "common/tables/outbox_table.h"

#include "common/tables/create_table.h"
#include "common/tables/layouts.h"

namespace qm::common::tables {

std::filesystem::path OutBoxCreateStatusTable(const std::filesystem::path& folder) {
    return createTable(folder, STATUS());
}

}  // namespace qm::common::tables
