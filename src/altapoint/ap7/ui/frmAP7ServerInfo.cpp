/*
 * Builds a fixed-size settings form and moves the server settings between the store, the shared
 * values and the fields. The constructor only lays out the controls and queues fillIn, which walks
 * the network for servers, loads the stored settings into the shared values and copies them to the
 * fields. OK goes the other way: field texts to shared values, then to the store. Texts cross
 * between Qt and the shared values through the cp1252 helpers. AP7ServerInfo wraps both the plain
 * load and the modal dialog for the options window.
 */
#include "altapoint/ap7/ui/frmAP7ServerInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "altapoint/ap7/network_enum.h"
#include "altapoint/ap7/server_settings.h"
#include "common/error_guard.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::altapoint::ap7 {

// The shared values, store, prompter and network are kept by reference, so they must outlive the
// dialog.
frmAP7ServerInfo::frmAP7ServerInfo(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                                   net::ResourceEnumPort& network, QWidget* parent)
    : QDialog(parent), shared_(shared), store_(store), prompter_(prompter), network_(network) {
    setObjectName(QStringLiteral("frmAP7ServerInfo"));
    setWindowTitle(tr("AltaPoint Server Settings"));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    const auto label = [this](const char* text) {
        auto* l = new QLabel(tr(text), this);
        return l;
    };
    // The captions pair by index with the fields array below; a new row needs an entry at the same
    // position in both, and a higher loop bound.
    QLabel* labels[] = {label("Server"), label("Port"), label("User Name"), label("Password")};
    cboServers_ = new QComboBox(this);
    cboServers_->setObjectName(QStringLiteral("cboServers"));
    cboServers_->setEditable(true);
    // A server name typed by hand stays in the edit field and is not added to the list.
    cboServers_->setInsertPolicy(QComboBox::NoInsert);
    txtPort_ = new QLineEdit(this);
    txtPort_->setObjectName(QStringLiteral("txtPort"));
    txtUID_ = new QLineEdit(this);
    txtUID_->setObjectName(QStringLiteral("txtUID"));
    txtPW_ = new QLineEdit(this);
    txtPW_->setObjectName(QStringLiteral("txtPW"));
    txtPW_->setEchoMode(QLineEdit::Password);
    cmdCancel_ = new QPushButton(tr("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdOK_ = new QPushButton(tr("&OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    // Push buttons in a QDialog are auto-default, so Enter would press one of them; this goes
    // together with keyPressEvent below.
    for (QPushButton* b : {cmdCancel_, cmdOK_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // Laid out in twips; the label column widens to its longest caption.
    int labelWidth = ui::toPixels(975);
    // The widest caption wins: with a minimum of 65 pixels and a caption needing 80, the column
    // becomes 80 and the fields and right edge move out by 15.
    for (QLabel* l : labels)
        labelWidth = std::max(labelWidth, l->sizeHint().width());
    const int fieldLeft = ui::toPixels(120) + labelWidth + ui::toPixels(105);
    QWidget* fields[] = {cboServers_, txtPort_, txtUID_, txtPW_};
    const int rowHeight = std::max({ui::toPixels(315), cboServers_->sizeHint().height(), txtPort_->sizeHint().height()});
    const int fieldWidth = ui::toPixels(2415);
    int top = ui::toPixels(120);
    for (int i = 0; i < 4; ++i) {
        labels[i]->setGeometry(ui::toPixels(120), top, labelWidth, rowHeight);
        fields[i]->setGeometry(fieldLeft, top, fieldWidth, rowHeight);
        top += rowHeight + ui::toPixels(45);
    }
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    const int right = fieldLeft + fieldWidth;
    line->setGeometry(ui::toPixels(120), top, right - ui::toPixels(120), 2);
    top += ui::toPixels(120);
    const QSize button(std::max(ui::toPixels(1215), cmdCancel_->sizeHint().width()),
                       std::max(ui::toPixels(375), cmdCancel_->sizeHint().height()));
    cmdCancel_->setGeometry(QRect(QPoint(ui::toPixels(120), top), button));
    cmdOK_->setGeometry(QRect(QPoint(right - button.width(), top), button));
    setFixedSize(right + ui::toPixels(105), top + button.height() + ui::toPixels(60));

    // The tab chain starts at the user name, where fillIn puts the focus, and visits server and
    // port last, so it differs from the order on the screen.
    setTabOrder(txtUID_, txtPW_);
    setTabOrder(txtPW_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    setTabOrder(cmdCancel_, cboServers_);
    setTabOrder(cboServers_, txtPort_);

    connect(cmdOK_, &QPushButton::clicked, this, [this] { ok(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });
    // A zero timer fires from the event loop, after the constructor has returned, so the network
    // walk does not delay construction. With this as context, the call is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { fillIn(); });
}

void frmAP7ServerInfo::fillIn() {
    common::ErrorGuard guard(prompter_, "tmrGo_Timer");
    guard.step(10, [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cNetworkEnum walk(network_);
        walk.SetResourceType(1);
        walk.Reset();
        QApplication::restoreOverrideCursor();
        // Clearing first keeps a second fillIn from listing the servers twice.
        cboServers_->clear();
        for (const std::string& name : serverChoices(walk.GetServerList()))
            cboServers_->addItem(ui::fromCp1252(name));
    });
    guard.step(20, [&] { LoadAP7ServerInfo(shared_, store_); });
    guard.step(30, [&] {
        // The stored server is set after the list is filled, because adding the first item to an
        // empty combo box selects it and would replace the text.
        cboServers_->setEditText(ui::fromCp1252(shared_.PGServer));
        txtPort_->setText(QString::number(shared_.PGPort));
        txtPW_->setText(ui::fromCp1252(shared_.PGPassword));
        txtUID_->setText(ui::fromCp1252(shared_.PGUser));
        txtUID_->setFocus();
    });
}

void frmAP7ServerInfo::ok() {
    common::ErrorGuard guard(prompter_, "cmdOK_Click");
    guard.step(10, [&] {
        // The port is checked before the first assignment, so a refused port leaves the shared
        // values and the store as they were and the dialog open for correction.
        const auto port = acceptedPort(ui::toCp1252(txtPort_->text()));
        if (!port) {
            prompter_.messageBox(std::string(kInvalidPortText), std::string(kInvalidPortTitle), dlg::Buttons::OKOnly,
                                 dlg::Icon::None);
            return;
        }
        shared_.PGServer = ui::toCp1252(cboServers_->currentText());
        shared_.PGPort = *port;
        shared_.PGPassword = ui::toCp1252(txtPW_->text());
        shared_.PGUser = ui::toCp1252(txtUID_->text());
        SaveAP7ServerInfo(shared_, store_);
        // Accepting comes last: an exception while converting or saving skips it, and the dialog
        // does not close as if the settings were stored.
        accept();
    });
}

void frmAP7ServerInfo::keyPressEvent(QKeyEvent* event) {
    // Neither button answers Enter or Esc.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The base handler must not see these keys, since QDialog rejects on Escape.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AP7ServerInfo::load(common::SharedValues& shared) { LoadAP7ServerInfo(shared, store_); }

// The result of exec is not needed, as OK has already written to shared. After Cancel, shared
// holds what fillIn loaded from the store, not what was typed.
void AP7ServerInfo::edit(common::SharedValues& shared) {
    frmAP7ServerInfo dialog(shared, store_, prompter_, network_, parent_);
    dialog.exec();
}

}  // namespace qm::altapoint::ap7
