// Dialogues written as data: a dialogue is a list of steps (wait for a
// prompt, send a reply, show a status text, branch on which prompt came or
// on the session mode, transfer a file, end), run in order by runScript.
// A step that computes something is a `code` step.
//
//     const Dialogue kExample{30, std::nullopt, std::nullopt, {
//         status("Waiting for the board to answer"),
//         wait("logon id:", "log in"),          // a time-out names "log in"
//         line(&Terminal::BBSLoginID),
//         branch("cmd>|incorrect", {"", "refused"}),
//         ifMode({"R"}, "mail"),
//         upload("send your claims"),
//         label("mail"), download(),
//         done(),
//         label("refused"), box("Refused", "Your login was refused"), fail(),
//     }};
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "transmission/dialogues/session.h"

namespace qm::transmission::dialogues {

// A text a step sends or shows: a literal, a session variable of the
// terminal, or a computed one.
class Text {
public:
    Text(const char* literal) : literal_(literal) {}
    Text(std::string literal) : literal_(std::move(literal)) {}
    Text(std::string Terminal::*variable) : variable_(variable) {}
    Text(std::function<std::string(Session&)> compute) : compute_(std::move(compute)) {}
    std::string of(Session& s) const;

private:
    std::string literal_;
    std::string Terminal::*variable_ = nullptr;
    std::function<std::string(Session&)> compute_;
};

// Where a step leads.
struct Flow {
    enum class Kind { Next, Jump, End };
    Kind kind = Kind::Next;
    std::string label;
    Ending ending = Ending::AllDone;
    static Flow next() { return {}; }
    static Flow jump(std::string label) { return {Kind::Jump, std::move(label), Ending::AllDone}; }
    static Flow end(Ending ending) { return {Kind::End, {}, ending}; }
};

// What a wait does when no alternative it names came in time.
struct OnTimeout {
    enum class Kind { Fail, FailWith, Jump, Next };
    Kind kind = Kind::Fail;
    std::string value;  // the step words, or the label
};
OnTimeout orFail();                        // the lost-connection ending, step words as they are
OnTimeout orFail(std::string words);       // the same, naming `words`
OnTimeout orGo(std::string label);         // no failure: go on at `label`
OnTimeout orNext();                        // no failure: go on with the next step

struct Step {
    std::string label;                       // a label step runs nothing
    std::function<Flow(Session&)> run;
};
using Script = std::vector<Step>;

// A dialogue: its set-up values and its steps. Running past the last step
// takes the All Done ending.
struct Dialogue {
    int timeoutSeconds = 30;                                      // the "Timeout" default
    std::optional<int> protocol;                                  // set at the set-up when given
    std::function<std::string(Session&)> downloadFolder;          // else the carrier folder
    Script steps;
};

// Runs the set-up (the All Done ending when the line is offline) and the steps.
Ending runDialogue(Session& s, const Dialogue& dialogue);
// Runs steps from the first (or from `start`) to an ending.
Ending runScript(Session& s, const Script& script, const std::string& start = {});

// ---- the steps ----
Step label(std::string name);
Step status(Text text);
Step step(std::string words);                     // the words a later failure names
Step wait(std::string alternatives);              // time-out: the lost-connection ending
Step wait(std::string alternatives, std::string words);
Step wait(std::string alternatives, OnTimeout onTimeout);
// Waits and goes on at targets[position] ("" = the next step); a position
// without a target counts as a time-out.
Step branch(std::string alternatives, std::vector<std::string> targets, OnTimeout onTimeout = orFail());
// The same with a second wait on the alternatives of the wait just before
// (its match is reused when it had one).
Step branchAgain(std::string alternatives, std::vector<std::string> targets, OnTimeout onTimeout = orFail());
Step send(Text text);                             // unchanged
Step line(Text text);                             // with the line end
Step print(Text text);                            // on the screen only
Step printLines(std::vector<std::string> lines);  // one line each
Step pause(int seconds);
Step protocol(int number);
Step timeout(int seconds);                        // the wait time-out from here on
Step uploadFlag(bool up);
Step upload();                                    // a failed upload: lost connection, words as they are
Step upload(std::string words);                   // ... naming `words`
Step download(bool clearFlag = true);             // cut by Disconnect: the user-disconnected ending
// The protocol letter with the line end (nothing for a protocol without
// one); with `named`, then the status text "Selecting XModem" (YModem,
// ZModem, Kermit).
Step protocolLetter(bool named = true);
Step jump(std::string label);
Step ifMode(std::initializer_list<std::string> modes, std::string label);  // jump when SessionMode is one of them
Step box(std::string title, Text text, dlg::Icon icon = dlg::Icon::None);
Step done();                                      // the All Done ending
Step fail();                                      // the lost-connection ending
Step fail(std::string words);
Step disconnected();                              // the user-disconnected ending
Step code(std::function<Flow(Session&)> run);

}  // namespace qm::transmission::dialogues
