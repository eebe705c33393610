// The validation engine as the batch run calls it.
#pragma once

#include "batch/ports.h"
#include "finishing/post_formats.h"
#include "validation/engine_context.h"
#include "validation/rule_dispatch.h"

namespace qm::validation {

class ValidationService : public batch::ValidationEngine {
public:
    explicit ValidationService(const EnginePorts& ports, RuleApplier applier = {})
        : ports_(ports), applier_(std::move(applier)) {}

    // One claim file: every X12 carrier of CarriersToCheck is checked and,
    // unless stopped, finished.
    void dbfCheckforErrors() override;

private:
    EnginePorts ports_;
    RuleApplier applier_;
};

// The finishing step of a checked carrier.
class PostFormatsFinishing : public CarrierFinishingPort {
public:
    explicit PostFormatsFinishing(finishing::FinishingPorts& ports) : ports_(ports) {}
    void AnsiPostFormats(int carrierIndex) override { finishing::AnsiPostFormats(ports_, carrierIndex); }
    void AnsiPostFormatsOfRows(int carrierIndex, finishing::WorkRowsRead& rows) override {
        finishing::AnsiPostFormats(ports_, carrierIndex, &rows);
    }

private:
    finishing::FinishingPorts& ports_;
};

// Until the finishing step is part of the program: a checked carrier is left
// as the check made it.
class NoCarrierFinishing : public CarrierFinishingPort {
public:
    void AnsiPostFormats(int) override {}
};

}  // namespace qm::validation
