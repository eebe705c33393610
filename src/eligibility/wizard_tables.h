// What the wizard reads from the data folder: the place-of-service and
// type-of-service lists (POSCODES, TOSCODES) and the payer ID's route in
// RCVIDS.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eligibility/inquiry.h"

namespace qm::eligibility {

// One item per row of the code table, in stored order: CODE, " = ", Desc,
// as read; a null column contributes nothing. Errors of the table layer pass
// through.
std::vector<std::string> ServiceCodeItems(const std::string& dataFolder, std::string_view table);

// The first RCVIDS row whose DESTID is the payer ID as typed, letter case
// and blanks around it aside (no fall-back for an ID that is not listed);
// none when no row has it. The route carries the ID as the table holds it,
// which requests are addressed with. The ID is a bound value. Errors of the
// table layer pass through.
std::optional<PayerRoute> FindPayerRoute(const std::string& dataFolder, const std::string& payerId);

}  // namespace qm::eligibility
