/*
 * Runs the AltaPoint 7 generator inside a modal window: templates are checked first, then the
 * server is reached, and only then are claims processed. GeneratorWindow wraps this as a blocking
 * call that reports success as a bool.
 */
#include "altapoint/ap7/ui/frmAP7GenClaims.h"

#include "altapoint/ap7/claim_data.h"
#include "altapoint/ap7/selection.h"
#include "altapoint/template_table.h"
#include "common/error_guard.h"

namespace qm::altapoint::ap7 {

frmAP7GenClaims::frmAP7GenClaims(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                                 intake::OutboxView& outbox, OpenConnection open, QWidget* parent)
    : frmAPGenClaims(shared, settings, prompter, outbox, nullptr, true, parent), open_(std::move(open)) {
    setObjectName(QStringLiteral("frmAP7GenClaims"));
}

std::optional<GeneratorEnd> frmAP7GenClaims::generate() {
    // The templates are read from the data folder: that is where they must be.
    if (const auto missing = MissingTemplateFile(shared_.DataFolder, shared_.ClaimType)) {
        prompter_.messageBox(MissingTemplateMessage(*missing, shared_.DataFolder), kMissingSupportTitle,
                             dlg::Buttons::OKOnly, dlg::Icon::None);
        return std::nullopt;
    }
    // No server or a refused login: the error box before any carrier is touched.
    std::unique_ptr<apdb::Connection> connection;
    common::ErrorGuard guard(prompter_, "DizuVIDERuvid");
    // The second test catches an opener that returns null without throwing.
    if (!guard.step(5, [&] { connection = open_(serverSettings(shared_, shared_.PGLastDatabase)); }) || !connection)
        return GeneratorEnd::Stopped;

    // The factory captures the connection by reference, so it must stay open until runGenerator
    // returns; claim data objects borrow it and do not own it.
    const GeneratorEnd result = runGenerator(
        [&] { return std::make_unique<AP7ClaimData>(*connection, shared_.DataFolder); }, shared_.DataFolder,
        AltaPoint7Policy());
    connection->close();
    return result;
}

// exec() blocks until the window closes, so the result is final when read. Any end other than
// Completed gives false.
bool GeneratorWindow::run() {
    frmAP7GenClaims window(shared_, settings_, prompter_, outbox_, open_, parent_);
    window.exec();
    return window.result() == GeneratorEnd::Completed;
}

}  // namespace qm::altapoint::ap7
