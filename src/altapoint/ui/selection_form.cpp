/*
 * Collects what the shared selection controls hold into one SelectionChoices, taking the text as
 * it stands, with no trimming or checking.
 */
#include "altapoint/ui/selection_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "platform/ui/cp1252.h"

namespace qm::altapoint {

namespace {

std::string text(const QLineEdit* box) { return ui::toCp1252(box->text()); }

}  // namespace

// The control pointers start as null and are used here without a test, so the window must set them
// first. optProf is the exception: optUB92 alone decides institutional.
SelectionChoices SelectionForm::choices() const {
    SelectionChoices c;
    c.criteria.practiceEntry = ui::toCp1252(cboAPPractice->currentText());
    c.criteria.printOption = ui::toCp1252(cboPrintOptions->currentText());
    c.criteria.electronicOnly = ckIncludeOnlyElectronic->isChecked();
    c.criteria.lastPrintedFrom = text(txtDtLastPrintedFrom);
    c.criteria.lastPrintedTo = text(txtDtLastPrintedTo);
    // Boxes and ranges are matched by index, so the order of txtRange fixes which criterion each
    // box fills.
    for (std::size_t i = 0; i < txtRange.size(); ++i)
        c.criteria.ranges[i] = text(txtRange[i]);
    c.criteria.billsFrom = text(txtBillingFrom);
    c.criteria.billsTo = text(txtBillingTo);
    c.criteria.billDateFrom = text(txtBillDateFrom);
    c.criteria.billDateTo = text(txtBillDateTo);
    c.criteria.institutional = optUB92->isChecked();
    c.showInsurancePayments = ckShowInsPayments->isChecked();
    c.showPatientPayments = ckShowPtPayments->isChecked();
    return c;
}

}  // namespace qm::altapoint
