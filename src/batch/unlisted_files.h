// Finished claim files that no out-box row names. A run stores each finished
// file's out-box row as soon as the file is made; when that write fails (the
// out-box list in use by another workstation, answered Abort) the run goes
// on, its claims are in the claim history, and the file would wait in its
// carrier's folder unsent, with nobody told. The start lists such a file.
#pragma once

#include <string>

namespace qm::batch {

// Adds an out-box row ("Ready to Send!") for each finished file (AA######.F##)
// of a carrier's folder that no STATUS row names and whose claims are in
// HISTORY, none of them with a sent date: its carrier, payer, batch, claim
// count and amount come from those history rows, as a run lists its files.
// Done under the data folder's claim run, so that a run still between a file
// and its row (on another workstation) is left to write it; when the run is
// taken, nothing is listed now and the next start looks again. Returns the
// text that tells the user which files were listed and why ("" when none).
std::string SettleUnlistedFinishedFiles(const std::string& dataFolder);

}  // namespace qm::batch
