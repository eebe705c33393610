// The payer dialogues the terminal runs once a scripted dial has connected.
// The dialogue framework implements it; until then NoScripting returns at once.
#pragma once

#include <string>

namespace qm::transmission {

class Terminal;

class Scripting {
public:
    virtual ~Scripting() = default;
    // Runs the dialogue of `scriptCode` on the terminal's connected line.
    virtual void run(Terminal& terminal, const std::string& scriptCode) = 0;
};

class NoScripting : public Scripting {
public:
    void run(Terminal&, const std::string&) override {}
};

}  // namespace qm::transmission
