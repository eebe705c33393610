// The controls the AltaPoint claim selection windows share (practice, claim
// format, print options and the Ranges page), and the choices they hold.
#pragma once

#include "altapoint/selection_next.h"  // before Qt: the shared values hold a member named like a Qt macro

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace qm::altapoint {

struct SelectionForm {
    QComboBox* cboAPPractice = nullptr;
    QCheckBox* ckIncludeOnlyElectronic = nullptr;
    QCheckBox* ckShowInsPayments = nullptr;
    QCheckBox* ckShowPtPayments = nullptr;
    QRadioButton* optProf = nullptr;
    QRadioButton* optUB92 = nullptr;
    QComboBox* cboPrintOptions = nullptr;
    QLineEdit* txtDtLastPrintedFrom = nullptr;
    QLineEdit* txtDtLastPrintedTo = nullptr;
    std::array<QLineEdit*, 14> txtRange{};
    QLineEdit* txtBillingFrom = nullptr;
    QLineEdit* txtBillingTo = nullptr;
    QLineEdit* txtBillDateFrom = nullptr;
    QLineEdit* txtBillDateTo = nullptr;

    // The choices as the selection reads them (texts as Windows-1252 bytes).
    SelectionChoices choices() const;
};

}  // namespace qm::altapoint
