// Small helpers on SQL text: quoting identifiers, and the one lexical step the
// layer applies before SQLite sees a statement.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::db {

// "name" with embedded double quotes doubled.
std::string quoteIdent(std::string_view name);

// SQLite's grammar reserves LEFT and RIGHT for joins, so the string functions
// Left(s, n) and Right(s, n) are written as quoted function names: a bare LEFT
// or RIGHT followed by '(' becomes "LEFT"( / "RIGHT"(. Text inside string
// literals, quoted identifiers and comments is left alone; nothing else
// changes.
std::string quoteKeywordFunctions(std::string_view sql);

// True when `tail` holds only blanks, ';' and comments (what may follow the
// one statement a call runs).
bool onlyTrailingNoise(std::string_view tail);

// For a SELECT that only picks columns of one table -
//   SELECT <columns> FROM <table> [[AS] <alias>] [WHERE ...] [ORDER BY ...] [LIMIT ...]
// where every result column is a plain reference (*, t.*, col or t.col, with
// an optional alias) and there is no DISTINCT, join, subquery in FROM,
// grouping, window, compound part, or ORDER BY term that could name a result
// column by its position - the same statement with the result columns
// replaced by `columns`; everything after them is kept as written. nullopt
// for any other statement.
std::optional<std::string> replaceResultColumns(std::string_view sql, std::string_view columns);

}  // namespace qm::db
