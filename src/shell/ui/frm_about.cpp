/*
 * Builds a small dialog wholly in its constructor: labels for product, version, purpose and data
 * folder above a single OK button that closes it. The texts are set once, so a changed folder
 * needs a new box, and the version is whatever the application object holds at that moment.
 */
#include "shell/ui/frm_about.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::shell {

frmAbout::frmAbout(const QString& dataFolder, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("About Quillmark"));

    auto* lblProduct = new QLabel(QStringLiteral("Quillmark"), this);
    lblProduct->setObjectName(QStringLiteral("lblProduct"));
    QFont big = lblProduct->font();
    // Doubles the label's own point size, so a 9 point font gives an 18 point title.
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    lblProduct->setFont(big);
    auto* lblVersion = new QLabel(tr("Version %1").arg(QCoreApplication::applicationVersion()), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    auto* lblPurpose = new QLabel(
        tr("Prepares, checks and sends electronic insurance claims, and reads what the payers send back."), this);
    lblPurpose->setWordWrap(true);
    // An empty folder name is replaced by a placeholder, so the line never ends after the colon.
    auto* lblDataFolder = new QLabel(tr("Data folder: %1").arg(dataFolder.isEmpty() ? tr("(not chosen yet)") : dataFolder), this);
    lblDataFolder->setObjectName(QStringLiteral("lblDataFolder"));
    lblDataFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblProduct);
    layout->addWidget(lblVersion);
    layout->addWidget(lblPurpose);
    layout->addWidget(lblDataFolder);
    layout->addWidget(buttons);
}

}  // namespace qm::shell
