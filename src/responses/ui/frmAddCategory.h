// frmAddCategory, "Add a Folder": the name of a new mailbox folder and the
// folder to create it in (the root, InBox or a user folder; InBox chosen
// first). OK adds the folder and closes, unless the name is taken; Cancel
// closes. Modal.
#pragma once

#include <QDialog>
#include <filesystem>

#include "platform/dialogs/prompter.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace qm::responses {

class frmAddCategory : public QDialog {
    Q_OBJECT
public:
    frmAddCategory(std::filesystem::path dataFolder, dlg::Prompter& prompter, QWidget* parent = nullptr);

    QLineEdit* nameBox() const { return txtFolderName_; }
    QTreeWidget* tree() const { return tvwCategories_; }

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    std::filesystem::path dataFolder_;
    dlg::Prompter& prompter_;
    QLineEdit* txtFolderName_;
    QTreeWidget* tvwCategories_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

}  // namespace qm::responses
