// The layout table TOVRELMX: one row per field of the 382-character Tovrel
// record (or per slot of the procedure-code block), used in stored order.
// Rows that break the layout's rules are refused before a run, naming the
// row, so a run never stops half-way over a faulty layout.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/database.h"

namespace qm::fixedfile {

inline constexpr int kTovrelRecordLength = 382;
inline constexpr int kCodeBlockStart = 42;
inline constexpr int kCodeBlockEnd = 63;

struct TovrelLayoutRow {
    int rowNumber = 0;   // 1 for the table's first row
    int field = 0;       // TOVREL_FLD
    std::string apTable;
    std::string apField;
    std::optional<std::string> coding;  // null CODING: no field-3 length check
    bool required = false;               // REQ "R" after trimming
    int pos = 0;                         // 1-382 (0 where the row places nothing)
    int size = 0;
    std::string name;

    // A slot of the code block: AP_FIELD trimmed and upper-cased is "CODE".
    bool isCodeSlot() const;
    // The row places a value: AP_TABLE and AP_FIELD both given.
    bool placesValue() const;
};

class TovrelLayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and checks the rows of a TOVRELMX query (SELECT * in stored order).
// Throws TovrelLayoutError, whose text names the row and its fault.
std::vector<TovrelLayoutRow> ReadTovrelLayout(const db::RowSet& table);

// The layout table of the data folder.
std::vector<TovrelLayoutRow> LoadTovrelLayout(db::Database& dataDb);

}  // namespace qm::fixedfile
