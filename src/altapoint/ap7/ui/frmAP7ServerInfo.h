// frmAP7ServerInfo: the modal "AltaPoint Server Settings" dialog. It offers
// "localhost" and the servers the network walk finds, shows the stored
// settings and, on OK with a usable port, stores them in the shared values
// and saves them. The password box is masked.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>

#include "options/server_info.h"
#include "platform/dialogs/prompter.h"
#include "platform/net/resource_enum.h"
#include "platform/registry/registry.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qm::altapoint::ap7 {

class frmAP7ServerInfo : public QDialog {
    Q_OBJECT
public:
    frmAP7ServerInfo(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                     net::ResourceEnumPort& network, QWidget* parent = nullptr);

    QComboBox* servers() const { return cboServers_; }
    QLineEdit* port() const { return txtPort_; }
    QLineEdit* user() const { return txtUID_; }
    QLineEdit* password() const { return txtPW_; }
    QPushButton* okButton() const { return cmdOK_; }
    QPushButton* cancelButton() const { return cmdCancel_; }

    // Fills the list and the fields (run once the dialog is on the screen).
    void fillIn();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ok();

    common::SharedValues& shared_;
    reg::Store& store_;
    dlg::Prompter& prompter_;
    net::ResourceEnumPort& network_;
    QComboBox* cboServers_ = nullptr;
    QLineEdit* txtPort_ = nullptr;
    QLineEdit* txtUID_ = nullptr;
    QLineEdit* txtPW_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
};

// The options window's server settings: LoadAP7ServerInfo and this dialog.
class AP7ServerInfo : public options::ServerInfoPort {
public:
    AP7ServerInfo(reg::Store& store, dlg::Prompter& prompter, QWidget* parent)
        : store_(store), prompter_(prompter), parent_(parent) {}
    void load(common::SharedValues& shared) override;
    void edit(common::SharedValues& shared) override;

private:
    reg::Store& store_;
    dlg::Prompter& prompter_;
    QWidget* parent_;
    net::SystemResourceEnum network_;
};

}  // namespace qm::altapoint::ap7
