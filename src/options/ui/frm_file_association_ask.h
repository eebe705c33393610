// frmFileAssociationAsk: "What would you like us to do...." — asked when the
// program was started with a file whose extension has no stored answer.
// reply(): "1" process, "2" edit, "0" nothing (OK), "4" Cancel, and the
// extension itself when the window was closed through its close box. With
// "Always perform..." ticked, OK stores the answer as the extension's ACTION
// in FILE_EXT (options/file_associations.h).
#pragma once

#include <QDialog>

#include <filesystem>
#include <string>

#include "platform/dialogs/prompter.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qm::options {

class frmFileAssociationAsk : public QDialog {
    Q_OBJECT
public:
    frmFileAssociationAsk(std::string extension, std::filesystem::path dataFolder, dlg::Prompter& prompter,
                          QWidget* parent = nullptr);

    const std::string& reply() const { return reply_; }

    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string extension_;
    std::filesystem::path dataFolder_;
    dlg::Prompter& prompter_;
    std::string reply_;
    QRadioButton* optProcess = nullptr;
    QRadioButton* optEdit = nullptr;
    QRadioButton* optDoNothing = nullptr;
    QCheckBox* ckDontAskAgain = nullptr;
};

}  // namespace qm::options
