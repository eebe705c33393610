// The rotation of bulletin-board passwords that a board has expired or
// refused. A rotated password has eight characters: a six-character stem,
// "#" and a digit that counts upwards cyclically. The dialogues derive the
// next (or previous) password from the current one, and classify a stored
// password to decide how to recover from a refused login.
#pragma once

#include <string>
#include <string_view>

#include "common/registry_routines.h"
#include "transmission/dialogues/session.h"

namespace qm::transmission::dialogues {

// The next password of the rotation; `password` is replaced by it too.
// A text shorter than seven characters is first lengthened on the right with
// "9"s to eight. The stem is its first six characters, with the sixth made
// "A" when those six form a number. Character 8 a digit other than 9: that
// digit plus one follows "#"; otherwise "#0". Later characters are dropped.
std::string NextPassword(std::string& password);

// The previous password of the rotation; `password` is replaced by it too.
// Lengthened as above; the first six characters (no "A" rule), "#" and the
// last character minus one when it is a digit other than 0, else "#9".
std::string PreviousPassword(std::string& password);

// The kind of a stored password: 99 the board's default password (in any
// letter case), 3 nine characters holding a blank, 1 the rotated form ("#"
// as character 7 and a digit as character 8), 0 anything else.
int ClassifyPassword(std::string_view password, std::string_view defaultPassword);

// The board's default password: the Transmission setting
// "CABBSDefaultPassword", "PLUMV!47" when absent.
std::string defaultBoardPassword(const common::RegistryRoutines& settings);

// Stores a changed board password in the session carrier's BBSUSERPW (and
// empties BBSPW2 when `clearAlternate`), then reads the session row again.
// When the store fails or finds no row, the password is offered once in a
// masked field the user can reveal, so that it is never lost; false then.
bool storeBoardPassword(Session& s, const std::string& password, bool clearAlternate);

// Stores the password about to be given to the board in the session
// carrier's BBSUSERPW before it is sent, so that a password the board takes
// is never known to the board alone: after a cut before the board took it,
// the board still holds the one before it in the rotation, which a refused
// login tries. False (nothing shown) when it cannot be stored; the caller
// then stores it once the board took it, as storeBoardPassword does.
bool storePendingBoardPassword(Session& s, const std::string& password);

}  // namespace qm::transmission::dialogues
