// The AltaPoint 7 claim preview: the shared preview window on the chosen
// practice database, its carriers from the routing table and its Next
// writing the AltaPoint 7 ECLAIMS.dbf in the data folder before the
// generator and the batch run.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <functional>
#include <memory>

#include "altapoint/ap7/preview.h"
#include "altapoint/ap7/selection.h"
#include "altapoint/ui/frmAPPreviewClaims.h"

namespace qm::altapoint::ap7 {

// Shows the preview modeless; nullptr (after the error box) when the
// practice database cannot be reached.
frmAPPreviewClaims* openAP7Preview(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                                   const ConnectionOpener& open, std::shared_ptr<GeneratorPort> generator,
                                   std::function<void()> startBatchRun, QWidget* parent = nullptr);

}  // namespace qm::altapoint::ap7
