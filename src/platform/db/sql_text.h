// Small helpers on SQL text: quoting identifiers, and the one lexical step the
// layer applies before SQLite sees a statement.
#pragma once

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

}  // namespace qm::db
