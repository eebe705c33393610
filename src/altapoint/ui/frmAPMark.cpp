/*
 * Asks the user a Yes/No question in a small fixed-size window and turns the answer into "1" or
 * "0". The constructor builds and places the controls and connects both buttons to answer(), which
 * stores the choice if the box is ticked, sets reply_ and ends the dialog.
 * WindowAPMarkQuestion::ask() wraps this for the batch run: it shows the window, waits, and
 * returns reply_.
 */
#include "altapoint/ui/frmAPMark.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "common/registry_routines.h"
#include "platform/ui/child_window.h"
#include "platform/ui/twips.h"

namespace qm::altapoint {

frmAPMark::frmAPMark(reg::Store& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("frmAPMark"));
    setWindowTitle(QString::fromLatin1(batch::kAPMarkCaption));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* lblMarkAsSent = new QLabel(QString::fromLatin1(batch::kAPMarkText), this);
    lblMarkAsSent->setObjectName(QStringLiteral("lblMarkAsSent"));
    lblMarkAsSent->setWordWrap(true);
    ckDontPrompt_ = new QCheckBox(tr("&Do not prompt me again. Make my answer the default."), this);
    ckDontPrompt_->setObjectName(QStringLiteral("ckDontPrompt"));
    cmdNo_ = new QPushButton(tr("&No"), this);
    cmdNo_->setObjectName(QStringLiteral("cmdNo"));
    cmdYes_ = new QPushButton(tr("&Yes"), this);
    cmdYes_->setObjectName(QStringLiteral("cmdYes"));
    // With auto-default off, a focused No does not take over as the default button, so Enter keeps
    // its meaning wherever the focus is.
    cmdNo_->setAutoDefault(false);
    cmdYes_->setAutoDefault(false);
    cmdYes_->setDefault(true);  // Enter answers Yes

    // Laid out in twips; the label and check box widen to what their text needs.
    const QRect label = ui::toPixels(QRect(120, 120, 4455, 495));
    const int checkWidth = std::max(ui::toPixels(4575), ckDontPrompt_->sizeHint().width());
    const int labelWidth = std::max(label.width(), checkWidth - ui::toPixels(120));
    lblMarkAsSent->setGeometry(label.x(), label.y(), labelWidth,
                               std::max(label.height(), lblMarkAsSent->heightForWidth(labelWidth)));
    // QRect's bottom() is the last row inside the rectangle: a label at top 8 with height 33 gives
    // 40, so the check box starts at 46 or lower.
    const int checkTop = std::max(ui::toPixels(720), lblMarkAsSent->geometry().bottom() + 6);
    ckDontPrompt_->setGeometry(ui::toPixels(120), checkTop, checkWidth, ckDontPrompt_->sizeHint().height());
    const int buttonsTop = std::max(ui::toPixels(1080), ckDontPrompt_->geometry().bottom() + 8);
    const QSize button(std::max(ui::toPixels(1215), cmdYes_->sizeHint().width()),
                       std::max(ui::toPixels(375), cmdYes_->sizeHint().height()));
    cmdNo_->setGeometry(QRect(QPoint(ui::toPixels(840), buttonsTop), button));
    cmdYes_->setGeometry(QRect(QPoint(ui::toPixels(2640), buttonsTop), button));
    setFixedSize(std::max(ui::toPixels(4680), ckDontPrompt_->geometry().right() + ui::toPixels(120)),
                 std::max(ui::toPixels(1545), buttonsTop + button.height() + ui::toPixels(90)));
    setTabOrder(cmdYes_, cmdNo_);
    setTabOrder(cmdNo_, ckDontPrompt_);

    ui::centreOnScreen(this);
    connect(cmdYes_, &QPushButton::clicked, this, [this] { answer(1); });
    connect(cmdNo_, &QPushButton::clicked, this, [this] { answer(0); });
    // Deferred until the dialog's event loop runs.
    QTimer::singleShot(0, cmdYes_, [this] { cmdYes_->setFocus(); });
}

// Both buttons end here. Closing the window by other means skips this method, so a ticked box then
// stores nothing.
void frmAPMark::answer(int value) {
    if (ckDontPrompt_->isChecked()) {
        const auto routines = common::RegistryRoutines::at(settings_, common::kApplicationSettings);
        routines.SetRegistryValue("APMarkClaims", std::int32_t{value}, reg::ValueType::DWord);
    }
    reply_ = value == 1 ? "1" : "0";
    accept();
}

std::string WindowAPMarkQuestion::ask() {
    frmAPMark window(settings_, parent_);
    window.exec();
    // Yes and No both accept the dialog, so exec()'s result cannot tell them apart; reply() can.
    // The string is copied before the window is destroyed.
    return window.reply();
}

}  // namespace qm::altapoint
