// The old engine's Format(value, pattern) and Val(text), for the few
// patterns statements use.
//
// Number patterns are made of '0' (a digit always shown), '#' (a digit shown
// when significant), ',' (thousands grouping, anywhere before the point) and
// '.': "0", "0.00", "#,##0.00", "00000", "#,###". Values round half away
// from zero at the last decimal shown. Text that is not a number comes back
// unchanged.
//
// Date patterns are made of yyyy, yy, cc (century), mm (month; minutes right
// after hh), dd, hh (24-hour), nn, ss and the literals / : - . and blank:
// "yyyymmdd", "mm/dd/yyyy", "mm/dd/yy", "yymmdd", "hh:nn:ss", "ccyymmdd".
// They accept 'YYYY-MM-DD', 'YYYY-MM-DD HH:MM:SS', 'YYYYMMDD', 'MM/DD/YYYY'
// and 'HH:MM:SS'; other text comes back unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/value.h"

namespace qm::db {

// The formatted text; nullopt for a pattern outside the kinds above.
std::optional<std::string> jetFormat(const Value& v, std::string_view pattern);

// VB Val: blanks anywhere are ignored; reads an optional sign, digits, a
// fraction and an exponent (E or D), or &H / &O numbers; stops at the first
// other character; 0 when there is no number. Integral results are int64.
Value jetVal(std::string_view text);

}  // namespace qm::db
