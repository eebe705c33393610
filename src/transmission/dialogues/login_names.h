// Boards that log a user in by first and last name: both are kept in the
// BBS login ID, separated by its first space.
#pragma once

#include <string>

#include "transmission/dialogues/session.h"

namespace qm::transmission::dialogues {

// True when the login ID, without its outer spaces, holds a space.
bool holdsTwoNames(const std::string& loginId);
// The login ID up to its first space, and what follows that space.
std::string firstName(Session& s);
std::string lastName(Session& s);
// The box that tells the user the login ID lacks the two names; the
// dialogue then ends early with the line up.
Ending refuseLoginWithoutTwoNames(Session& s);

}  // namespace qm::transmission::dialogues
