// AnsiPostFormats: the finishing of one X12 carrier file of a checking run.
// The validation engine calls it for each X12 row of CarriersToCheck once its
// walk over that carrier's work table has passed the last row (not for NSF
// rows, not for a carrier whose claims were all excluded, not after a stop).
//
// Before the call the engine sets, in the shared values:
//   CurrentCarrierAbbr, CurrentCarrierPath (the carrier folder),
//   BatchNumber (the carrier file's batch number, 1 to 9999),
//   CurrentClaimFile (the working copy of the claim file),
//   ElementSeparator, SubElementSeparator, SegmentTerminator (the
//   separators the work table holds its segments with), ClaimType and
//   DataFolder.
// The carrier's out-box row is the one keyed "BATCH" + column 9 of the
// CarriersToCheck row.
//
// The call runs the clean-up and totals (cleanup_totals.h) and then writes
// the finished file (finished_file_writer.h), under one error box titled
// with "in AnsiPostFormats": Abort leaves the call at once, the carrier gets
// no finished file, and the work table keeps the changes made so far.
#pragma once

#include <string>

#include "finishing/finishing_ports.h"
#include "finishing/work_table.h"

namespace qm::finishing {

struct FinishResult {
    bool finished = false;         // the out-box row reached "Ready to Send!"
    bool aborted = false;          // the user chose Abort in the error box
    double fileChargeTotal = 0;    // the sum of the CLM02 amounts of the file
    std::string finishedFile;      // full path of <AB><yymmdd>.Fnn
    std::string outputFile;        // the output-name file, when made
    std::string zipFile;           // the zip archive, when made
    std::string outboxPath;        // the file the out-box row lists
    bool carrierTableRebuilt = false;  // CARRIER was rebuilt: a cursor open on it must be reopened
};

// Finishes the carrier of CarriersToCheck row `carrierRow` (from 1). Errors
// go to the error box; only a failure of the line-layout step is thrown (the
// engine's own error box reports it). The work table's rows are taken from
// `read` when it holds them (see WorkRowsRead).
FinishResult AnsiPostFormats(FinishingPorts& ports, int carrierRow, WorkRowsRead* read = nullptr);

}  // namespace qm::finishing
