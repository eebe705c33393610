/*
 * Runs the dialogue that a fixed table pairs with the payer code, on one Session that lives for
 * the whole run.
 */
#include "transmission/dialogues/scripting2.h"

#include "transmission/dialogues/dialogues.h"

namespace qm::transmission::dialogues {

std::optional<Ending> Scripting2(Terminal& terminal, const std::string& code) {
    Session s(terminal, Procedure::Second);
    if (!s.enter("Scripting2")) return std::nullopt;
    struct Row {
        const char* code;
        Ending (*run)(Session&);
    };
    static const Row kRows[] = {
        {"AB", runPinnacle},  {"AD", runArkansasMedicaid}, {"AS", runAdministar}, {"G2", runGhiReports},
        {"B3", runBlueCrossCalifornia}, {"TB", runMedicare}, {"YD", runMedicaid},
    };
    // The text must match exactly, case included, so "ab" finds no row and falls through to
    // allDone.
    for (const Row& row : kRows)
        if (code == row.code) return row.run(s);
    return s.allDone();
}

}  // namespace qm::transmission::dialogues
