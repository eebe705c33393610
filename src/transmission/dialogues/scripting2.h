// The second dialogue procedure: the dialogues of the codes AB, AD, AS, G2,
// B3, TB and YD; any other code ("AR") takes the All Done ending at once.
#pragma once

#include <optional>
#include <string>

#include "transmission/dialogues/session.h"

namespace qm::transmission::dialogues {

// The ending the dialogue took; nullopt when the line was busy at entry
// (nothing was done).
std::optional<Ending> Scripting2(Terminal& terminal, const std::string& code);

}  // namespace qm::transmission::dialogues
