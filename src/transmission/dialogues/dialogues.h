// The payer dialogues, one function each, run by the two dispatch
// procedures once the set-up of the session is done. Each runs its
// dialogue's set-up and steps on the session and returns the ending it took.
#pragma once

#include "transmission/dialogues/session.h"

namespace qm::transmission::dialogues {

// Dialogues of the second procedure (Scripting2).
Ending runPinnacle(Session& s);               // AB
Ending runArkansasMedicaid(Session& s);       // AD
Ending runAdministar(Session& s);             // AS
Ending runGhiReports(Session& s);             // G2
Ending runBlueCrossCalifornia(Session& s);    // B3
Ending runMedicare(Session& s);               // TB
Ending runMedicaid(Session& s);               // YD

// Dialogues of the first procedure (Scripting).
Ending runAnthem(Session& s);                 // AN, BC
Ending runBlueCrossLouisiana(Session& s);     // BL
Ending runCabbs(Session& s);                  // BS, NG, ME, MA, NH, VT
Ending runCbCuNyGh(Session& s);               // CB, CU, NY, GH
Ending runTrailblazers(Session& s);           // MT
Ending runCcah(Session& s);                   // CC
Ending runChampus(Session& s);                // CH
Ending runBcbsFlorida(Session& s);            // FM
Ending runGhi(Session& s);                    // G3
Ending runMediCal(Session& s);                // MD, MP
Ending runNoridian(Session& s);               // NO, ND, NA, AK, AZ, CO, HI, IA, NV, OR, SD, UT, WA, WY
Ending runSante(Session& s);                  // SE
Ending runEdiSystem(Session& s);              // OW
Ending runMedicareSystem(Session& s);         // PN, NJ, PA, BP
Ending runRiverbend(Session& s);              // TR
Ending runPalmetto(Session& s);               // CA, CN, TC, TM, TH, OH, WV, RR
Ending runWpsBbs(Session& s);                 // WP
Ending runAskBbs(Session& s);                 // UW
Ending runZuzBbs(Session& s);                 // UM

}  // namespace qm::transmission::dialogues
