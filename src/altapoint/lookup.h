// The code lookup lists of the claim selection: for each list kind its
// caption, its sort choices and the statement over the practice's tables,
// and the list and search statements the lookup dialog runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/apdb/connection.h"

namespace qm::altapoint {

struct LookupKind {
    std::string kind;     // "INS", "GUAR", "PAT", "PRV", "PTYPE1", "PTYPE2", "INSTYPE"
    std::string caption;  // "Address List", ...
    std::vector<std::string> sortChoices;
};

// The kind named exactly (letter case counts); nullopt for any other text.
std::optional<LookupKind> FindLookupKind(std::string_view kind);

// The column of a sort choice's caption; "" when the caption is none of them.
std::string DetermineOrderField(std::string_view caption);

// The statement a list kind looks up in a practice (prefix already checked),
// without an ORDER BY; nullopt for an unknown kind.
std::optional<std::string> LookupStatement(std::string_view kind, const std::string& prefix);

// The list: the statement ordered by the column.
apdb::Command LookupListCommand(const std::string& statement, const std::string& column);
// The search: the rows whose column is at or above the text (upper-cased,
// bound), ordered by the column. A statement without a condition gets one.
apdb::Command LookupSearchCommand(const std::string& statement, const std::string& column, const std::string& text);

// A statement as the lookup runs it on the AltaPoint 7 server: its names
// lower-cased, the way the server stores unquoted names, and the texts
// between apostrophes kept as written (the bound values are not touched).
apdb::Command LowerCaseNames(apdb::Command command);

}  // namespace qm::altapoint
