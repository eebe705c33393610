/*
 * Builds the question dialog and turns the user's choice into a short reply, which the caller
 * reads through reply() once the dialog has ended. The reply starts out as the extension, and the
 * OK and Cancel handlers replace it. OK can also store the choice for the extension, and an
 * aborted store step keeps the dialog open.
 */
#include "options/ui/frm_file_association_ask.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/error_guard.h"
#include "options/file_associations.h"
#include "platform/ui/twips.h"

namespace qm::options {

// reply_ copies the member extension_, because the parameter has already been moved from. This
// relies on extension_ being declared before reply_ in the class, since members are initialised in
// that order.
frmFileAssociationAsk::frmFileAssociationAsk(std::string extension, std::filesystem::path dataFolder,
                                             dlg::Prompter& prompter, QWidget* parent)
    : QDialog(parent), extension_(std::move(extension)), dataFolder_(std::move(dataFolder)), prompter_(prompter),
      reply_(extension_) {
    setObjectName(QStringLiteral("frmFileAssociationAsk"));
    setWindowTitle(QStringLiteral("What would you like us to do...."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    auto* cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        b->setDefault(false);
        b->setAutoDefault(true);  // Enter presses the button that has the focus
    }
    auto* lblFormCaption = new QLabel(QStringLiteral(
        "You opened the Quillmark program by clicking on a file. What would you like us to do with the file?"));
    lblFormCaption->setObjectName(QStringLiteral("lblFormCaption"));
    lblFormCaption->setWordWrap(true);
    auto* lblFile = new QLabel(QStringLiteral("File Name: "));
    lblFile->setObjectName(QStringLiteral("lblFile"));
    QFont bold = lblFile->font();
    bold.setBold(true);
    lblFile->setFont(bold);
    auto* lblFileName = new QLabel;
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    // The radio buttons are created without a parent. The dialog's layout adopts them below, and
    // being siblings there is what makes them exclude one another.
    optProcess = new QRadioButton(QStringLiteral("&Process the file as a claim file through the Quillmark"));
    optProcess->setObjectName(QStringLiteral("optProcess"));
    optEdit = new QRadioButton(QStringLiteral("Open the file for &Editing using the Reports and Mail screen"));
    optEdit->setObjectName(QStringLiteral("optEdit"));
    optDoNothing = new QRadioButton(QStringLiteral("Do &Nothing"));
    optDoNothing->setObjectName(QStringLiteral("optDoNothing"));
    optDoNothing->setChecked(true);
    ckDontAskAgain = new QCheckBox(QStringLiteral(
        "&Always perform the action I have selected for files with this extension. Do NOT ask me next time."));
    ckDontAskAgain->setObjectName(QStringLiteral("ckDontAskAgain"));
    auto line = [](const char* name) {
        auto* l = new QFrame;
        l->setObjectName(QString::fromLatin1(name));
        l->setFrameShape(QFrame::HLine);
        return l;
    };

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(lblFile);
    fileRow->addWidget(lblFileName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFormCaption);
    layout->addWidget(line("Line1"));
    layout->addLayout(fileRow);
    layout->addWidget(line("Line2"));
    layout->addWidget(optProcess);
    layout->addWidget(optEdit);
    layout->addWidget(optDoNothing);
    layout->addWidget(ckDontAskAgain);
    layout->addLayout(buttons);
    setTabOrder(cmdOK, cmdCancel);
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &frmFileAssociationAsk::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFileAssociationAsk::cmdCancel_Click);
    // Takes the larger value in each direction, so wide text can grow the window beyond its
    // designed size but not shrink it below that.
    resize(sizeHint().expandedTo(ui::toPixels(QSize(5940, 2955))));
    move(ui::toPixels(QPoint(2760, 3750)));
}

// The reply is set before the store step, so an abort leaves the chosen digit in it. If Edit was
// chosen and the user then uses the close box, the caller gets "2" and not the extension.
void frmFileAssociationAsk::cmdOK_Click() {
    const int action = optProcess->isChecked() ? 1 : optEdit->isChecked() ? 2 : 0;
    reply_ = action == 1 ? "1" : action == 2 ? "2" : "0";
    if (ckDontAskAgain->isChecked()) {
        common::ErrorGuard guard(prompter_, "cmdOK_Click");
        guard.step(10, [&] { storeFileAction(dataFolder_, extension_, action); });
        if (guard.aborted()) return;  // the reply stands; the dialog stays open
    }
    accept();
}

// Only the Cancel button leads here. The close box goes straight to QDialog's reject(), which
// leaves reply_ untouched.
void frmFileAssociationAsk::cmdCancel_Click() {
    reply_ = "4";
    reject();
}

// QDialog would answer Esc with reject(), ending the dialog without a choice. Enter must still
// reach QDialog, which presses the button.
void frmFileAssociationAsk::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // no cancel button
    QDialog::keyPressEvent(event);
}

}  // namespace qm::options
