#include "platform/db/record_copy.h"

#include <algorithm>
#include <cstring>

namespace qm::db::detail {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// C: SQL sees the text without its trailing blanks and NULs, and writing it
// pads with spaces; so only a NUL among the trailing pad changes.
bool characterAsWritten(const char* p, int length) {
    int n = length;
    while (n > 0 && p[n - 1] == ' ') --n;
    return n == 0 || p[n - 1] != '\0';
}

// N/F: right-aligned, an optional '-', digits without leading zeros, and
// with decimals exactly that many after the point. At most 15 digits, so
// the value survives a double; no negative zero (written without its sign).
bool numberAsWritten(const char* p, int length, int decimals) {
    int i = 0;
    while (i < length && p[i] == ' ') ++i;
    if (i == length) return true;  // blank
    const bool negative = p[i] == '-';
    if (negative) ++i;
    const int wholeStart = i;
    while (i < length && isDigit(p[i])) ++i;
    const int whole = i - wholeStart;
    if (whole == 0 || (whole > 1 && p[wholeStart] == '0')) return false;
    bool nonZero = false;
    for (int k = wholeStart; k < i; ++k) nonZero = nonZero || p[k] != '0';
    int fraction = 0;
    if (decimals > 0) {
        if (i >= length || p[i] != '.') return false;
        ++i;
        const int fractionStart = i;
        while (i < length && isDigit(p[i])) ++i;
        fraction = i - fractionStart;
        if (fraction != decimals) return false;
        for (int k = fractionStart; k < i; ++k) nonZero = nonZero || p[k] != '0';
    }
    if (i != length) return false;
    if (whole + fraction > 15) return false;
    return !negative || nonZero;
}

// D: blank, or eight digits that make a real date.
bool dateAsWritten(const char* p, int length) {
    if (std::all_of(p, p + length, [](char c) { return c == ' '; })) return true;
    if (length != 8 || !std::all_of(p, p + 8, isDigit)) return false;
    auto num = [&](int at, int n) {
        int v = 0;
        for (int k = at; k < at + n; ++k) v = v * 10 + (p[k] - '0');
        return v;
    };
    return dbf::validDate(num(0, 4), num(4, 2), num(6, 2));
}

}  // namespace

bool storedAsWritten(const std::vector<dbf::FieldDef>& fields, const std::vector<int>& offsets,
                     std::size_t recordLength, const char* record) {
    // Without a NUL byte every C field is as written.
    const bool anyNul = std::memchr(record, '\0', recordLength) != nullptr;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const dbf::FieldDef& f = fields[i];
        const char* p = record + offsets[i];
        switch (f.type) {
            case dbf::FieldType::Character:
                if (anyNul && !characterAsWritten(p, f.length)) return false;
                break;
            case dbf::FieldType::Numeric:
            case dbf::FieldType::Float:
                if (!numberAsWritten(p, f.length, f.decimals)) return false;
                break;
            case dbf::FieldType::Date:
                if (!dateAsWritten(p, f.length)) return false;
                break;
            case dbf::FieldType::Logical:
                if (f.length != 1 || (p[0] != 'T' && p[0] != 'F' && p[0] != ' ')) return false;
                break;
            case dbf::FieldType::Memo:
                return false;
        }
    }
    return true;
}

RecordReader::RecordReader(const dbf::Table& table, std::size_t bufferBytes)
    : table_(table),
      length_(static_cast<std::size_t>(table.recordLength())),
      capacity_(std::max<std::size_t>(1, bufferBytes / length_)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_ * length_)) {
    span_ = static_cast<std::uint32_t>(std::min<std::size_t>(span_, capacity_));
}

const char* RecordReader::get(std::uint32_t recno) {
    if (recno >= first_ && recno - first_ < count_) {
        ++used_;
        return buffer_.get() + std::size_t(recno - first_) * length_;
    }
    if (count_ > 0) {
        // Most of the last block was used: read ahead further; else less.
        if (std::size_t(used_) * 2 >= count_)
            span_ = static_cast<std::uint32_t>(std::min<std::size_t>(std::size_t(span_) * 2, capacity_));
        else
            span_ = std::max<std::uint32_t>(1, span_ / 2);
    }
    first_ = recno;
    count_ = 0;
    count_ = static_cast<std::uint32_t>(table_.readRecords(recno, span_, buffer_.get(), capacity_ * length_));
    used_ = 1;
    if (count_ == 0) return nullptr;
    return buffer_.get();
}

}  // namespace qm::db::detail
