// frmAP7GenClaims: the modal window of an AltaPoint 7 generator run. Once
// shown it checks that the claim type's template tables are in the data
// folder (where the run reads them), connects to the practice's database on
// the server, runs the generator over the claims of ECLAIMS.dbf and closes
// itself. It shows the carrier, the claim and the template row in hand.
#pragma once

#include <functional>
#include <memory>

#include "altapoint/ap7/preview.h"
#include "altapoint/ui/frmAPGenClaims.h"

namespace qm::altapoint::ap7 {

using OpenConnection = std::function<std::unique_ptr<apdb::Connection>(const apdb::ConnectionSettings&)>;

class frmAP7GenClaims : public frmAPGenClaims {
public:
    frmAP7GenClaims(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                    intake::OutboxView& outbox, OpenConnection open, QWidget* parent = nullptr);

protected:
    std::optional<GeneratorEnd> generate() override;

private:
    OpenConnection open_;
};

// The generator as the preview's Next runs it: the window shown modally.
class GeneratorWindow : public GeneratorPort {
public:
    GeneratorWindow(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                    intake::OutboxView& outbox, OpenConnection open, QWidget* parent)
        : shared_(shared), settings_(settings), prompter_(prompter), outbox_(outbox), open_(std::move(open)),
          parent_(parent) {}
    bool run() override;

private:
    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    intake::OutboxView& outbox_;
    OpenConnection open_;
    QWidget* parent_;
};

}  // namespace qm::altapoint::ap7
