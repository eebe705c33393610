#include "finishing/post_formats.h"

#include <optional>

#include "batch/finished_claims.h"
#include "batch/practice_run.h"
#include "common/error_guard.h"
#include "finishing/cleanup_totals.h"
#include "finishing/finished_file_writer.h"
#include "finishing/work_table.h"
#include "platform/db/database.h"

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
        // A saved file's claims that another run sent since it was saved
        // leave the file before it is written.
        std::vector<std::string> sentElsewhere;
        guard.step(3, [&] {
            const common::CarrierCheckRow& row = ports.shared.CarriersToCheck.row(carrierRow);
            batch::RestoreSavedChartNumbers(ports.shared, row.carrierAbbr);
            sentElsewhere = batch::LeaveOutSavedClaimsSentElsewhere(ports.shared, row.carrierAbbr, row.folder);
        });
        if (!sentElsewhere.empty())
            ports.prompter.messageBox(batch::SavedClaimsSentElsewhereText(sentElsewhere), "Quillmark",
                                      dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        if (guard.aborted()) {
            result.aborted = true;
            return result;
        }
        // With none of its claims left the carrier has no file to finish.
        bool empty = false;
        if (!sentElsewhere.empty())
            guard.step(4, [&] {
                const common::CarrierCheckRow& row = ports.shared.CarriersToCheck.row(carrierRow);
                const db::RowSet open = db::Database(std::filesystem::path(row.folder))
                                            .queryAll("SELECT count(*) FROM " + WorkTableName(row.carrierAbbr) +
                                                      " WHERE CLAIM > 0 AND Coalesce(EXCLUDED, 0) = 0");
                const auto* n = std::get_if<std::int64_t>(&open.rows.at(0).at(0));
                empty = n && *n == 0;
            });
        if (empty) {
            ports.outbox.remove(key);
            if (ports.refreshOutbox)
                ports.refreshOutbox();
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
    // Ended after its file or some of its claims' stamps were written: the
    // claim run takes back what the finishing made of it.
    if (result.aborted)
        common::NoteCarrier(ports.shared.CarriersFinishingEnded, ports.shared.CarriersToCheck.row(carrierRow).carrierAbbr);
    result.finished = written.ready;
    result.finishedFile = written.finishedFile;
    result.outputFile = written.outputFile;
    result.zipFile = written.zipFile;
    result.outboxPath = written.outboxPath;
    result.carrierTableRebuilt = written.carrierTableRebuilt;
    return result;
}

}  // namespace qm::finishing
