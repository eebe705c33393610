// The terminal's carrier chooser: the carriers with claim files waiting, or
// all carriers; OK hands back the chosen abbreviation.
#pragma once

#include <QDialog>
#include <string>

#include "platform/dialogs/prompter.h"

class QListWidget;
class QRadioButton;

namespace qm::transmission::ui {

class frmSelectCarrier4Term : public QDialog {
    Q_OBJECT
public:
    frmSelectCarrier4Term(const std::string& dataFolder, dlg::Prompter& prompter, QWidget* parent = nullptr);
    // The abbreviation chosen with OK ("" after Cancel).
    const std::string& chosen() const { return chosen_; }

private:
    void optionChanged();
    void cmdShowTerm_Click();

    dlg::Prompter& prompter_;
    QRadioButton* optPending = nullptr;
    QRadioButton* optAll = nullptr;
    QListWidget* lstPendingCarriers = nullptr;
    QListWidget* lstAllCarriers = nullptr;
    std::string chosen_;
};

}  // namespace qm::transmission::ui
