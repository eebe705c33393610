// frmAP7GetClaims: "Get Claims From AltaPoint" for AltaPoint 7 practices.
// Lists the practice databases of the server, restores the last choices,
// offers the server settings, the options and the From/To ranges with their
// code lookups, and on Next builds the service-line query and hands over to
// the preview.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QWidget>
#include <array>
#include <functional>

#include "altapoint/ap7/selection.h"
#include "platform/dialogs/prompter.h"
#include "platform/net/resource_enum.h"
#include "platform/registry/registry.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qm::altapoint::ap7 {

class frmAP7GetClaims : public QWidget {
    Q_OBJECT
public:
    // What the window reaches beyond itself; tests put in their own.
    struct Services {
        ConnectionOpener open;
        net::ResourceEnumPort* network = nullptr;       // the server settings dialog's walk
        std::function<void()> openPreview;              // after a Next that built the query
        // A lookup answer for button i (0..13); default: the lookup dialog.
        std::function<std::string(int index)> lookup;
    };

    frmAP7GetClaims(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter, Services services,
                    QWidget* parent = nullptr);

    QComboBox* practices() const { return cboAPPractice_; }
    QComboBox* printOptions() const { return cboPrintOptions_; }
    QLabel* serverLabel() const { return lblPGServerInfo_; }
    QTabWidget* tabs() const { return tbsOptions_; }
    QLineEdit* range(int index) const { return txtRange_[static_cast<std::size_t>(index)]; }
    QLineEdit* billsFrom() const { return txtBilllingFrom_; }
    QLineEdit* billsTo() const { return txtBilllingTo_; }
    QLineEdit* billDateFrom() const { return txtBillDateFrom_; }
    QLineEdit* billDateTo() const { return txtBillDateTo_; }
    QCheckBox* electronicOnly() const { return ckIncludeOnlyElectronic_; }
    QRadioButton* institutional() const { return optUB92_; }
    QPushButton* nextButton() const { return cmdNext_; }

    // The start-up restore (run once the window is on the screen).
    void restore();
    // Next; true when the preview was handed over.
    bool next();
    // The lookup of code field `index` (0..13).
    void lookup(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void changeServer();
    void showServerLine();
    void formatChosen();
    SelectionChoices choices() const;

    common::SharedValues& shared_;
    reg::Store& store_;
    dlg::Prompter& prompter_;
    Services services_;

    QTabWidget* tbsOptions_ = nullptr;
    QLabel* lblPGServerInfo_ = nullptr;
    QComboBox* cboAPPractice_ = nullptr;
    QCheckBox* ckIncludeOnlyElectronic_ = nullptr;
    QCheckBox* ckShowInsPayments_ = nullptr;
    QCheckBox* ckShowPtPayments_ = nullptr;
    QRadioButton* optProf_ = nullptr;
    QRadioButton* optUB92_ = nullptr;
    QComboBox* cboPrintOptions_ = nullptr;
    QLineEdit* txtDtLastPrintedFrom_ = nullptr;
    QLineEdit* txtDtLastPrintedTo_ = nullptr;
    std::array<QLineEdit*, 14> txtRange_{};
    QLineEdit* txtBilllingFrom_ = nullptr;
    QLineEdit* txtBilllingTo_ = nullptr;
    QLineEdit* txtBillDateFrom_ = nullptr;
    QLineEdit* txtBillDateTo_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
};

}  // namespace qm::altapoint::ap7
