// The download of the items of a captured CABBS mailbox listing. The CABBS
// dialogue captures the board's mailbox screen into "CABBSMAIL.txt" in the
// data folder; CabbsMailEvaluator reads it and fetches each listed item
// through the board's menus with the session's protocol. Each received file
// is filed by the terminal like any other report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "transmission/dialogues/session.h"

namespace qm::transmission::dialogues {

// One item of a listing: the line's first character and the number the
// board's menu takes for it ("a" 1, "b" 2, ... "z" 26).
struct CabbsMailItem {
    char letter;
    int number;
};

// What a listing holds: its items, in the order of their lines, and the
// lines that mark an item ("*") but do not begin with a small letter (a line
// of asterisks, "A..."), which are left out.
struct CabbsMailListing {
    std::vector<CabbsMailItem> items;
    std::vector<std::string> skipped;
};

// Reads a captured listing: lines end with CR LF, LF or CR; a line holding
// "*" whose first character is a small letter "a" to "z" is an item.
CabbsMailListing readCabbsMailListing(std::string_view text);

// The listing file in the data folder, any letter case.
constexpr const char* kCabbsMailFile = "CABBSMAIL.txt";

// Fetches every item of the listing file, if there is one. Preconditions:
// logged in, the board's "selection:" prompt just shown, the capture ended,
// the wait time-out, protocol and download folder set. A prompt that does not
// come in time shows the loss-of-connection warning (no step words), hangs up
// and returns false (after the user's Disconnect: "User disconnected", no
// box); true otherwise, also when there is no listing.
bool CabbsMailEvaluator(Session& s);

}  // namespace qm::transmission::dialogues
