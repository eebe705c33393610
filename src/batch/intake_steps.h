// The five intake steps the batch driver takes each queued claim file
// through, behind one interface so that a run can be driven without real
// claim files. IntakeStepsOverIntake calls the intake itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/shared_values.h"
#include "intake/outbox_row.h"
#include "intake/recognition.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::batch {

class IntakeSteps {
public:
    virtual ~IntakeSteps() = default;
    // The working copy; CurrentClaimFile is its path afterwards, or "{STOP}".
    virtual void MoveClaimsFile(const std::string& claimFile, const std::string& carrierAbbr) = 0;
    // Recognition and normalisation; "{STOP}" when the file cannot be processed.
    virtual void RecordParseFile(const std::string& claimFile) = 0;
    // The number of claims in the file.
    virtual std::int32_t GetClaimCount(const std::string& claimFile) = 0;
    // The load (X12 or NSF); "{STOP}" when loading was given up.
    virtual void DBFMerge(const std::string& claimFile) = 0;
    // The split by carrier; sets CarriersToCheck and ClaimsReadyToCheck.
    virtual void DBFParsebyCarrier() = 0;
};

class IntakeStepsOverIntake : public IntakeSteps {
public:
    IntakeStepsOverIntake(common::SharedValues& shared, dlg::Prompter& prompter, intake::IntakeProgress& progress,
                          reg::Store& settings, intake::OutboxView& outbox)
        : shared_(shared), prompter_(prompter), progress_(progress), settings_(settings), outbox_(outbox) {}

    void MoveClaimsFile(const std::string& claimFile, const std::string& carrierAbbr) override;
    void RecordParseFile(const std::string& claimFile) override;
    std::int32_t GetClaimCount(const std::string& claimFile) override;
    void DBFMerge(const std::string& claimFile) override;
    void DBFParsebyCarrier() override;

private:
    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    intake::IntakeProgress& progress_;
    reg::Store& settings_;
    intake::OutboxView& outbox_;
};

}  // namespace qm::batch
