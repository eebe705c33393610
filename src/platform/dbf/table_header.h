// The fixed part of a .dbf file: the 32-byte table header, one 32-byte
// descriptor per field, the 0x0D terminator. Parsing checks every number
// against the others and the file's length; building writes what dBase III
// writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"

namespace qm::dbf::detail {

constexpr unsigned char kVersionPlain = 0x03;
constexpr unsigned char kVersionMemo = 0x83;
constexpr unsigned char kTerminator = 0x0D;
constexpr unsigned char kEndOfFile = 0x1A;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kCountOffset = 4;

struct TableLayout {
    unsigned char version = kVersionPlain;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
    std::vector<FieldDef> fields;
    std::vector<int> offsets;  // of each field inside the record image
    bool hasMemo = false;
};

// Reads and checks the header of an open file (NotDbf, Corrupt).
TableLayout readLayout(int fd, const std::filesystem::path& file);

// Checks a definition for create() (BadDefinition): names 1..10 letters,
// digits, underscore, unique ignoring case; widths per type. Returns the
// definitions as stored (names upper-case, fixed widths filled in).
std::vector<FieldDef> normalizeDefinitions(const std::vector<FieldDef>& fields,
                                           const std::filesystem::path& file);

// The bytes of header, descriptors and terminator for `fields` (already
// normalized), with a record count of `count` and today's date.
std::string buildHeader(const std::vector<FieldDef>& fields, std::uint32_t count);

// Bytes 1..7 of the header: date of last update (YY MM DD, year - 1900) and
// the record count.
void fillDateAndCount(unsigned char* bytes1to7, std::uint32_t count);

}  // namespace qm::dbf::detail
