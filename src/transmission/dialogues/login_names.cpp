/*
 * Splits the BBS login ID into two names at its first space, reading it afresh on each call, and
 * tells the user when it lacks them.
 */
#include "transmission/dialogues/login_names.h"

namespace qm::transmission::dialogues {

bool holdsTwoNames(const std::string& id) {
    auto first = id.find_first_not_of(' ');
    // An empty or all-space ID stops here; substr would throw on npos.
    if (first == std::string::npos) return false;
    auto last = id.find_last_not_of(' ');
    // Trailing spaces don't count: "Ned " is cut to "Ned" and fails.
    return id.substr(first, last - first + 1).find(' ') != std::string::npos;
}

std::string firstName(Session& s) {
    const std::string& id = s.terminal().BBSLoginID;
    // Without a space, find gives npos and substr returns the whole ID.
    return id.substr(0, id.find(' '));
}

std::string lastName(Session& s) {
    const std::string& id = s.terminal().BBSLoginID;
    auto space = id.find(' ');
    // Without this test npos + 1 would wrap to 0 and return the whole ID as the last name.
    return space == std::string::npos ? std::string() : id.substr(space + 1);
}

Ending refuseLoginWithoutTwoNames(Session& s) {
    s.box("Instead of using the Submitter ID to log in, this carrier uses the first and last name of the "
          "submitter. The Quillmark pulls this information from the 'BBS Login ID' field by allowing you to "
          "type in both the first and last name of the submitter. For example, you would type 'Ned Quarrow' "
          "with the first and last name separated by a space. Since this has not been done, we are unable to "
          "continue. Please correct this information and try again.",
          "You have an incorrect BBS Login ID");
    return s.leaveLineUp();
}

}  // namespace qm::transmission::dialogues
