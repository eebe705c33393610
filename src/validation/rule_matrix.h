// The carrier's rule matrix (<abbr>MATRIX or <abbr>UBMTRX) held in memory,
// in the order SEGINDEX, ELEMENT, SUBELEMENT, with a current row the walk
// moves like a cursor. It is read whole when the carrier's check opens it:
// a rule table does not change while a carrier is checked, and the walk
// reads every row of it for every claim.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/db/recordset.h"
#include "validation/engine_context.h"

namespace qm::validation {

// The texts of the rule matrices read in one call of the engine, each kept
// once for as long as the store: the rows' texts are views into it.
class RuleTexts {
public:
    std::string_view keep(std::string text) { return *texts_.insert(std::move(text)).first; }
    std::optional<std::string_view> keep(std::optional<std::string> text) {
        if (!text) return std::nullopt;
        return keep(std::move(*text));
    }

private:
    std::unordered_set<std::string> texts_;
};

class RuleMatrix {
public:
    // Every row of the cursor, in its order; the current row is the first.
    // The rows' texts are kept in `texts`, which must outlive every row
    // handed out.
    RuleMatrix(db::Recordset& cursor, RuleTexts& texts);

    // Past the last row (always, for an empty matrix).
    bool atEnd() const { return position_ >= rows_.size(); }
    // To the next row (nothing at the end).
    void moveNext() {
        if (position_ < rows_.size()) ++position_;
    }
    // The current row's place (0 for the first; size() past the end).
    std::size_t position() const { return position_; }
    std::size_t size() const { return rows_.size(); }
    // The current row as the checks read it; an empty rule past the end.
    const MatrixRow& rule() const { return atEnd() ? empty_ : rows_[position_].rule; }

    // To the first row whose SEGINDEX is the number; false (and no move)
    // when there is none.
    bool findFirst(std::int64_t segIndex);
    // The `name` of the first row with this address; "" when there is none
    // or the matrix has no name column. The current row stays.
    std::string nameOf(std::int64_t segIndex, std::int64_t element, std::int64_t subElement) const;

    // A column of the current row by name: db::DbError ColumnMissing when the
    // matrix has no such column, NoCurrentRecord past the end.
    db::Value field(std::string_view column) const;

private:
    struct Row {
        std::vector<db::Value> values;  // every column, as the cursor read it
        MatrixRow rule;
        bool segKey = false, addressKey = false;
        std::int64_t seg = 0, el = 0, sub = 0;  // the address as bound numbers find it
    };

    std::string table_;
    std::vector<dbf::FieldDef> fields_;
    std::vector<Row> rows_;
    std::size_t position_ = 0;
    std::unordered_map<std::int64_t, std::size_t> firstOfSegment_;
    const MatrixRow empty_{};
};

}  // namespace qm::validation
