/*
 * Shows a carrier's serial line settings as four pick lists and hands the choice back as one
 * settings text. Form_Load, run at the end of the constructor, turns the context's text into list
 * positions; Apply builds a new text from the positions, gives it to the same context and marks
 * that context changed. The window keeps no copy of the settings: between load and Apply they
 * exist only as list selections. OK applies first when the Apply button is enabled, then closes.
 */
#include "carriers/ui/frmConnectionPreferences.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "carriers/serial_settings.h"
#include "common/error_guard.h"
#include "platform/numbered_error.h"
#include "platform/ui/cp1252.h"

namespace qm::carriers::ui {

frmConnectionPreferences::frmConnectionPreferences(CarrierSetupContext& setup, dlg::Prompter& prompter,
                                                   QWidget* parent)
    : QDialog(parent), setup_(setup), prompter_(prompter) {
    setObjectName("frmConnectionPreferences");
    setWindowTitle("Connection Preferences for...");
    auto* frame = new QGroupBox("Data Connection Preferences", this);
    frame->setObjectName("frmConnectionPrefs");
    auto* grid = new QGridLayout(frame);
    // Apply is enabled through activated, which Qt emits for a user's choice and not for
    // setCurrentIndex, so filling and preselecting the lists in Form_Load marks nothing. cmdApply
    // is still null when these connections are made; it is read only when the signal arrives.
    auto addList = [&](int row, const char* caption, const char* name) {
        auto* box = new QComboBox(frame);
        box->setObjectName(name);
        grid->addWidget(new QLabel(caption, frame), row, 0);
        grid->addWidget(box, row, 1);
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this] { cmdApply->setEnabled(true); });
        return box;
    };
    cboPortSpeed = addList(0, "Port Speed:", "cboPortSpeed");
    cboDataBits = addList(1, "Data Bits:", "cboDataBits");
    cboParity = addList(2, "Parity:", "cboParity");
    cboStopBits = addList(3, "Stop Bits:", "cboStopBits");
    cmdCancel = new QPushButton("&Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdApply = new QPushButton("&Apply", this);
    cmdApply->setObjectName("cmdApply");
    cmdOK = new QPushButton("&OK", this);
    cmdOK->setObjectName("cmdOK");
    for (QPushButton* b : {cmdCancel, cmdApply, cmdOK}) b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdCancel);
    buttons->addStretch(1);
    buttons->addWidget(cmdApply);
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    Form_Load();
}

void frmConnectionPreferences::Form_Load() {
    auto fill = [](QComboBox* box, const std::vector<std::string>& items) {
        box->clear();
        for (const std::string& item : items) box->addItem(QString::fromStdString(item));
    };
    fill(cboPortSpeed, portSpeeds());
    fill(cboDataBits, dataBitsList());
    fill(cboParity, parityNames());
    fill(cboStopBits, stopBitsList());
    const SerialSelection selection = ReadComSettings(setup_.comSettings());
    common::ErrorGuard guard(prompter_, "Form_Load");
    // Steps 4 to 7 take speed, parity, data bits and stop bits, which is not the order on screen.
    // With a step per list, the loop goes on to the next list after a bad value unless the guard
    // reports an abort.
    int step = 4;
    for (auto entry : {std::pair{cboPortSpeed, selection.speed}, std::pair{cboParity, selection.parity},
                       std::pair{cboDataBits, selection.dataBits}, std::pair{cboStopBits, selection.stopBits}}) {
        QComboBox* box = entry.first;
        const auto position = entry.second;
        guard.step(step++, [&] {
            // Cleared before the test, so a setting without a position leaves its list blank
            // instead of on entry 0, which Qt selects while the list is filled.
            box->setCurrentIndex(-1);
            if (!position) throw NumberedError(380, "Invalid property value");
            box->setCurrentIndex(*position);
        });
        if (guard.aborted()) break;
    }
    cmdApply->setEnabled(false);
}

// The positions are passed as speed, parity, data bits, stop bits; a blank list passes -1.
void frmConnectionPreferences::cmdApply_Click() {
    setup_.setComSettings(ComSettingsText(cboPortSpeed->currentIndex(), cboParity->currentIndex(),
                                          cboDataBits->currentIndex(), cboStopBits->currentIndex()));
    setup_.markChanged();
}

void frmConnectionPreferences::cmdOK_Click() {
    if (cmdApply->isEnabled()) cmdApply_Click();
    accept();
}

}  // namespace qm::carriers::ui
