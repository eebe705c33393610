/*
 * Maps a session's script code to the dialogue that serves it and runs that dialogue.
 * PayerScripting::run wraps the dispatch in an error guard; by default the dispatch is
 * runScripting, which enters the session first and looks up the code only then.
 */
#include "transmission/dialogues/payer_scripting.h"

#include "common/error_guard.h"
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/scripting2.h"

namespace qm::transmission::dialogues {

// Built on the first call and kept for the program's life, so pointers to its rows stay valid.
const std::vector<DispatchRow>& dispatchTable() {
    // MT stands in rows 15 and 16; row 15 takes it.
    static const std::vector<DispatchRow> kRows = {
        {1, {"AB", "AR"}, nullptr},
        {2, {"AD"}, nullptr},
        {3, {"AN", "BC"}, runAnthem},
        {4, {"AS"}, nullptr},
        {5, {"B3"}, nullptr},
        {6, {"BL"}, runBlueCrossLouisiana},
        {7, {"BS", "NG", "ME", "MA", "NH", "VT"}, runCabbs},
        {8, {"CB", "CU", "NY", "GH"}, runCbCuNyGh},
        {9, {"CC"}, runCcah},
        {10, {"CH"}, runChampus},
        {11, {"FM"}, runBcbsFlorida},
        {12, {"G3"}, runGhi},
        {13, {"G2"}, nullptr},
        {14, {"MD", "MP"}, runMediCal},
        {15, {"MT"}, runTrailblazers},
        {16, {"NO", "ND", "NA", "AK", "AZ", "CO", "HI", "IA", "MT", "NV", "OR", "SD", "UT", "WA", "WY"}, runNoridian},
        {17, {"OW"}, runEdiSystem},
        {18, {"PN", "NJ", "PA", "BP"}, runMedicareSystem},
        {19, {"SE"}, runSante},
        {20, {"TB"}, nullptr},
        {21, {"CA", "CN", "TC", "TM", "TH", "OH", "WV", "RR"}, runPalmetto},
        {22, {"TR"}, runRiverbend},
        {23, {"UM"}, runZuzBbs},
        {24, {"UW"}, runAskBbs},
        {25, {"WP"}, runWpsBbs},
        {26, {"YD"}, nullptr},
    };
    return kRows;
}

// The first match wins, so "MT" returns row 15 and its entry in row 16 is never reached.
const DispatchRow* dispatchRowOf(const std::string& code) {
    for (const DispatchRow& row : dispatchTable())
        for (const std::string& c : row.codes)
            if (code == c) return &row;
    return nullptr;
}

std::optional<Ending> runScripting(Terminal& terminal, const std::string& code) {
    Session s(terminal, Procedure::First);
    // A refused entry returns before the lookup, so no dialogue starts and there is no ending to
    // report.
    if (!s.enter("Scripting")) return std::nullopt;
    const DispatchRow* row = dispatchRowOf(code);
    // No row (an unknown code) and a row without a function are different cases: the first ends
    // here, the second goes to Scripting2.
    if (!row) return s.allDone();
    // Scripting2 ends its session itself; no second ending follows.
    if (!row->run) return Scripting2(terminal, code);
    return row->run(s);
}

// Any mode other than the three tested, an empty one included, gets the last name.
std::string callCommandName(const std::string& mode) {
    if (mode == "S") return "mnuConnectAutoSend_Click";
    if (mode == "R") return "mnuConnectReceive_Click";
    if (mode == "SR") return "mnuConnectSendReceive_Click";
    return "mnuGetERA_Click";
}

void PayerScripting::run(Terminal& terminal, const std::string& scriptCode) {
    // The command name is taken from SessionMode before the dispatch starts, so a later change of
    // mode does not alter it.
    common::ErrorGuard guard(terminal.prompter(), callCommandName(terminal.SessionMode));
    guard.step(10, [&] { dispatch_(terminal, scriptCode); });
    terminal.refreshWindow();
}

}  // namespace qm::transmission::dialogues
