/*
 * Asks for a name and a parent folder and adds a mailbox folder there. The constructor fills the
 * tree from the folders of the data folder; OK reads the name box and the tree's current item and
 * leaves the checks and the adding to AddFolder. The dialog closes as accepted when the folder was
 * added, so a caller can take that result as the sign to show its folders anew.
 */
#include "responses/ui/frmAddCategory.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "common/error_guard.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"
#include "responses/mailbox_folders.h"
#include "responses/ui/mailbox_tree.h"

namespace qm::responses {

// The prompter is kept as a reference and has to outlive the dialog; the data folder's path is the
// dialog's own.
frmAddCategory::frmAddCategory(std::filesystem::path dataFolder, dlg::Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dataFolder_(std::move(dataFolder)),
      prompter_(prompter) {
    setObjectName(QStringLiteral("frmAddCategory"));
    setWindowTitle(QStringLiteral("Add a Folder"));
    setFixedSize(ui::toPixels(QSize(5310, 3930)));
    auto* label1 = new QLabel(QStringLiteral("Please Choose a Name for the new Folder:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(ui::toPixels(QRect(120, 120, 3615, 255)));
    txtFolderName_ = new QLineEdit(this);
    txtFolderName_->setObjectName(QStringLiteral("txtFolderName"));
    txtFolderName_->setGeometry(ui::toPixels(QRect(120, 360, 3615, 285)));
    auto* label2 = new QLabel(QStringLiteral("Select the folder in which to create the new folder:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setGeometry(ui::toPixels(QRect(120, 720, 3855, 255)));
    tvwCategories_ = new QTreeWidget(this);
    tvwCategories_->setObjectName(QStringLiteral("tvwCategories"));
    tvwCategories_->setHeaderHidden(true);
    tvwCategories_->setGeometry(ui::toPixels(QRect(120, 1080, 3615, 2415)));
    cmdOK_ = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(ui::toPixels(QRect(4080, 240, 1095, 375)));
    // As the default button, OK is also pressed by Enter in the name box.
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(ui::toPixels(QRect(4080, 720, 1095, 375)));
    connect(cmdOK_, &QPushButton::clicked, this, &frmAddCategory::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmAddCategory::cmdCancel_Click);

    // Form_Load: the root and InBox with the user's folders; InBox chosen.
    fillFolderTree(tvwCategories_, GetCategories(dataFolder_, prompter_, false));
}

void frmAddCategory::cmdOK_Click() {
    common::ErrorGuard guard(prompter_, "cmdOK_Click");
    // Any value but Added would do as a start: if the step ends before AddFolder returns, the
    // dialog must not close as if a folder had been made.
    AddFolderResult result = AddFolderResult::EmptyName;
    guard.step(10, [&] {
        const std::string parent = folderKeyOf(tvwCategories_->currentItem());
        // The name goes from Qt's Unicode to code page 1252. An empty key from the tree means
        // InBox as the parent.
        result = AddFolder(dataFolder_, ui::toCp1252(txtFolderName_->text()),
                           parent.empty() ? std::string(kInBoxKey) : parent, prompter_);
    });
    // With any other result the dialog stays open and the typed name is still there to be changed.
    if (result == AddFolderResult::Added) accept();
}

void frmAddCategory::cmdCancel_Click() { reject(); }

}  // namespace qm::responses
