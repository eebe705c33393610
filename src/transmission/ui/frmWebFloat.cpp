/*
 * Keeps a small window on top of the others while the user uploads a claim file on a carrier's web
 * site, with the login and the file path ready to copy. The constructor fills it from
 * loadWebUpload() and starts a one-shot timer, which brings the window to the front and opens the
 * address in the browser. Done marks the claim file as sent or, like leaving by reject(), calls
 * endWebSend(). The state of the upload lives in the shared values, not in this window.
 */
#include "transmission/ui/frmWebFloat.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/process/process.h"
#include "platform/ui/cp1252.h"
#include "transmission/terminal/filing.h"

namespace qm::transmission::ui {

using qm::ui::fromCp1252;

frmWebFloat::frmWebFloat(common::SharedValues& shared, dlg::Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), shared_(shared), prompter_(prompter) {
    setObjectName("frmWebFloat");
    setWindowTitle("Web-based Transmissions");
    auto* layout = new QVBoxLayout(this);
    lblIntro = new QLabel(this);
    lblIntro->setObjectName("lblIntro");
    lblIntro->setWordWrap(true);
    lblIntro->setMinimumWidth(380);
    layout->addWidget(lblIntro);
    auto* grid = new QGridLayout;
    auto addRow = [&](int row, const char* label, const char* name, const char* copyName, const char* tip) {
        grid->addWidget(new QLabel(label, this), row, 0);
        auto* box = new QLineEdit(this);
        box->setObjectName(name);
        box->setReadOnly(true);
        grid->addWidget(box, row, 1);
        auto* copyButton = new QPushButton("Copy", this);
        copyButton->setObjectName(copyName);
        copyButton->setToolTip(tip);
        // Column 2 stays free for the Show button, which only the password row has.
        grid->addWidget(copyButton, row, 3);
        // The comparison with txtBBSPW is made at the click, when the member has long been set;
        // while addRow runs it is not yet assigned. It makes the password the one text copied as a
        // secret.
        connect(copyButton, &QPushButton::clicked, this,
                [this, box] { copy(box->text(), box == txtBBSPW); });
        return box;
    };
    txtBBSID = addRow(0, "User Name :", "txtBBSID", "cmdCopyID", "Copy User Name to Clipboard");
    txtBBSPW = addRow(1, "Password :", "txtBBSPW", "cmdCopyPw", "Copy Password to Clipboard");
    txtClaimFile = addRow(2, "Path and claim file name:", "txtClaimFile", "cmdCopyPath",
                          "Copy File Name and Path to Clipboard");
    // The password shows only while its button is held down.
    txtBBSPW->setEchoMode(QLineEdit::Password);
    auto* reveal = new QToolButton(this);
    reveal->setObjectName("cmdShowPw");
    reveal->setText("Show");
    reveal->setToolTip("Hold down to show the password");
    grid->addWidget(reveal, 1, 2);
    connect(reveal, &QToolButton::pressed, this, [this] { txtBBSPW->setEchoMode(QLineEdit::Normal); });
    connect(reveal, &QToolButton::released, this, [this] { txtBBSPW->setEchoMode(QLineEdit::Password); });
    layout->addLayout(grid);

    auto* frame = new QGroupBox("Choose one of the following options when you are done", this);
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    auto* options = new QVBoxLayout(frame);
    optMark = new QRadioButton("&Mark claim file as sent", frame);
    optMark->setObjectName("optMark");
    optDoNotMark = new QRadioButton("Do &NOT mark claim file as sent", frame);
    optDoNotMark->setObjectName("optDoNotMark");
    for (QRadioButton* o : {optMark, optDoNotMark}) {
        // The bold font of the group box would pass to its children, so the options are given the
        // dialog's own font.
        o->setFont(QDialog::font());
        options->addWidget(o);
        // Done opens up with the first choice. cmdOK does not exist yet at this point, so neither
        // button may be checked before it is created below.
        connect(o, &QRadioButton::toggled, this, [this] { cmdOK->setEnabled(true); });
    }
    layout->addWidget(frame);
    cmdOK = new QPushButton("&Done", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    layout->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    tmrTop = new QTimer(this);
    tmrTop->setObjectName("tmrTop");
    tmrTop->setSingleShot(true);
    tmrTop->setInterval(50);
    connect(tmrTop, &QTimer::timeout, this, [this] { tmrTop_Timer(); });

    // If nothing could be loaded the boxes stay empty and tmrTop_Timer() opens no address, but the
    // window still appears.
    load_ = loadWebUpload(shared_, prompter_);
    if (load_) {
        txtBBSID->setText(fromCp1252(load_->userName));
        txtBBSPW->setText(fromCp1252(load_->password));
        txtClaimFile->setText(fromCp1252(load_->claimFileBox));
        lblIntro->setText(fromCp1252(load_->intro));
        setWindowTitle(fromCp1252(load_->caption));
    }
    // Without status there is no choice to offer: "do not mark" is set, both options are hidden,
    // and Done has to be enabled from the start.
    if (!shared_.globlnStatusAvailable) {
        optDoNotMark->setChecked(true);
        optMark->setVisible(false);
        optDoNotMark->setVisible(false);
        cmdOK->setEnabled(true);
    }
    adjustSize();
    placeTopRight();
    // The timeout needs a running event loop, so it cannot arrive before the constructor has
    // returned.
    tmrTop->start();
}

void frmWebFloat::placeTopRight() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919 a frame 400
        // wide goes to 1919 - 400 + 1 = 1520 and ends exactly at 1919.
        move(area.right() - frameGeometry().width() + 1, area.top());
    }
}

void frmWebFloat::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placed again because the frame's width may not be known before the window is shown, and the
    // position in the constructor was worked out without it.
    placeTopRight();
}

void frmWebFloat::tmrTop_Timer() {
    raise();
    activateWindow();
    if (!load_) return;
    // Only a web site is handed to the browser, never a file or a program.
    auto url = browserAddress(load_->webAddress);
    std::string error;
    // The test for an address comes first, so `url` is read only when browserAddress() gave one. A
    // refused address and a failed opening lead to the same message.
    if (!url || !proc::openWithDesktop(*url, &error))
        prompter_.messageBox("The web address \"" + load_->webAddress +
                                 "\" cannot be opened in your browser: only http and https addresses are opened. "
                                 "Please correct the carrier's web address in the carrier setup.",
                             "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
}

void frmWebFloat::copy(const QString& text, bool secret) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    if (!secret || text.isEmpty()) return;
    // A copied password does not stay on the clipboard.
    QTimer::singleShot(clipboardClearMs, clipboard, [clipboard, text] {
        // The clipboard is cleared only if it still holds this text, so anything copied since is
        // left alone. The timer hangs on the clipboard, not on this window, and therefore still
        // fires after the dialog has closed.
        if (clipboard->text() == text) clipboard->clear();
    });
}

void frmWebFloat::cmdOK_Click() {
    if (shared_.globlnStatusAvailable && optMark->isChecked()) {
        try {
            markClaimFileSent(shared_);
        } catch (const SentMarksLeft& e) {
            // The message does not hold the window open: accept() below follows whether or not
            // marks were left.
            prompter_.messageBox(e.what(), "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        }
    } else {
        endWebSend(shared_);
    }
    accept();
}

// Esc and the window's close button both end up here, so leaving without Done also ends the web
// send and marks nothing. accept() does not pass through here, so Done does not end it twice.
void frmWebFloat::reject() {
    endWebSend(shared_);
    QDialog::reject();
}

}  // namespace qm::transmission::ui
