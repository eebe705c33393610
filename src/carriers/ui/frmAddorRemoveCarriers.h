// frmAddorRemoveCarriers, "Add or Remove Carriers": the master carriers not
// installed on the left, the installed carriers on the right. Moves change
// only the lists; Apply (and OK while Apply is enabled) removes and
// installs carriers to match them. Escape presses "<<< &Remove". Opening
// the window leaves the compaction of Carrier.dbf for the end of the run.
#pragma once

#include <QDialog>
#include <filesystem>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

class QPushButton;
class QTreeWidget;

namespace qm::common {
class ProgramEndTasks;
}

namespace qm::carriers::ui {

class frmAddorRemoveCarriers : public QDialog {
    Q_OBJECT
public:
    // endTasks: where the compaction is left (nullptr: nowhere).
    frmAddorRemoveCarriers(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                           std::filesystem::path placesRoot, common::ProgramEndTasks* endTasks,
                           QWidget* parent = nullptr);

    void Form_Load();
    void cmdAdd_Click();
    void cmdRemove_Click();
    void cmdApply_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void move(QTreeWidget* from, QTreeWidget* to);
    // The widest a list may ask to be, so the window fits the screen.
    int listWidthLimit() const;

    common::SharedValues& shared_;
    reg::Store& store_;
    dlg::Prompter& prompter_;
    std::filesystem::path placesRoot_;
    QTreeWidget* lstMCarrier = nullptr;
    QTreeWidget* lstCarrier = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdOK = nullptr;
};

}  // namespace qm::carriers::ui
