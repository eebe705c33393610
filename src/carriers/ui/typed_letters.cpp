/*
 * Finds the first typed character that Windows-1252 cannot hold, by converting each one alone and
 * looking for the "?" that stands in for a lost character.
 */
#include "carriers/ui/typed_letters.h"

#include <QList>
#include <cstdio>

#include "platform/ui/cp1252.h"

namespace qm::carriers::ui {

std::optional<std::string> TypedLetterRefusal(const std::vector<std::pair<std::string, QString>>& values) {
    for (const auto& [field, text] : values) {
        // Whole code points, so a character above U+FFFF counts as one position instead of two
        // surrogates.
        const QList<uint> codes = text.toUcs4();
        for (qsizetype i = 0; i < codes.size(); ++i) {
            const uint code = codes[i];
            // A typed question mark also converts to "?", so it must pass before the test below.
            if (code == '?') continue;
            if (qm::ui::toCp1252(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1)) != "?") continue;
            char hex[16];
            std::snprintf(hex, sizeof hex, "%04X", code);
            return "The " + field + " holds a character that a claim file cannot carry: character " +
                   std::to_string(i + 1) + " (Unicode U+" + hex +
                   "). Please type the plain letter it is based on in its place (such as L for a barred L, E for "
                   "an E with a hook) and try again.";
        }
    }
    return std::nullopt;
}

}  // namespace qm::carriers::ui
