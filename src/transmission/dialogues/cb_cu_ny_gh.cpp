// Placeholder until the dialogue is written: completes at once.
#include "transmission/dialogues/dialogues.h"

namespace qm::transmission::dialogues {

Ending runCbCuNyGh(Session& s) { return s.allDone(); }

}  // namespace qm::transmission::dialogues
