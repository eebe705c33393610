// frmAPGenClaims: the small modal window of a generator run. Once shown it
// checks that the claim type's template tables are in the AltaPoint data
// folder, runs the generator over the practice's claims in ECLAIMS, and
// closes itself when the run ends. A missing template names the file and
// leaves the window open with nothing run.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "altapoint/claim_data.h"
#include "altapoint/generator_run.h"
#include "intake/outbox_row.h"
#include "platform/apdb/connection.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

class QLabel;
class QProgressBar;

namespace qm::altapoint {

class frmAPGenClaims : public QDialog, public GeneratorView {
    Q_OBJECT
public:
    frmAPGenClaims(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                   intake::OutboxView& outbox, apdb::Connection& connection, QWidget* parent = nullptr);

    // How the run ended; nullopt when it did not run.
    std::optional<GeneratorEnd> result() const { return result_; }

    QLabel* carrierLabel() const { return lblCurrentCarrierName_; }
    QLabel* claimLabel() const { return lblCurrentPatName_; }
    QProgressBar* progressBar() const { return progBar_; }
    QLabel* fieldLabel() const { return lblFieldName_; }  // nullptr when the window has no field row

    void showCarrier(const std::string& name) override;
    void showClaim(const std::string& text) override;
    void setProgressMaximum(std::int64_t maximum) override;
    void setProgress(std::int64_t value) override;
    void showField(const std::string& text) override;

    // The run as the timer starts it (public for tests).
    void go();

protected:
    // A window with the row "Field:" under the bar when `fieldRow`; no
    // connection when the version opens its own in generate().
    frmAPGenClaims(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                   intake::OutboxView& outbox, apdb::Connection* connection, bool fieldRow, QWidget* parent);
    // The version's checks and run once the window is up; nullopt when it
    // did not run.
    virtual std::optional<GeneratorEnd> generate();
    // The run over the claims `makeData` gives, with the claim type's
    // templates from `templateFolder`, under the wait cursor; a failure is
    // shown and ends the run Stopped.
    GeneratorEnd runGenerator(const std::function<std::unique_ptr<ClaimData>()>& makeData,
                              const std::filesystem::path& templateFolder, const GeneratorPolicy& policy);

    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    intake::OutboxView& outbox_;

private:
    apdb::Connection* connection_;
    std::optional<GeneratorEnd> result_;
    bool started_ = false;
    std::int64_t scale_ = 1;

    QLabel* lblCurrentCarrierName_ = nullptr;
    QLabel* lblCurrentPatName_ = nullptr;
    QProgressBar* progBar_ = nullptr;
    QLabel* lblFieldName_ = nullptr;
};

// The run as the preview starts it: the window shown modally. True when the
// run ended normally and the batch run may follow.
bool RunGeneratorWindow(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                        intake::OutboxView& outbox, apdb::Connection& connection, QWidget* parent);

}  // namespace qm::altapoint
