// frmMigrationWizard: the modeless "Migration Wizard" that retires the
// folder of an older installation after an upgrade.
#pragma once

#include <QDialog>
#include <filesystem>
#include <string>

#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

class QLineEdit;
class QRadioButton;
class QPushButton;

namespace qm::setup::ui {

class frmMigrationWizard : public QDialog {
    Q_OBJECT
public:
    frmMigrationWizard(reg::Store& store, dlg::Prompter& prompter, std::string dataFolder,
                       std::filesystem::path programFile, const std::string& oldFolder, QWidget* parent = nullptr);

    void migrate();  // the "&Migrate" button

private:
    reg::Store& store_;
    dlg::Prompter& prompter_;
    std::string dataFolder_;
    std::filesystem::path programFile_;
    QLineEdit* txtOldProgPath_ = nullptr;
    QLineEdit* txtClaimDate_ = nullptr;
    QRadioButton *optMoveAll_ = nullptr, *optMoveNone_ = nullptr, *optMoveOnlyNewer_ = nullptr;
};

}  // namespace qm::setup::ui
