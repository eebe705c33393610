/*
 * Builds the wizard's dialog and hands what the user entered to the migration routine. The
 * constructor creates the controls and ties Cancel to the dialog's reject and Migrate to
 * migrate(). That method gathers folder, claim choice and date into one MigrationChoices and
 * leaves the checks, the confirmation and the file work to migrateOldInstallation(). Text is
 * converted between Qt's strings and the program's CP1252 strings at this border.
 */
#include "setup/ui/frmMigrationWizard.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/cp1252.h"
#include "setup/migration.h"

namespace qm::setup::ui {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

// The store and the prompter are kept as references, so both must outlive the dialog; the two
// paths are its own copies.
frmMigrationWizard::frmMigrationWizard(reg::Store& store, dlg::Prompter& prompter, std::string dataFolder,
                                       std::filesystem::path programFile, const std::string& oldFolder,
                                       QWidget* parent)
    : QDialog(parent), store_(store), prompter_(prompter), dataFolder_(std::move(dataFolder)),
      programFile_(std::move(programFile)) {
    setObjectName(QStringLiteral("frmMigrationWizard"));
    setWindowTitle(tr("Migration Wizard"));
    // The dialog deletes itself when it is closed, so it must be created with new and not be
    // touched afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* label1 = new QLabel(
        tr("The Migration Wizard is designed especially for people who have upgraded their Quillmark or "
           "Tallowbright program from a previous version. Since those previous versions do not have an uninstall "
           "routine, we thought we would offer to uninstall those files for you. The Migration wizard will move "
           "those files you might want from the previous installation to the new program installation, and then "
           "delete the rest."),
        this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setWordWrap(true);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    auto* lblOldProgPath = new QLabel(tr("Location of Older Quillmark Version:"), this);
    lblOldProgPath->setObjectName(QStringLiteral("lblOldProgPath"));
    txtOldProgPath_ = new QLineEdit(fromCp1252(oldFolder), this);
    txtOldProgPath_->setObjectName(QStringLiteral("txtOldProgPath"));
    auto* frame1 = new QGroupBox(tr("Move claim files from my older installation to this one"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    optMoveAll_ = new QRadioButton(tr("Move ALL claim files"), frame1);
    optMoveAll_->setObjectName(QStringLiteral("optMoveAll"));
    optMoveNone_ = new QRadioButton(tr("Don't move any claim files"), frame1);
    optMoveNone_->setObjectName(QStringLiteral("optMoveNone"));
    optMoveOnlyNewer_ = new QRadioButton(tr("Move only claim files newer than this date:"), frame1);
    optMoveOnlyNewer_->setObjectName(QStringLiteral("optMoveOnlyNewer"));
    // migrate() takes anything but the first two buttons as NewerThan, so a starting choice has to
    // be set here.
    optMoveAll_->setChecked(true);
    txtClaimDate_ = new QLineEdit(frame1);
    txtClaimDate_->setObjectName(QStringLiteral("txtClaimDate"));
    // The mask supplies the slashes and shows _ for a digit not yet typed, so a half-filled date
    // reaches claimDateOf() with underscores and is refused there.
    txtClaimDate_->setInputMask(QStringLiteral("99/99/99;_"));
    auto* fg = new QGridLayout(frame1);
    fg->addWidget(optMoveAll_, 0, 0);
    fg->addWidget(optMoveNone_, 1, 0);
    fg->addWidget(optMoveOnlyNewer_, 2, 0);
    fg->addWidget(txtClaimDate_, 2, 1);
    auto* cmdCancel = new QPushButton(tr("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* cmdMigrate = new QPushButton(tr("&Migrate"), this);
    cmdMigrate->setObjectName(QStringLiteral("cmdMigrate"));
    // Otherwise Enter in a text box could press one of the buttons, and one of them starts a
    // deletion.
    for (QPushButton* b : {cmdCancel, cmdMigrate}) b->setAutoDefault(false);

    auto* path = new QHBoxLayout;
    path->addWidget(lblOldProgPath);
    path->addWidget(txtOldProgPath_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    buttons->addWidget(cmdMigrate);
    auto* v = new QVBoxLayout(this);
    v->addWidget(label1);
    v->addWidget(line);
    v->addLayout(path);
    v->addWidget(frame1);
    v->addLayout(buttons);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdMigrate, &QPushButton::clicked, this, &frmMigrationWizard::migrate);
    // With the focus on Cancel, a space bar hit by chance does not start the migration.
    cmdCancel->setFocus();
}

void frmMigrationWizard::migrate() {
    MigrationChoices choices;
    choices.oldFolder = toCp1252(txtOldProgPath_->text());
    choices.move = optMoveAll_->isChecked() ? ClaimMove::All : optMoveNone_->isChecked() ? ClaimMove::None
                                                                                      : ClaimMove::NewerThan;
    // displayText() keeps the _ of a missing digit, which text() would drop, so claimDateOf() gets
    // the eight characters it counts on.
    choices.claimDate = toCp1252(txtClaimDate_->displayText());
    // The result is not used: the routine has shown its own messages by then, and the dialog stays
    // open, so after a refusal the user can correct the entry and try again.
    migrateOldInstallation(store_, prompter_, dataFolder_, choices, protectedFolders(dataFolder_, programFile_));
}

}  // namespace qm::setup::ui
