/*
 * Interprets dialogues written as lists of steps. The builder functions only package their
 * arguments into closures; nothing is sent or waited for until runScript calls a step with the
 * session. Each step answers with a Flow, which moves the position on by one, sends it to a label
 * or ends the run with an ending. runDialogue prepares the session first and then hands the steps
 * to runScript.
 */
#include "transmission/dialogues/script.h"

#include <exception>
#include <map>
#include <stdexcept>

namespace qm::transmission::dialogues {

// Resolved each time the step runs, so a terminal variable gives its value at that moment, not the
// one it had when the dialogue table was built.
std::string Text::of(Session& s) const {
    if (variable_) return s.terminal().*variable_;
    if (compute_) return compute_(s);
    return literal_;
}

OnTimeout orFail() { return {OnTimeout::Kind::Fail, {}}; }
OnTimeout orFail(std::string words) { return {OnTimeout::Kind::FailWith, std::move(words)}; }
OnTimeout orGo(std::string label) { return {OnTimeout::Kind::Jump, std::move(label)}; }
OnTimeout orNext() { return {OnTimeout::Kind::Next, {}}; }

namespace {

// Turns a failed wait into a Flow. FailWith records its words and then falls through, because the
// step words must be set before lostConnection is called.
Flow timedOut(Session& s, const OnTimeout& rule) {
    switch (rule.kind) {
    case OnTimeout::Kind::FailWith: s.step(rule.value); [[fallthrough]];
    case OnTimeout::Kind::Fail: return Flow::end(s.lostConnection());
    case OnTimeout::Kind::Jump: return Flow::jump(rule.value);
    case OnTimeout::Kind::Next: return Flow::next();
    }
    return Flow::next();
}

Step make(std::function<Flow(Session&)> run) { return Step{{}, std::move(run)}; }

// With targets {"", "end"}, result 0 goes on with the next step, 1 jumps to "end", and -1 or 2
// follows the time-out rule.
Flow branchOn(Session& s, int result, const std::vector<std::string>& targets, const OnTimeout& onTimeout) {
    if (result < 0 || result >= static_cast<int>(targets.size())) return timedOut(s, onTimeout);
    const std::string& target = targets[static_cast<std::size_t>(result)];
    return target.empty() ? Flow::next() : Flow::jump(target);
}

}  // namespace

Ending runScript(Session& s, const Script& script, const std::string& start) {
    // Labels are indexed before the first step runs, so jumps can go forwards or backwards. If a
    // name occurs twice, the later position wins.
    std::map<std::string, std::size_t> labels;
    for (std::size_t i = 0; i < script.size(); ++i)
        if (!script[i].label.empty()) labels[script[i].label] = i;
    auto at = [&](const std::string& name) {
        auto it = labels.find(name);
        // A missing label shows up only when a jump to it is taken, not when the script is loaded.
        if (it == labels.end()) throw std::logic_error("dialogue step label not found: " + name);
        return it->second;
    };
    std::size_t pc = start.empty() ? 0 : at(start);
    while (pc < script.size()) {
        const Step& st = script[pc];
        // Label steps have no function to call; the position just moves past them.
        if (!st.run) {
            ++pc;
            continue;
        }
        Flow flow;
        try {
            flow = st.run(s);
        } catch (const std::logic_error&) {
            // Logic errors pass through even when skipErrors is set, so this handler must stand
            // before the std::exception one, which would otherwise catch them.
            throw;
        } catch (const std::exception& e) {
            // The flag is read at the moment of failure, so a step can change how later failures
            // are treated. A skipped step counts as done: even a failed branch goes on with the
            // following step rather than a target.
            if (!s.skipErrors) throw;
            s.trace(std::string("Dialogue step skipped: ") + e.what());
            flow = Flow::next();
        }
        switch (flow.kind) {
        case Flow::Kind::Next: ++pc; break;
        // The lookup happens outside the try block, so an unknown label leaves runScript as an
        // exception whatever skipErrors says.
        case Flow::Kind::Jump: pc = at(flow.label); break;
        case Flow::Kind::End: return flow.ending;
        }
    }
    return s.allDone();
}

// The folder is computed before prepare because it is one of its arguments; without a
// downloadFolder function an empty optional is passed. When prepare returns false, no step runs.
Ending runDialogue(Session& s, const Dialogue& dialogue) {
    std::optional<std::string> folder;
    if (dialogue.downloadFolder) folder = dialogue.downloadFolder(s);
    if (!s.prepare(dialogue.timeoutSeconds, folder, dialogue.protocol)) return s.allDone();
    return runScript(s, dialogue.steps);
}

Step label(std::string name) { return Step{std::move(name), nullptr}; }

Step status(Text text) {
    return make([text = std::move(text)](Session& s) {
        s.status(text.of(s));
        return Flow::next();
    });
}

Step step(std::string words) {
    return make([words = std::move(words)](Session& s) {
        s.step(words);
        return Flow::next();
    });
}

Step wait(std::string alternatives) { return wait(std::move(alternatives), orFail()); }
Step wait(std::string alternatives, std::string words) {
    return wait(std::move(alternatives), orFail(std::move(words)));
}
Step wait(std::string alternatives, OnTimeout onTimeout) {
    // Whichever alternative comes, the dialogue goes on with the next step.
    return make([alternatives = std::move(alternatives), onTimeout = std::move(onTimeout)](Session& s) {
        // Zero is a valid match, the first alternative, so the test is for not negative.
        return s.wait(alternatives) >= 0 ? Flow::next() : timedOut(s, onTimeout);
    });
}

Step branch(std::string alternatives, std::vector<std::string> targets, OnTimeout onTimeout) {
    // Captures by copy, since the step outlives the arguments it was built from.
    return make([=](Session& s) { return branchOn(s, s.wait(alternatives), targets, onTimeout); });
}

Step branchAgain(std::string alternatives, std::vector<std::string> targets, OnTimeout onTimeout) {
    return make([=](Session& s) { return branchOn(s, s.waitAgain(alternatives), targets, onTimeout); });
}

Step send(Text text) {
    return make([text = std::move(text)](Session& s) {
        s.send(text.of(s));
        return Flow::next();
    });
}

Step line(Text text) {
    return make([text = std::move(text)](Session& s) {
        s.sendLine(text.of(s));
        return Flow::next();
    });
}

Step print(Text text) {
    return make([text = std::move(text)](Session& s) {
        s.print(text.of(s));
        return Flow::next();
    });
}

Step printLines(std::vector<std::string> lines) {
    return make([lines = std::move(lines)](Session& s) {
        for (const auto& l : lines) s.print(l);
        return Flow::next();
    });
}

Step pause(int seconds) {
    return make([seconds](Session& s) {
        s.pause(seconds);
        return Flow::next();
    });
}

Step protocol(int number) {
    return make([number](Session& s) {
        s.protocol(number);
        return Flow::next();
    });
}

Step timeout(int seconds) {
    return make([seconds](Session& s) {
        // The session counts in milliseconds, so 30 is stored as 30000. The value holds until
        // something sets it again.
        s.timeoutMs = seconds * 1000;
        return Flow::next();
    });
}

Step uploadFlag(bool up) {
    return make([up](Session& s) {
        s.uploadFlag(up);
        return Flow::next();
    });
}

Step upload() {
    return make([](Session& s) { return s.upload() ? Flow::next() : Flow::end(s.lostConnection()); });
}

Step upload(std::string words) {
    return make([words = std::move(words)](Session& s) {
        // The words are recorded only after a failure; a successful upload leaves the earlier step
        // words in place.
        if (s.upload()) return Flow::next();
        s.step(words);
        return Flow::end(s.lostConnection());
    });
}

Step download(bool clearFlag) {
    return make([clearFlag](Session& s) {
        return s.download(clearFlag) ? Flow::next() : Flow::end(s.lostConnection());
    });
}

Step protocolLetter(bool named) {
    return make([named](Session& s) {
        const std::string letter = s.protocolLetter();
        // An empty letter sends nothing at all, not even a line end, and shows no status.
        if (letter.empty()) return Flow::next();
        s.sendLine(letter);
        if (!named) return Flow::next();
        if (letter == "x") s.status("Selecting XModem");
        if (letter == "y") s.status("Selecting YModem");
        if (letter == "z") s.status("Selecting ZModem");
        if (letter == "k") s.status("Selecting Kermit");
        return Flow::next();
    });
}

Step jump(std::string label) {
    return make([label = std::move(label)](Session&) { return Flow::jump(label); });
}

// Modes are compared whole: {"S"} does not match "SR", so a send-and-receive session carries on
// with the next step.
Step ifMode(std::initializer_list<std::string> modes, std::string label) {
    return make([modes = std::vector<std::string>(modes), label = std::move(label)](Session& s) {
        for (const auto& m : modes)
            if (s.mode() == m) return Flow::jump(label);
        return Flow::next();
    });
}

Step box(std::string title, Text text, dlg::Icon icon) {
    return make([title = std::move(title), text = std::move(text), icon](Session& s) {
        s.box(text.of(s), title, dlg::Buttons::OKOnly, icon);
        return Flow::next();
    });
}

Step done() {
    // allDone is called when the step is reached, not when the table is built; the same holds for
    // the other ending steps.
    return make([](Session& s) { return Flow::end(s.allDone()); });
}

Step fail() {
    return make([](Session& s) { return Flow::end(s.lostConnection()); });
}

Step fail(std::string words) {
    return make([words = std::move(words)](Session& s) {
        s.step(words);
        return Flow::end(s.lostConnection());
    });
}

Step disconnected() {
    return make([](Session& s) { return Flow::end(s.userDisconnected()); });
}

// The function's own Flow is obeyed, so a code step can jump or end the dialogue as well as go on.
Step code(std::function<Flow(Session&)> run) { return make(std::move(run)); }

}  // namespace qm::transmission::dialogues
