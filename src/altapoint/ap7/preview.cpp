/*
 * Prepares the preview's connection settings, finds the name and abbreviation of a payer's
 * carrier, and starts the batch run once the generator reports success.
 */
#include "altapoint/ap7/preview.h"

#include "altapoint/ap7/selection.h"
#include "intake/routing.h"

namespace qm::altapoint::ap7 {

apdb::ConnectionSettings previewSettings(const common::SharedValues& shared) {
    apdb::ConnectionSettings s = serverSettings(shared, shared.PGLastDatabase);
    s.statementTimeoutSeconds = kPreviewTimeoutSeconds;
    return s;
}

// The lambda keeps references, so shared and prompter must outlive the returned object.
PayerCarriers PayerCarriers::fromRoutingTable(const common::SharedValues& shared, dlg::Prompter& prompter) {
    return PayerCarriers([&shared, &prompter](const std::string& payerId, std::string_view mode) {
        return intake::GetCarAbbrFromCode(shared, prompter, payerId, mode);
    });
}

// Both answers are kept under the exact payer ID, empty ones too, so a repeated ID costs no second
// lookup.
PreviewGrid::PayerCarrier PayerCarriers::operator()(const std::string& payerId) {
    if (const auto found = known_.find(payerId); found != known_.end())
        return found->second;
    PreviewGrid::PayerCarrier carrier{lookup_(payerId, intake::kModeName), lookup_(payerId, "")};
    return known_.emplace(payerId, std::move(carrier)).first->second;
}

bool GeneratorNotAvailable::run() {
    prompter_.messageBox(kGeneratorNotAvailable, "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Information);
    return false;
}

// An empty startBatchRun is allowed; the generator still runs.
void RunGeneratorThenBatch(GeneratorPort& generator, const std::function<void()>& startBatchRun) {
    if (generator.run() && startBatchRun)
        startBatchRun();
}

}  // namespace qm::altapoint::ap7
