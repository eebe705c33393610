// The explanations the error dialogs list for a rule: rows of the support
// tables ANSIMSGS (general mode) and APMSGS (AltaPoint mode) in the data
// folder, written per carrier and rule key, with "--" rows that serve every
// carrier or every key.
//
// Of the rows that match a carrier and a key only the best one is used, in
// this precedence: the carrier's row for the key; the carrier's "--" row; the
// every-carrier row for the key; the every-carrier "--" row. Its memo is cut
// into list lines: a carriage return ends a line (an empty one too), line
// feeds are dropped, and a line is broken at the first blank after more than
// 55 non-blank characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::db {
class Database;
}

namespace qm::errordialogs {

// Which table and key column a lookup reads.
enum class MessageQuery {
    AltaPointX12,  // APMSGS by ANSI_IDX: an X12 key in AltaPoint mode
    X12,           // ANSIMSGS by ANSI_IDX: an X12 key
    Nsf,           // ANSIMSGS by REC_FLD: an NSF key, or an empty key
};

// The catch-all value of CAR_ABBR, ANSI_IDX and REC_FLD.
inline constexpr std::string_view kEveryKey = "--";

// The plain dialog's choice: a key holding "-" is an X12 key, read from
// APMSGS when the practice-system setting (PMS) begins with "ALTA" in any
// letter case, else from ANSIMSGS; any other key is an NSF key.
MessageQuery plainDialogQuery(std::string_view key, std::string_view pms);

// The conditional dialog's choice: never the AltaPoint table.
MessageQuery conditionalDialogQuery(std::string_view key);

// A row that met the lookup's condition, as stored.
struct MessageRow {
    std::string carrier;              // CAR_ABBR
    std::string key;                  // ANSI_IDX or REC_FLD
    std::optional<std::string> memo;  // MSGMEMO; nullopt when Null
};

// The index of the row that wins, by the precedence above; rows of equal
// rank keep their order. nullopt for no rows.
std::optional<std::size_t> bestMessageRow(const std::vector<MessageRow>& rows);

// The memo as list lines.
std::vector<std::string> breakIntoListLines(std::string_view memo);

// Looks the explanation up in the data folder: nullopt when no row matches
// (the caller then lists its own default lines); otherwise the best row's
// lines, none for an empty or Null memo. A missing table or column is the
// table layer's error (db::DbError).
std::optional<std::vector<std::string>> lookupExplanation(db::Database& dataDb, MessageQuery query,
                                                          std::string_view carrier, std::string_view key);

}  // namespace qm::errordialogs
