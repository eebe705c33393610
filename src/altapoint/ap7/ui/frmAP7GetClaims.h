// frmAP7GetClaims: "Get Claims From AltaPoint" for AltaPoint 7 practices.
// Lists the practice databases of the server, restores the last choices,
// offers the server settings, the options and the From/To ranges with their
// code lookups, and on Next builds the service-line query and hands over to
// the preview.
#pragma once

#include "altapoint/ui/selection_form.h"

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
        // After a Next that built the query; false when the preview could not
        // open (no connection): the window stays open with its choices.
        std::function<bool()> openPreview;
        // A lookup answer for button i (0..13); default: the lookup dialog.
        std::function<std::string(int index)> lookup;
    };

    frmAP7GetClaims(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter, Services services,
                    QWidget* parent = nullptr);

    QComboBox* practices() const { return form_.cboAPPractice; }
    QComboBox* printOptions() const { return form_.cboPrintOptions; }
    QLabel* serverLabel() const { return lblPGServerInfo_; }
    QTabWidget* tabs() const { return tbsOptions_; }
    QLineEdit* range(int index) const { return form_.txtRange[static_cast<std::size_t>(index)]; }
    QLineEdit* billsFrom() const { return form_.txtBillingFrom; }
    QLineEdit* billsTo() const { return form_.txtBillingTo; }
    QLineEdit* billDateFrom() const { return form_.txtBillDateFrom; }
    QLineEdit* billDateTo() const { return form_.txtBillDateTo; }
    QCheckBox* electronicOnly() const { return form_.ckIncludeOnlyElectronic; }
    QRadioButton* institutional() const { return form_.optUB92; }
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
    SelectionChoices choices() const { return form_.choices(); }

    common::SharedValues& shared_;
    reg::Store& store_;
    dlg::Prompter& prompter_;
    Services services_;

    QTabWidget* tbsOptions_ = nullptr;
    QLabel* lblPGServerInfo_ = nullptr;
    SelectionForm form_;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
};

}  // namespace qm::altapoint::ap7
