/*
 * Asks a modal yes-or-no question and turns the button pressed into a bool; the box lives on the
 * stack, so it and its buttons are gone on return.
 */
#include "shell/ui/unsent_files_prompt.h"

#include <QMessageBox>
#include <QPushButton>

namespace qm::shell {

bool askTransmitUnsentFilesPrompt(QWidget* parent) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("frmUnsentFiles"));
    box.setWindowTitle(QObject::tr("Unsent Claim Files"));
    box.setIcon(QMessageBox::Question);
    box.setText(QString::fromLatin1(kUnsentFilesText));
    QPushButton* transmit = box.addButton(QObject::tr("&Transmit"), QMessageBox::AcceptRole);
    transmit->setObjectName(QStringLiteral("cmdTransmit"));
    QPushButton* later = box.addButton(QObject::tr("&Not Now"), QMessageBox::RejectRole);
    later->setObjectName(QStringLiteral("cmdNotNow"));
    box.setDefaultButton(transmit);
    box.exec();
    // Escape counts as the RejectRole button, so dismissing the box gives false.
    return box.clickedButton() == transmit;
}

}  // namespace qm::shell
