/*
 * Connects to the practice database before any window exists, so a failed connection shows the
 * error box and returns nullptr with no window made. The window then owns the connection until its
 * hand-over.
 */
#include "altapoint/ap7/ui/ap7_preview.h"

#include <memory>

#include "altapoint/ap7/batch_table.h"
#include "common/error_guard.h"

namespace qm::altapoint::ap7 {

frmAPPreviewClaims* openAP7Preview(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                                   const ConnectionOpener& open, std::shared_ptr<GeneratorPort> generator,
                                   std::function<void()> startBatchRun, QWidget* parent) {
    std::unique_ptr<apdb::Connection> connection;
    common::ErrorGuard guard(prompter, "tmrGo_Timer");
    guard.step(10, [&] { connection = open(previewSettings(shared)); });
    if (!connection)
        return nullptr;
    // The preview's connection is closed before the generator starts, because a GeneratorWindow
    // run opens its own. The captured shared_ptr keeps the generator alive after this function
    // returns.
    auto handOver = [generator, startBatchRun = std::move(startBatchRun)](std::unique_ptr<apdb::Connection> c) {
        if (c)
            c->close();
        RunGeneratorThenBatch(*generator, startBatchRun);
    };
    auto* window = new frmAPPreviewClaims(shared, store, prompter, std::move(connection), handOver, parent);
    // Held by shared_ptr because the hook outlives this call and std::function copies its target.
    auto carriers = std::make_shared<PayerCarriers>(PayerCarriers::fromRoutingTable(shared, prompter));
    window->setAltaPoint7({[carriers](const std::string& payerId) { return (*carriers)(payerId); },
                           [&shared](const PreviewGrid& grid) { WriteAP7BatchTable(shared.DataFolder, grid); }});
    window->show();
    return window;
}

}  // namespace qm::altapoint::ap7
