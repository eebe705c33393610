// What the AltaPoint 7 preview adds to the shared preview: the carrier of
// each payer ID from the routing table (looked up once per ID), its own
// connection to the chosen practice, and the hand-over to the generator.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "altapoint/preview_grid.h"
#include "common/shared_values.h"
#include "platform/apdb/connection.h"
#include "platform/dialogs/prompter.h"

namespace qm::altapoint::ap7 {

// How long the preview's statement may run.
inline constexpr int kPreviewTimeoutSeconds = 120;

// PGLastDatabase on the shared server settings, with the preview's
// statement time-out.
apdb::ConnectionSettings previewSettings(const common::SharedValues& shared);

class PayerCarriers {
public:
    // lookup(payerId, mode): the routing table's answer, mode "NAME" for the
    // payer's name, "" for the carrier abbreviation.
    using Lookup = std::function<std::string(const std::string& payerId, std::string_view mode)>;
    explicit PayerCarriers(Lookup lookup) : lookup_(std::move(lookup)) {}

    // The routing table RCVIDS of the data folder.
    static PayerCarriers fromRoutingTable(const common::SharedValues& shared, dlg::Prompter& prompter);

    PreviewGrid::PayerCarrier operator()(const std::string& payerId);

private:
    Lookup lookup_;
    std::map<std::string, PreviewGrid::PayerCarrier> known_;
};

// The AltaPoint 7 claim generator, run modally over ECLAIMS.
class GeneratorPort {
public:
    virtual ~GeneratorPort() = default;
    // True when the run went through every carrier; false when it stopped
    // part-way or did not run.
    virtual bool run() = 0;
};

inline constexpr const char* kGeneratorNotAvailable =
    "The AltaPoint 7 claim generator is not part of this version of Quillmark. The selected claims were written to "
    "ECLAIMS.dbf in the data folder.";

// Stands in until the generator is part of the program: says so, runs
// nothing.
class GeneratorNotAvailable : public GeneratorPort {
public:
    explicit GeneratorNotAvailable(dlg::Prompter& prompter) : prompter_(prompter) {}
    bool run() override;

private:
    dlg::Prompter& prompter_;
};

// After ECLAIMS is written: the generator, then the batch run, which only
// follows a generator run that went through.
void RunGeneratorThenBatch(GeneratorPort& generator, const std::function<void()>& startBatchRun);

}  // namespace qm::altapoint::ap7
