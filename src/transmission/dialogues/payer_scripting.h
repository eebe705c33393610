// The first dialogue procedure, which the terminal's scripted connect
// commands call with the session's script code: it picks the payer's
// dialogue from a fixed table (handing seven codes and "AR" to Scripting2)
// and runs it to one of its endings.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "transmission/dialogues/session.h"
#include "transmission/scripting.h"

namespace qm::transmission::dialogues {

// One row of the dispatch table.
struct DispatchRow {
    int number;                       // 1 to 26, in the order the rows are tried
    std::vector<std::string> codes;   // compared exactly (case matters)
    Ending (*run)(Session&);          // nullptr: Scripting2 runs the code and ends the session
};

// The dispatch table in its order.
const std::vector<DispatchRow>& dispatchTable();
// The first row holding `code`; nullptr when no row does.
const DispatchRow* dispatchRowOf(const std::string& code);

// The ending the session took; nullopt when the line was busy at entry.
// A code no row holds takes the All Done ending at once.
std::optional<Ending> runScripting(Terminal& terminal, const std::string& code);

// The Call menu command that starts a session in `mode` ("S", "R", "SR",
// "E"): the procedure its error box names.
std::string callCommandName(const std::string& mode);

// The terminal's dialogues. A failure that a dialogue lets through (one that
// stops skipping errors) ends the session in the error box of the Call
// command that started it; the line is left as the failure found it.
class PayerScripting : public Scripting {
public:
    using Dispatch = std::function<std::optional<Ending>(Terminal&, const std::string&)>;
    PayerScripting() = default;
    // Runs `dispatch` in place of the dispatch table.
    explicit PayerScripting(Dispatch dispatch) : dispatch_(std::move(dispatch)) {}
    void run(Terminal& terminal, const std::string& scriptCode) override;

private:
    Dispatch dispatch_ = runScripting;
};

}  // namespace qm::transmission::dialogues
