// Table values as the engine reads them: whole numbers, yes/no, texts, with
// blank fields (Null) read the way the engine needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/db/value.h"

namespace qm::validation {

// A number field as a whole number (rounded); a text is read by its leading
// number; Null and anything else give 0.
std::int64_t wholeNumber(const db::Value& v);
// A yes/no field: true for True, a non-zero number or the texts "T", "Y",
// "1"; Null and everything else false.
bool truthOf(const db::Value& v);
// Any value as text (numbers in their plain form); Null gives "".
std::string textOf(const db::Value& v);
// nullopt for Null.
std::optional<std::string> optionalText(const db::Value& v);
std::optional<double> optionalNumber(const db::Value& v);

}  // namespace qm::validation
