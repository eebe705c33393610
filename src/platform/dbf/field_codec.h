// Field values to and from their stored bytes (everything but memo text,
// which lives in the .dbt file; a memo field holds only its block number).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/dbf/dbf.h"

namespace qm::dbf::detail {

// True when the bytes are all spaces (or NULs, which some writers pad with).
bool isBlank(std::string_view bytes);

// Decodes a C, N, F, D or L field. Throws BadValue when an N/F field holds
// something that is not a number, or a D field something that is not a date
// YYYYMMDD ("00000000" reads as blank).
Value decodeField(const FieldDef& f, std::string_view bytes, const std::filesystem::path& file);

// The block number a memo field holds; nullopt when blank (or 0). Throws
// Corrupt when it is not a number.
std::optional<std::uint32_t> memoBlock(const FieldDef& f, std::string_view bytes,
                                       const std::filesystem::path& file);

// Writes a C, N, F, D or L value into `out` (f.length bytes). Throws
// ValueTooWide or BadValue and leaves `out` untouched then.
void encodeField(const FieldDef& f, const Value& v, char* out, const std::filesystem::path& file);

// The memo text a value stands for; nullopt for Null or "" (blank field).
// Throws BadValue for values that are not text or numbers, or text holding
// the memo end mark 0x1A.
std::optional<std::string> memoText(const FieldDef& f, const Value& v, const std::filesystem::path& file);

// Writes a memo block number into a 10-byte field (blank for nullopt).
void encodeMemoBlock(std::optional<std::uint32_t> block, char* out);

}  // namespace qm::dbf::detail
