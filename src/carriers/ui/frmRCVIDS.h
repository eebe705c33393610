// frmRCVIDS, "Modify Receiver ID Numbers": every row of the receiver/payer
// ID table, filled once the window is on the screen, with Add ID / Edit ID
// (the editor frmEditRCVIDS), Remove ID, and a second page that moves every
// ID of one carrier module to another. F3 and Ctrl+F search the IDs (the
// text lasts for the program's run); Esc closes. Every change is written
// when it is made, in AltaPoint mode also into the copies of the table in
// the AltaPoint data folder.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "carriers/receiver_ids.h"
#include "carriers/ui/rule_lists.h"
#include "common/shared_values.h"
#include "platform/db/database.h"
#include "platform/dialogs/prompter.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm::carriers::ui {

class frmRCVIDS : public QDialog {
    Q_OBJECT
public:
    frmRCVIDS(common::SharedValues& shared, dlg::Prompter& prompter, CopyConnector connector = programCopyConnector(),
              QWidget* parent = nullptr);
    ~frmRCVIDS() override;

    // How the editor is shown; exec() unless a test says otherwise.
    void setEditorRunner(std::function<void(QDialog&)> run) { runEditor_ = std::move(run); }

    void tmrGo_Timer();
    void lsvRCVIDS_ColumnClick(int section);
    void lsvRCVIDS_DblClick();
    void cmdAddID_Click();
    void cmdRemoveID_Click();
    void cmdMulti_Click();
    void cmdUpdate_Click();
    void Form_KeyDown(int key, Qt::KeyboardModifiers modifiers);

    // The search text of this program run.
    static std::string& lastSearchText();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    void openEditor(bool addMode);
    void scheduleFill();

    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    std::unique_ptr<db::Database> data_;
    std::unique_ptr<ReceiverIdTable> table_;
    std::vector<CarrierModule> modules_;
    std::function<void(QDialog&)> runEditor_;
    bool fillPending_ = true;
    ListSort sort_;

    QLabel* lblRcvids = nullptr;
    QStackedWidget* picRcvIds = nullptr;
    QTreeWidget* lsvRCVIDS = nullptr;
    QComboBox* cboExistingCarrier = nullptr;
    QComboBox* cboNewCarrier = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QPushButton* cmdAddID = nullptr;
    QPushButton* cmdEditID = nullptr;
    QPushButton* cmdRemoveID = nullptr;
    QPushButton* cmdMulti = nullptr;
    QPushButton* cmdDone = nullptr;
    QProgressBar* progbarLoading = nullptr;
    QLabel* lblSelectedID = nullptr;
    QLabel* lblAction = nullptr;
};

}  // namespace qm::carriers::ui
