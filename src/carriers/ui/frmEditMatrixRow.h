// The matrix row editors: frmEditMx, "Edit Matrix Record" (X12), and
// frmEditNSFMx, "Edit NSF Matrix". Each works on the one list row of the
// matrix viewer it is given: it copies the row into its boxes, and Apply
// (and OK while Apply is enabled) copies the boxes back into that row as they
// stand. It touches no table; the viewer writes the row after it closes.
// The Format of a fixed (Type "F") X12 row goes into claim files as it
// stands, so Apply refuses one that holds an X12 separator, the standard
// ones or the carrier's own, and names the character.
#pragma once

#include <QDialog>
#include <vector>

#include <string>

#include "carriers/matrix.h"
#include "platform/dialogs/prompter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace qm::carriers::ui {

class MatrixRowEditor : public QDialog {
    Q_OBJECT
public:
    // `separators`: the carrier's own separator characters ("" for none).
    MatrixRowEditor(MatrixKind kind, QTreeWidgetItem& row, dlg::Prompter& prompter, std::string separators,
                    QWidget* parent = nullptr);

    // False when a value was refused: the row keeps what it held.
    bool cmdApply_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    void typeChanged();
    void requiredChanged();
    void changed();

    MatrixKind kind_;
    QTreeWidgetItem& row_;
    dlg::Prompter& prompter_;
    std::string separators_;
    std::vector<QWidget*> boxes_;  // by list cell, item text first
    QComboBox* cboType = nullptr;
    QComboBox* cboREQ = nullptr;
    QLabel* lblTypeMeans = nullptr;
    QLabel* lblREQMeans = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdOK = nullptr;
};

class frmEditMx : public MatrixRowEditor {
    Q_OBJECT
public:
    frmEditMx(QTreeWidgetItem& row, dlg::Prompter& prompter, std::string separators = {}, QWidget* parent = nullptr)
        : MatrixRowEditor(MatrixKind::X12, row, prompter, std::move(separators), parent) {}
};

class frmEditNSFMx : public MatrixRowEditor {
    Q_OBJECT
public:
    frmEditNSFMx(QTreeWidgetItem& row, dlg::Prompter& prompter, QWidget* parent = nullptr)
        : MatrixRowEditor(MatrixKind::Nsf, row, prompter, {}, parent) {}
};

}  // namespace qm::carriers::ui
