// The bulletin board of the codes CB, CU, NY and GH: logs on at "Logon:" and
// "Password:", uploads the claim file from the main menu ("1"), receives the
// report files the board announces one after the other ("2") until it offers
// to log off, and leaves with "LO". CB first sends "+" and picks "1" at the
// board's "Selection:"; NY and GH walk a further menu after the login. Mode
// "S" only sends, "R" only receives, every other mode does both.
#include <algorithm>
#include <string>
#include <vector>

#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

// Jumps to `target` unless the session's script code is one of `codes`.
Step unlessCode(std::vector<std::string> codes, std::string target) {
    return code([codes = std::move(codes), target = std::move(target)](Session& s) {
        const std::string& own = s.terminal().ScriptCode;
        return std::find(codes.begin(), codes.end(), own) != codes.end() ? Flow::next() : Flow::jump(target);
    });
}

const Dialogue kCbCuNyGh{60, std::nullopt, nullptr, {
    status("Attempting to log onto the BBS"),
    unlessCode({"CB"}, "logon"),
    line("+"),
    wait("Selection:", "Log In"),
    line("1"),

    label("logon"),
    wait("Logon:", "Log In"),
    line(&Terminal::BBSLoginID),
    wait("Password:", "Log In"),
    line(&Terminal::BBSPassword),
    unlessCode({"CB", "CU"}, "further menu"),
    ifMode({"R"}, "receive"),
    jump("main menu"),

    label("further menu"),
    unlessCode({"NY", "GH"}, "main menu"),
    wait("Logoff", "Log In"),
    line("4"),
    wait("Main Menu", "Log In"),
    line("1"),
    wait("menu", "Log In"),
    line("1"),
    wait("Menu", "Log In"),
    line("X"),
    ifMode({"R"}, "receive"),

    label("main menu"),
    wait("Logoff", "Log In"),
    line("1"),
    wait("**", "transmit the file"),
    status("Transmitting Claim File"),
    upload("transmit the file"),
    uploadFlag(false),
    wait("continue", "finish transmitting the file"),
    send("\r\n"),

    label("receive"),
    wait("Logoff", "navigate to receive report files"),
    ifMode({"S"}, "leave"),
    status("Receiving Report Files"),
    line("2"),
    uploadFlag(false),
    status("Waiting for response..."),

    label("next file"),
    status("waiting for '**' or 'Logoff'..."),
    branch("file transfer|logoff", {"", "log off"}, orFail("receive report file(s)")),
    status("Got ** response..."),
    download(),
    jump("next file"),

    label("log off"),
    status("...Logging Off..."),
    label("leave"),
    send("LO"),
    done(),
}};

}  // namespace

Ending runCbCuNyGh(Session& s) { return runDialogue(s, kCbCuNyGh); }

}  // namespace qm::transmission::dialogues
