#include "transmission/dialogues/payer_scripting.h"

#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/scripting2.h"

namespace qm::transmission::dialogues {

namespace {

struct Row {
    std::initializer_list<const char*> codes;
    Ending (*run)(Session&);  // nullptr: the code is Scripting2's
};

// Compared exactly, in this order; MT stands in two rows and the first takes it.
const Row kRows[] = {
    {{"AB", "AR"}, nullptr},
    {{"AD"}, nullptr},
    {{"AN", "BC"}, runAnthem},
    {{"AS"}, nullptr},
    {{"B3"}, nullptr},
    {{"BL"}, runBlueCrossLouisiana},
    {{"BS", "NG", "ME", "MA", "NH", "VT"}, runCabbs},
    {{"CB", "CU", "NY", "GH"}, runCbCuNyGh},
    {{"CC"}, runCcah},
    {{"CH"}, runChampus},
    {{"FM"}, runBcbsFlorida},
    {{"G3"}, runGhi},
    {{"G2"}, nullptr},
    {{"MD", "MP"}, runMediCal},
    {{"MT"}, runTrailblazers},
    {{"NO", "ND", "NA", "AK", "AZ", "CO", "HI", "IA", "MT", "NV", "OR", "SD", "UT", "WA", "WY"}, runNoridian},
    {{"OW"}, runEdiSystem},
    {{"PN", "NJ", "PA", "BP"}, runMedicareSystem},
    {{"SE"}, runSante},
    {{"TB"}, nullptr},
    {{"CA", "CN", "TC", "TM", "TH", "OH", "WV", "RR"}, runPalmetto},
    {{"TR"}, runRiverbend},
    {{"UM"}, runZuzBbs},
    {{"UW"}, runAskBbs},
    {{"WP"}, runWpsBbs},
    {{"YD"}, nullptr},
};

}  // namespace

std::optional<Ending> runScripting(Terminal& terminal, const std::string& code) {
    Session s(terminal, Procedure::First);
    if (!s.enter("Scripting")) return std::nullopt;
    for (const Row& row : kRows)
        for (const char* c : row.codes)
            if (code == c) {
                // Scripting2 ends its session itself; no second ending follows.
                if (!row.run) return Scripting2(terminal, code);
                return row.run(s);
            }
    return s.allDone();
}

}  // namespace qm::transmission::dialogues
