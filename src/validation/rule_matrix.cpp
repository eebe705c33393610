/*
 * Copies a rule cursor into memory row by row and answers the walk's questions from that copy. The
 * constructor keeps each row twice, as raw column values and as the converted MatrixRow, and notes
 * where each segment begins. findFirst uses that index to move the current row, while nameOf and
 * field only read. The cursor is not needed after construction, but the text store is, because the
 * converted rows hold views into it.
 */
#include "validation/rule_matrix.h"

#include "platform/db/field_values.h"
#include "validation/lookup_keys.h"
#include "validation/value_text.h"

namespace qm::validation {
namespace {

// Tells wholeNumberKey whether an address column holds text rather than numbers.
bool isTextField(const dbf::FieldDef& f) {
    return f.type == dbf::FieldType::Character || f.type == dbf::FieldType::Memo ||
           f.type == dbf::FieldType::Date;
}

}  // namespace

// A missing address column does not fail the load: its index is negative, and the rows are kept
// without a key.
RuleMatrix::RuleMatrix(db::Recordset& cursor, RuleTexts& texts) : fields_(cursor.fields()) {
    const int seg = cursor.fieldIndex("SEGINDEX"), el = cursor.fieldIndex("ELEMENT"),
              sub = cursor.fieldIndex("SUBELEMENT");
    auto textColumn = [&](int i) { return i >= 0 && isTextField(fields_[static_cast<std::size_t>(i)]); };
    if (cursor.recordCount() > 0) cursor.moveFirst();
    for (; !cursor.eof(); cursor.moveNext()) {
        Row row;
        row.values.reserve(fields_.size());
        for (std::size_t i = 0; i < fields_.size(); ++i) row.values.push_back(cursor.get(static_cast<int>(i)));
        // Reads from row.values, so it works only after the loop above has filled them. A column
        // the table lacks yields an empty value.
        auto field = [&](const char* name) -> db::Value {
            const int i = cursor.fieldIndex(name);
            return i >= 0 ? row.values[static_cast<std::size_t>(i)] : db::Value{};
        };
        const db::Value s = field("SEGINDEX"), e = field("ELEMENT"), u = field("SUBELEMENT");
        MatrixRow& r = row.rule;
        r.addressNull = dbf::isNull(s) || dbf::isNull(e) || dbf::isNull(u);
        r.SEGINDEX = static_cast<long>(wholeNumber(s));
        r.ELEMENT = static_cast<long>(wholeNumber(e));
        r.SUBELEMENT = static_cast<long>(wholeNumber(u));
        r.ELEMENT_ID = textOf(field("ELEMENT_ID"));
        r.name = texts.keep(textOf(field("name")));
        r.Loop = texts.keep(textOf(field("Loop")));
        r.Min = optionalNumber(field("Min"));
        r.Size = optionalNumber(field("Size"));
        r.REQ = texts.keep(optionalText(field("REQ")));
        r.Type = texts.keep(optionalText(field("Type")));
        r.Format = texts.keep(optionalText(field("Format")));
        // A row whose SEGINDEX gives no key stays in the matrix and is reached by moveNext, but
        // findFirst and nameOf pass it by. The full address needs all three keys.
        row.segKey = seg >= 0 && wholeNumberKey(s, textColumn(seg), row.seg);
        row.addressKey = row.segKey && el >= 0 && sub >= 0 && wholeNumberKey(e, textColumn(el), row.el) &&
                         wholeNumberKey(u, textColumn(sub), row.sub);
        // emplace leaves an existing entry alone, so the first row of a segment wins: rows 100,
        // 100, 200 give 100 at 0 and 200 at 2. It must come before push_back, while size() is
        // still this row's index.
        if (row.segKey) firstOfSegment_.emplace(row.seg, rows_.size());
        rows_.push_back(std::move(row));
    }
    position_ = 0;
}

bool RuleMatrix::findFirst(std::int64_t segIndex) {
    auto it = firstOfSegment_.find(segIndex);
    if (it == firstOfSegment_.end()) return false;
    position_ = it->second;
    return true;
}

// Searches the rows in order rather than through the index, and compares only rows with a complete
// address.
std::string RuleMatrix::nameOf(std::int64_t segIndex, std::int64_t element, std::int64_t subElement) const {
    int nameColumn = -1;
    for (std::size_t i = 0; i < fields_.size() && nameColumn < 0; ++i)
        if (db::equalsCaseBlind(fields_[i].name, "name")) nameColumn = static_cast<int>(i);
    for (const Row& row : rows_) {
        if (!row.addressKey || row.seg != segIndex || row.el != element || row.sub != subElement) continue;
        return nameColumn >= 0 ? db::asText(row.values[static_cast<std::size_t>(nameColumn)]) : std::string();
    }
    return {};
}

db::Value RuleMatrix::field(std::string_view column) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (!db::equalsCaseBlind(fields_[i].name, column)) continue;
        // Checked after the column is found, so an unknown column is reported as missing even when
        // the matrix is past its end.
        if (atEnd()) throw db::DbError(db::ErrorKind::NoCurrentRecord, "No current record.");
        return rows_[position_].values[i];
    }
    throw db::DbError(db::ErrorKind::ColumnMissing, "Item not found in this collection: " + std::string(column));
}

}  // namespace qm::validation
