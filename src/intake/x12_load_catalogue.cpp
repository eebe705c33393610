/*
 * Loads one of two segment tables into memory and recognises the segments of a file by comparing
 * their beginning with a prefix built from each row. Reading fixes the row order that both the
 * binary search in moveTo and the forward scan in match depend on. The two share one cursor, so a
 * successful match leaves the next one to continue from the row after it.
 */
#include "intake/x12_load_catalogue.h"

#include <algorithm>

namespace qm::intake {
namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
}

}  // namespace

SegmentCatalogue SegmentCatalogue::read(db::Database& db, std::string_view table, std::string_view elementSeparator) {
    // The table name is one of the two catalogue names, never outside input.
    const std::string name(table == kInstitutionalCatalogue ? kInstitutionalCatalogue : kProfessionalCatalogue);
    const bool byPage = name == kProfessionalCatalogue;

    struct Read {
        Row row;
        double page = 0;
    };
    std::vector<Read> read;
    db::Rows rows = db.query("SELECT * FROM " + name);
    const int pageColumn = rows.columnIndex("PAGE");
    while (rows.next()) {
        Read r;
        r.row.segIndex = static_cast<std::int32_t>(rows.integer("SEGINDEX"));
        r.row.segId = trimmed(rows.text("SEGID"));
        r.row.qualifier = trimmed(rows.text("QUALIFIER"));
        // A blank qualifier leaves the separator as the last character: with "*" the identifier N1
        // gives "N1*", which a segment beginning "N10*" does not match.
        r.row.prefix = r.row.segId + std::string(elementSeparator) + r.row.qualifier;
        // Without a PAGE column every page stays 0, so rows sharing a SEGINDEX compare equal.
        if (pageColumn >= 0) r.page = rows.real(pageColumn);
        read.push_back(std::move(r));
    }
    std::stable_sort(read.begin(), read.end(), [byPage](const Read& a, const Read& b) {
        if (a.row.segIndex != b.row.segIndex) return a.row.segIndex < b.row.segIndex;
        return byPage && a.page < b.page;
    });

    SegmentCatalogue catalogue;
    catalogue.rows_.reserve(read.size());
    for (auto& r : read) catalogue.rows_.push_back(std::move(r.row));
    return catalogue;
}

bool SegmentCatalogue::moveTo(std::int32_t segIndex) {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), segIndex,
                               [](const Row& row, std::int32_t n) { return row.segIndex < n; });
    if (it == rows_.end() || it->segIndex != segIndex) return false;
    cursor_ = static_cast<std::size_t>(it - rows_.begin());
    return true;
}

std::optional<std::int32_t> SegmentCatalogue::match(std::string_view segment) {
    for (; cursor_ < rows_.size(); ++cursor_) {
        const Row& row = rows_[cursor_];
        if (segment.starts_with(row.prefix)) {
            // Stepping past the hit lets a repeated segment match the next row with the same
            // prefix instead of this one again.
            ++cursor_;
            return row.segIndex;
        }
    }
    return std::nullopt;
}

}  // namespace qm::intake
