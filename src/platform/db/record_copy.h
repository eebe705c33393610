// Copying whole record images from one table into another of the same field
// layout, for SELECT ... INTO when the select only picks one table's columns
// in their order. Internal to the table layer.
//
// A copied record must hold exactly the bytes the row-by-row path writes
// (each field read as SQL sees it, then written back through the codec), so
// a record is copied as it is only when every field is already stored the
// way the codec writes its value; any other record goes through the values.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dbf/dbf.h"

namespace qm::db::detail {

// True when writing the values read from every field of `record` (a record
// image of `recordLength` bytes, deletion flag first) would give back the
// same field bytes. Memo fields never qualify.
bool storedAsWritten(const std::vector<dbf::FieldDef>& fields, const std::vector<int>& offsets,
                     std::size_t recordLength, const char* record);

// Reads records by number through a block buffer that grows while the
// numbers asked for run in stored order and shrinks when they jump about.
class RecordReader {
public:
    explicit RecordReader(const dbf::Table& table, std::size_t bufferBytes = 256 * 1024);
    // The image of record `recno` (Table::recordLength() bytes), valid until
    // the next call; nullptr when the table no longer holds that record.
    // Throws the codec's LayoutChanged when the file's record length changed.
    const char* get(std::uint32_t recno);

private:
    const dbf::Table& table_;
    std::size_t length_;
    std::size_t capacity_;  // records the buffer holds
    std::unique_ptr<char[]> buffer_;
    std::uint32_t first_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t span_ = 16;  // records the next read asks for
    std::uint32_t used_ = 0;   // records served from the current block
};

}  // namespace qm::db::detail
