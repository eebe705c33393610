// The bill selection of a Tovrel run: the bills of one practice not marked
// yet (LAST_RX empty) within the ranges chosen in the window. Every range
// value is bound; bills are read as numbers and bill dates as dates, and a
// text that does not read so is refused before the run, naming its row.
#pragma once

#include <array>
#include <stdexcept>
#include <string>

#include "platform/db/value.h"

namespace qm::fixedfile {

struct TovrelRanges {
    // txtRange 0-6 (From) and 7-13 (To): insurances, guarantors, patients,
    // providers, patient type 1, patient type 2, insurance type.
    std::array<std::string, 14> range;
    std::string billFrom, billTo;          // txtBilllingFrom, txtBilllingTo
    std::string billDateFrom, billDateTo;  // txtBillDateFrom, txtBillDateTo
};

class RangeTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BillSelection {
    std::string sql;   // the whole statement
    db::Params params; // one per '?', in order
};

// The statement over the practice's tables (prefix checked by the caller).
// Throws RangeTextError naming the row ("Bills", "Bill Dates") whose text is
// not a number or a date.
BillSelection BuildBillSelection(const std::string& prefix, const TovrelRanges& ranges);

}  // namespace qm::fixedfile
