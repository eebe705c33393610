// The segment catalogue of the X12 load: the support table that lists the
// segments of the 837 layout in their order, one row per segment position
// (ANSI_SEG for professional claims, UB92_SEG for institutional ones, both
// numbered on one scale), and the forward-only cursor the load searches it
// with.
//
// Columns read: SEGINDEX (the position's number), SEGID (segment
// identifier), QUALIFIER (what the first element must begin with; blank for
// segments known by their identifier alone) and PAGE (orders rows that share
// a SEGINDEX, such as the repeats of one segment).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"

namespace qm::intake {

inline constexpr std::string_view kProfessionalCatalogue = "ANSI_SEG";
inline constexpr std::string_view kInstitutionalCatalogue = "UB92_SEG";

class SegmentCatalogue {
public:
    struct Row {
        std::int32_t segIndex = 0;
        std::string segId;
        std::string qualifier;
        std::string prefix;  // SEGID, the element separator, QUALIFIER
    };

    // Reads the table, ordered by SEGINDEX and (professional catalogue only)
    // PAGE; rows equal in those keep their stored order. The element separator
    // is the one of the file being loaded. The cursor stands on the first row.
    static SegmentCatalogue read(db::Database& db, std::string_view table, std::string_view elementSeparator);

    const std::vector<Row>& rows() const { return rows_; }

    // Moves the cursor to the first row numbered `segIndex`; false (and the
    // cursor stays) when there is none.
    bool moveTo(std::int32_t segIndex);
    void moveToFirst() { cursor_ = 0; }

    // From the cursor on, the first row whose prefix `segment` begins with:
    // its SEGINDEX, with the cursor moved past it. nullopt when none matches;
    // the cursor is then past the last row.
    std::optional<std::int32_t> match(std::string_view segment);

private:
    std::vector<Row> rows_;
    std::size_t cursor_ = 0;
};

}  // namespace qm::intake
