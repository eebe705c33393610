// The AltaPoint 7 code lists the selection's lookup buttons open: each
// kind's statement, and the statement of one load or search (sort column
// from a fixed map, the Find text bound).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/apdb/connection.h"

namespace qm::altapoint::ap7 {

// The dialog's caption and sort choices are those of the kind's AltaPoint 5
// list (altapoint::FindLookupKind).
struct LookupKind {
    const char* kind;       // "INS", "GUAR", ... (also the registry value of the stored sort choice)
    const char* statement;  // the list, code first, no ORDER BY
};

// nullptr for a kind no list has.
const LookupKind* lookupKind(std::string_view kind);

// The kind of lookup button i (0..13; the To buttons i + 7 share the From
// button's list).
const LookupKind& lookupKindOfButton(int index);

// The column a sort choice orders by ("" for an unknown caption).
std::string DetermineOrderField(std::string_view caption);

// The list ordered by `column`, from the first row whose column is not less
// than the upper-cased Find text when one is given.
apdb::Command lookupCommand(const LookupKind& kind, const std::string& column,
                            const std::optional<std::string>& find = std::nullopt);

}  // namespace qm::altapoint::ap7
