// frmAP7Lookup: the modal list of one AltaPoint 7 code list (insurers,
// guarantors, patients, providers, patient and insurance types), ordered by
// the stored sort choice of its kind, searchable from a typed value on. OK
// answers the current row's code upper-cased, a double-click as shown,
// Cancel, Escape and the close box "".
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>
#include <memory>
#include <string>

#include "altapoint/ap7/lookup.h"
#include "altapoint/ap7/selection.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qm::altapoint::ap7 {

class frmAP7Lookup : public QDialog {
    Q_OBJECT
public:
    frmAP7Lookup(const LookupKind& kind, const common::SharedValues& shared, reg::Store& store,
                 dlg::Prompter& prompter, ConnectionOpener open, QWidget* parent = nullptr);

    // The answer once the dialog has closed ("" when cancelled).
    const std::string& answer() const { return answer_; }

    QComboBox* sortBy() const { return cboSortBy_; }
    QLineEdit* findBox() const { return txtSearchFor_; }
    QTableWidget* grid() const { return dtaGrid_; }

    // Loads the list in the chosen order (on a new connection).
    void load();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showRows(const db::RowSet& rows);
    void sortChosen();
    void search();
    void answerWith(bool upperCased);

    const LookupKind& kind_;
    const common::SharedValues& shared_;
    reg::Store& store_;
    dlg::Prompter& prompter_;
    ConnectionOpener open_;
    std::unique_ptr<apdb::Connection> connection_;
    std::string answer_;
    QComboBox* cboSortBy_ = nullptr;
    QLineEdit* txtSearchFor_ = nullptr;
    QTableWidget* dtaGrid_ = nullptr;
};

}  // namespace qm::altapoint::ap7
