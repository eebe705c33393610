// The matrix row editors: frmEditMx, "Edit Matrix Record" (X12), and
// frmEditNSFMx, "Edit NSF Matrix". Each works on the one list row of the
// matrix viewer it is given: it copies the row into its boxes, and Apply
// (and OK while Apply is enabled) copies the boxes back into that row as they
// stand. It touches no table; the viewer writes the row after it closes.
#pragma once

#include <QDialog>
#include <vector>

#include "carriers/matrix.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace qm::carriers::ui {

class MatrixRowEditor : public QDialog {
    Q_OBJECT
public:
    MatrixRowEditor(MatrixKind kind, QTreeWidgetItem& row, QWidget* parent = nullptr);

    void cmdApply_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    void typeChanged();
    void requiredChanged();
    void changed();

    MatrixKind kind_;
    QTreeWidgetItem& row_;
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
    explicit frmEditMx(QTreeWidgetItem& row, QWidget* parent = nullptr)
        : MatrixRowEditor(MatrixKind::X12, row, parent) {}
};

class frmEditNSFMx : public MatrixRowEditor {
    Q_OBJECT
public:
    explicit frmEditNSFMx(QTreeWidgetItem& row, QWidget* parent = nullptr)
        : MatrixRowEditor(MatrixKind::Nsf, row, parent) {}
};

}  // namespace qm::carriers::ui
