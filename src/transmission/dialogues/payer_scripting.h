// The first dialogue procedure, which the terminal's scripted connect
// commands call with the session's script code: it picks the payer's
// dialogue from a fixed table (handing seven codes and "AR" to Scripting2)
// and runs it to one of its endings.
#pragma once

#include <optional>
#include <string>

#include "transmission/dialogues/session.h"
#include "transmission/scripting.h"

namespace qm::transmission::dialogues {

// The ending the session took; nullopt when the line was busy at entry.
std::optional<Ending> runScripting(Terminal& terminal, const std::string& code);

class PayerScripting : public Scripting {
public:
    void run(Terminal& terminal, const std::string& scriptCode) override { runScripting(terminal, scriptCode); }
};

}  // namespace qm::transmission::dialogues
