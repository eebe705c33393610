// frmAP7Lookup: the modal list of one AltaPoint 7 code list (insurers,
// guarantors, patients, providers, patient and insurance types): the code
// lookup dialog in PostgreSQL mode over the kind's own statement, with the
// sort choices naming the server's columns ("Description" sorts by name).
#pragma once

#include "altapoint/ui/frmAPLookup1.h"

#include "altapoint/ap7/lookup.h"

namespace qm::altapoint::ap7 {

class frmAP7Lookup : public frmAPLookup1 {
    Q_OBJECT
public:
    frmAP7Lookup(const LookupKind& kind, const common::SharedValues& shared, reg::Store& store,
                 dlg::Prompter& prompter, ConnectionOpener open, QWidget* parent = nullptr);

    QComboBox* sortBy() const { return sortBox(); }
    QLineEdit* findBox() const { return searchBox(); }

    // Loads the list in the chosen order (on a new connection).
    void load() { runList(); }
};

}  // namespace qm::altapoint::ap7
