// What a practice login needs of the practice's claim keys (AltaPoint 7:
// the table quillmark_claims of the practice database) before a claim run
// begins: the table is there (made by the first login that may create it,
// with the rights of every login that may bill), and this login may read
// and write its rows. A login that lacks a right is refused with the right
// named, before anything is written.
#pragma once

#include <optional>
#include <string>

#include "common/shared_values.h"
#include "platform/apdb/connection.h"

namespace qm::altapoint {

// Makes the table when it is missing and this login may; gives every login
// that may bill (those with UPDATE on the practice's bills, and their
// table's owner) the rights on it when this login owns it. The refusal's
// text when this login cannot use it; nullopt when it can, and for a
// practice that keeps its claim keys elsewhere (AltaPoint 5). Throws when
// the practice cannot be read.
std::optional<std::string> PrepareClaimKeys(apdb::Connection& connection, const common::SharedValues& shared);

// The box when the claims other runs hold cannot be read as a claim is taken up.
std::string ClaimKeysUnreadableText(const std::string& why);

}  // namespace qm::altapoint
