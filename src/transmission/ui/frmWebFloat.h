// The web upload window: stays on top in the screen's top-right corner,
// opens the carrier's web site in the browser and offers the login, the
// password (masked) and the claim file's path for copying; Done may mark the
// claim file sent.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>

#include "platform/dialogs/prompter.h"
#include "transmission/web/web_upload.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace qm::transmission::ui {

class frmWebFloat : public QDialog {
    Q_OBJECT
public:
    frmWebFloat(common::SharedValues& shared, dlg::Prompter& prompter, QWidget* parent = nullptr);
    // How long a copied password stays on the clipboard.
    int clipboardClearMs = 30000;
    // Closed without OK: the file is not marked sent.
    void reject() override;

protected:
    // Placed again once shown, when the frame the window manager draws is known.
    void showEvent(QShowEvent* event) override;

private:
    // At the top right of the screen, its frame inside the screen.
    void placeTopRight();
    void tmrTop_Timer();
    void cmdOK_Click();
    void copy(const QString& text, bool secret);

    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    std::optional<WebUpload> load_;
    QLabel* lblIntro = nullptr;
    QLineEdit* txtBBSID = nullptr;
    QLineEdit* txtBBSPW = nullptr;
    QLineEdit* txtClaimFile = nullptr;
    QRadioButton* optMark = nullptr;
    QRadioButton* optDoNotMark = nullptr;
    QPushButton* cmdOK = nullptr;
    QTimer* tmrTop = nullptr;
};

}  // namespace qm::transmission::ui
