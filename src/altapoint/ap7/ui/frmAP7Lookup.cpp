/*
 * Builds the AltaPoint 7 lookup entirely through its base dialog, passing it the kind's statement,
 * a PostgreSQL source with the given opener, and DetermineOrderField to turn sort captions into
 * order fields.
 */
#include "altapoint/ap7/ui/frmAP7Lookup.h"

namespace qm::altapoint::ap7 {

frmAP7Lookup::frmAP7Lookup(const LookupKind& kind, const common::SharedValues& shared, reg::Store& store,
                           dlg::Prompter& prompter, ConnectionOpener open, QWidget* parent)
    : frmAPLookup1(kind.kind, kind.statement, PostgresSource{shared, std::move(open)}, store, prompter, parent,
                   [](std::string_view caption) { return DetermineOrderField(caption); }) {
    setObjectName(QStringLiteral("frmAP7Lookup"));
}

}  // namespace qm::altapoint::ap7
