// frmEditRCVIDS, "Add \ Edit Receiver ID": one receiver ID of the list
// window, new or the selected row, with its payer type, payer name and
// carrier module. Apply checks and writes at once (the table, its copies,
// then the list row); OK applies pending changes and closes; Cancel closes.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "carriers/receiver_ids.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm::carriers::ui {

// What the list window hands over: the mode, the row (edit mode) and the list
// (add mode appends to it).
struct ReceiverIdEditing {
    bool addMode = true;
    std::string selectedId;  // the edited row's DESTID
    QTreeWidget* list = nullptr;
    QTreeWidgetItem* selected = nullptr;
    const std::vector<CarrierModule>* modules = nullptr;
    ReceiverIdTable* table = nullptr;
    dlg::Prompter* prompter = nullptr;
    bool altaPoint = false;
};

class frmEditRCVIDS : public QDialog {
    Q_OBJECT
public:
    explicit frmEditRCVIDS(ReceiverIdEditing editing, QWidget* parent = nullptr);

    void cmdApply_Click();
    void cmdOK_Click();

private:
    void Form_Load();
    int typeIndex() const;
    void rebuildDestId();
    void changed();

    ReceiverIdEditing editing_;
    ReceiverIdEditor editor_;
    bool FormLoaded = false;

    QLabel* lblDestIDIs = nullptr;
    QLabel* lblRCVID = nullptr;
    QLineEdit* txtRCVID = nullptr;
    QComboBox* cboCarrierType = nullptr;
    QLineEdit* txtDestPayer = nullptr;
    QComboBox* cboCarrier = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdOK = nullptr;
};

}  // namespace qm::carriers::ui
