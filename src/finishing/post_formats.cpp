#include "finishing/post_formats.h"

#include <optional>

#include "batch/practice_run.h"
#include "common/error_guard.h"
#include "finishing/cleanup_totals.h"
#include "finishing/finished_file_writer.h"

namespace qm::finishing {

FinishResult AnsiPostFormats(FinishingPorts& ports, int carrierRow, WorkRowsRead* read) {
    FinishResult result;
    common::ErrorGuard guard(ports.prompter, "AnsiPostFormats");

    std::string key;
    guard.step(1, [&] { key = intake::outboxKey(ports.shared.CarriersToCheck.row(carrierRow).batch); });
    if (guard.aborted()) {
        result.aborted = true;
        return result;
    }
    // An AltaPoint run finishes a file only while it still holds the
    // practice: another workstation may have taken it since.
    if (ports.shared.IsAltaPoint) {
        std::string lost;
        guard.step(2, [&] { lost = batch::EnsurePracticeRunHeld(ports.shared); });
        if (!lost.empty())
            ports.prompter.messageBox(lost, "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Critical);
        if (guard.aborted() || !lost.empty()) {
            result.aborted = true;
            return result;
        }
    }
    OutboxItem item(ports, key);

    std::optional<WorkTable> table;  // read once, handed from the clean-up to the writing
    const CleanupResult cleaned = CleanUpCarrierFile(ports, guard, item, table, read);
    result.fileChargeTotal = cleaned.fileChargeTotal;
    if (guard.aborted()) {
        result.aborted = true;
        return result;
    }

    const WrittenFile written = WriteFinishedFile(ports, guard, item, cleaned.fileChargeTotal, table);
    result.aborted = guard.aborted();
    result.finished = written.ready;
    result.finishedFile = written.finishedFile;
    result.outputFile = written.outputFile;
    result.zipFile = written.zipFile;
    result.outboxPath = written.outboxPath;
    result.carrierTableRebuilt = written.carrierTableRebuilt;
    return result;
}

}  // namespace qm::finishing
