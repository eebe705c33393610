// Conversions between the values SQL and cursors see and the values stored in
// dBase fields. On the SQL side dates are 'YYYY-MM-DD' text and logical fields
// are 1/0; the dBase codec keeps dates as 'YYYYMMDD' and logicals as bool.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db_error.h"
#include "platform/db/value.h"
#include "platform/dbf/dbf.h"
#include "platform/ascii.h"

namespace qm::db {

// A number as text the way the old runtime printed it: integers plainly, other
// values with up to 15 significant digits and no exponent for ordinary sizes
// (40.0 -> "40", 125.5 -> "125.5").
std::string numberText(double v);
// Any value as text: Null -> "", numbers as above, bools as "1"/"0".
std::string valueText(const Value& v);

// 'YYYY-MM-DD', 'YYYY-MM-DD HH:MM:SS' (the date part) or 'YYYYMMDD' ->
// 'YYYYMMDD'; nullopt for anything else (or an impossible date).
std::optional<std::string> storedDate(std::string_view text);

// A value for field `f` in the codec's terms. Null and "" become Null (blank).
// Throws DbError BadValue for a value the field cannot hold (text that is not a
// number in an N field, text that is not a date in a D field).
dbf::Value toField(const dbf::FieldDef& f, const Value& v, std::string_view table);

// A stored value in SQL terms: dates as 'YYYY-MM-DD', logicals as 1/0 (or
// kept as bool when `logicalAsBool`).
Value fromField(const dbf::FieldDef& f, dbf::Value v, bool logicalAsBool = false);

// The codec's error as one of ours, keeping its number and message.
DbError fromDbfError(const dbf::DbfError& e, std::string_view table);

// Typed reads of a value, with Null as ""/0/0.0/false. Numbers read from text
// take its leading number (as Val does); logical text T/Y/1/TRUE is true.
std::string asText(const Value& v);
std::int64_t asInteger(const Value& v);
double asReal(const Value& v);
bool asBool(const Value& v);

// Same fields in the same order (names compared case-blind).
bool sameLayout(const std::vector<dbf::FieldDef>& a, const std::vector<dbf::FieldDef>& b);

// ASCII upper case (table and field names are compared this way).
std::string upperAscii(std::string_view s);
using ascii::equalsCaseBlind;

}  // namespace qm::db
