// Feeds bytes to the Tovrel readers of outside input: the rows of a layout
// table (as text cells, then read and checked), the range texts of the bill
// selection, and a column value with a coding. Checks what each promises:
// an accepted layout places text only inside the 382-character record and
// every code block ends; the selection binds one value per '?'; the
// replacing codings keep the value's length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixedfile/bill_selection.h"
#include "fixedfile/tovrel_layout.h"
#include "fixedfile/tovrel_value.h"

namespace {

using namespace qm;

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == at) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// A cell: empty is null; all digits (with a sign) a number; else text.
db::Value cell(const std::string& text) {
    if (text.empty()) return db::Value{};
    const std::size_t start = (text[0] == '-') ? 1 : 0;
    if (text.size() > start && text.size() < 12 &&
        text.find_first_not_of("0123456789", start) == std::string::npos)
        return static_cast<std::int64_t>(std::stoll(text));
    return text;
}

void layout(const std::string& text) {
    db::RowSet set;
    set.columns = {"TOVREL_FLD", "AP_TABLE", "AP_FIELD", "CODING", "REQ", "POS", "SIZE", "NAME"};
    for (const std::string& line : split(text, '\n')) {
        std::vector<std::string> cells = split(line, ',');
        cells.resize(set.columns.size());
        std::vector<db::Value> row;
        for (const auto& c : cells) row.push_back(cell(c));
        set.rows.push_back(std::move(row));
    }
    try {
        const auto rows = fixedfile::ReadTovrelLayout(set);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].field == fixedfile::kCodeBlockStart &&
                std::none_of(rows.begin() + static_cast<long>(r), rows.end(),
                             [](const auto& x) { return x.field == fixedfile::kCodeBlockEnd; }))
                std::abort();
            if (rows[r].pos != 0 && (rows[r].pos < 1 || rows[r].pos > fixedfile::kTovrelRecordLength ||
                                     rows[r].size < 0))
                std::abort();
        }
    } catch (const fixedfile::TovrelLayoutError&) {
    }
}

void selection(const std::string& text) {
    fixedfile::TovrelRanges ranges;
    const auto parts = split(text, '|');
    for (std::size_t i = 0; i < parts.size() && i < 18; ++i) {
        if (i < 14) ranges.range[i] = parts[i];
        else if (i == 14) ranges.billFrom = parts[i];
        else if (i == 15) ranges.billTo = parts[i];
        else if (i == 16) ranges.billDateFrom = parts[i];
        else ranges.billDateTo = parts[i];
    }
    try {
        const auto s = fixedfile::BuildBillSelection("T1", ranges);
        if (static_cast<std::size_t>(std::count(s.sql.begin(), s.sql.end(), '?')) != s.params.size()) std::abort();
        if (s.sql.find('\'') != std::string::npos) std::abort();  // no value pasted into the text
    } catch (const fixedfile::RangeTextError&) {
    }
}

void value(const std::string& text) {
    const auto cut = text.find('|');
    const std::string coding = cut == std::string::npos ? "" : text.substr(0, cut);
    const std::string raw = cut == std::string::npos ? text : text.substr(cut + 1);
    auto columns = std::make_shared<fixedfile::PracticeColumns>();
    columns->names = {"V", "D"};
    columns->isDate = {false, true};
    fixedfile::PracticeRow row{columns, {raw, raw}};
    fixedfile::TovrelCurrentRows rows;
    rows.patient = &row;
    for (const char* column : {"V", "D"}) {
        const std::string plain = fixedfile::GetTovrelValue(rows, "PATIENT", column, "");
        for (const char* keeps : {"%A", "%C", "%F"})
            if (fixedfile::GetTovrelValue(rows, "PATIENT", column, keeps).size() != plain.size()) std::abort();
        (void)fixedfile::GetTovrelValue(rows, "patient", column, coding);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: layout(input); break;
        case 1: selection(input); break;
        default: value(input); break;
    }
    return 0;
}
