/*
 * Looks up a row's columns by name. The layout holds the names, and a name's position there is
 * also its position in the values, the date flags and the unreadable lists, so these must keep the
 * same order.
 */
#include "altapoint/claim_records.h"

#include <algorithm>

#include <strings.h>

namespace qm::altapoint {

// The first match wins. Lengths are compared first because a string_view need not end in a zero
// byte.
int RecordLayout::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].size() == name.size() && strncasecmp(columns[i].data(), name.data(), name.size()) == 0)
            return static_cast<int>(i);
    return -1;
}

const db::Value* RecordRow::find(std::string_view column) const {
    if (!layout)
        return nullptr;
    const int i = layout->indexOf(column);
    if (i < 0)
        return nullptr;
    // A row shorter than its layout reads as null here, not as lacking the column. The static
    // value keeps the returned pointer valid.
    static const db::Value kNull;
    if (static_cast<std::size_t>(i) >= values.size())
        return &kNull;
    return &values[static_cast<std::size_t>(i)];
}

bool RecordRow::isDate(std::string_view column) const {
    if (!layout)
        return false;
    const int i = layout->indexOf(column);
    return i >= 0 && static_cast<std::size_t>(i) < layout->isDate.size() && layout->isDate[static_cast<std::size_t>(i)];
}

bool RecordRow::isUnreadable(std::string_view column) const {
    if (unreadable.empty() || !layout)
        return false;
    const int i = layout->indexOf(column);
    return i >= 0 && std::find(unreadable.begin(), unreadable.end(), i) != unreadable.end();
}

std::u32string RecordRow::unreadableCharactersOf(std::string_view column) const {
    const int i = layout ? layout->indexOf(column) : -1;
    for (const auto& [c, characters] : unreadableCharacters)
        if (c == i)
            return characters;
    return {};
}

std::string RecordRow::text(std::string_view column) const {
    const db::Value* v = find(column);
    if (!v)
        return {};
    if (const auto* s = std::get_if<std::string>(v))
        return *s;
    if (const auto* n = std::get_if<std::int64_t>(v))
        return std::to_string(*n);
    // Doubles and booleans give "" too, like null.
    return {};
}

}  // namespace qm::altapoint
