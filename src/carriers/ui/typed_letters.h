// Letters typed into the carrier windows that the stored text cannot hold:
// the windows keep Windows-1252 text, and a character outside it (a barred
// L, an E with a hook, a decomposed accent) would be stored as "?".
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::carriers::ui {

// The message for the first value (field caption, typed text) holding a
// character Windows-1252 has no place for, naming the field, the character's
// position and its code; nullopt when every character has a place.
std::optional<std::string> TypedLetterRefusal(const std::vector<std::pair<std::string, QString>>& values);

}  // namespace qm::carriers::ui
