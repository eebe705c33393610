/*
 * Works out the neighbours of a board password in a cyclic rotation, sorts a stored password into
 * a kind, and saves a changed one. The derivation and classification work on text alone. Both
 * store functions go through one database write, which also reloads the session's row; they differ
 * in whether the alternate password can be cleared and whether the user is shown the password
 * after a failed write.
 */
#include "transmission/dialogues/password_rotation.h"

#include <exception>

#include "common/routines.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/numbered_error.h"

namespace qm::transmission::dialogues {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A text shorter than seven characters gains "9"s up to eight.
std::string lengthened(std::string text) {
    if (text.size() < 7) text.resize(8, '9');
    return text;
}

}  // namespace

// "SECRET#4" gives "SECRET#5" and "SECRET#9" wraps to "SECRET#0"; "ABC" is first lengthened to
// "ABC99999" and gives "ABC999#0".
std::string NextPassword(std::string& password) {
    const std::string text = lengthened(password);
    std::string stem = text.substr(0, 6);
    if (common::IsNumeric(stem)) stem = stem.substr(0, 5) + "A";
    // The size test comes first because a seven-character text is not lengthened and has no eighth
    // character to read.
    if (text.size() >= 8 && isDigit(text[7]) && text[7] != '9')
        password = stem + "#" + static_cast<char>(text[7] + 1);
    else
        password = stem + "#0";
    return password;
}

// Steps a rotated password back, so "SECRET#0" gives "SECRET#9". The first rotation cannot be
// undone: "PLUMV!47" goes to "PLUMV!#8", which comes back as "PLUMV!#7".
std::string PreviousPassword(std::string& password) {
    const std::string text = lengthened(password);
    const char last = text.back();
    if (isDigit(last) && last != '0')
        password = text.substr(0, 6) + "#" + static_cast<char>(last - 1);
    else
        password = text.substr(0, 6) + "#9";
    return password;
}

// The order of the tests decides the kind: the default password wins even if it also has the
// rotated form.
int ClassifyPassword(std::string_view password, std::string_view defaultPassword) {
    if (common::UCase(password) == common::UCase(defaultPassword)) return 99;
    if (password.find(' ') != std::string_view::npos && password.size() == 9) return 3;
    // Keeps the reads of characters 7 and 8 below within the text.
    if (password.size() < 8) return 0;
    if (!isDigit(password[7])) return 0;
    return password[6] == '#' ? 1 : 0;
}

std::string defaultBoardPassword(const common::RegistryRoutines& settings) {
    return settings.getText("CABBSDefaultPassword", "PLUMV!47");
}

namespace {

// BBSUSERPW (and BBSPW2 emptied when `clearAlternate`) of the session's
// carrier set to `password`; false, with a trace line that never holds the
// value, when it cannot be.
bool writeBoardPassword(Session& s, const std::string& password, bool clearAlternate) {
    bool stored = false;
    try {
        db::Database data(s.terminal().dataFolder());
        const std::string abbr = s.shared().TermCarrierAbbr;
        const std::int64_t rows =
            clearAlternate ? data.exec("UPDATE CARRIER SET BBSUSERPW = ?, BBSPW2 = '' WHERE CAR_ABBR = ?",
                                       {password, abbr})
                           : data.exec("UPDATE CARRIER SET BBSUSERPW = ? WHERE CAR_ABBR = ?", {password, abbr});
        stored = rows > 0;
        if (!stored) s.trace("The new board password was not stored: no carrier row " + abbr);
    } catch (const NumberedError& e) {
        // The error's number only: its text could quote the value.
        s.trace("The new board password was not stored: error " + std::to_string(e.number()));
    } catch (const std::exception&) {
        s.trace("The new board password was not stored");
    }
    // Runs after a failed write too, so the session row is read again in either case.
    s.reloadSessionRow();
    return stored;
}

}  // namespace

bool storePendingBoardPassword(Session& s, const std::string& password) {
    return writeBoardPassword(s, password, false);
}

bool storeBoardPassword(Session& s, const std::string& password, bool clearAlternate) {
    const bool stored = writeBoardPassword(s, password, clearAlternate);
    // What the user types in the box is ignored; the result still reports the failed write.
    if (!stored)
        s.prompter().inputBox(
            "The bulletin board took a new password, but it could not be saved in the carrier setup. Keep it "
            "now and enter it in the carrier setup screen before the next call. It stays hidden until you "
            "choose to show it.",
            "New password not saved", password, true);
    return stored;
}

}  // namespace qm::transmission::dialogues
