// frmMatrix, "Modify Carrier Matrix": one matrix of one carrier as a sortable
// list, filled once the window is on the screen (with a progress bar). F3 and
// Ctrl+F search the first column (the search text lasts for the program's
// run); Edit Selected and a double-click open the row editor for each
// selected row and write that row into the table after the editor closes,
// however it was closed.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "carriers/matrix.h"
#include "carriers/ui/rule_lists.h"
#include "platform/db/database.h"
#include "platform/dialogs/prompter.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace qm::carriers::ui {

class frmMatrix : public QDialog {
    Q_OBJECT
public:
    // `table` is the setup window's choice: "MATRIX" or an X12 matrix's name.
    frmMatrix(std::string carrierFolder, std::string table, dlg::Prompter& prompter, QWidget* parent = nullptr);
    ~frmMatrix() override;

    // The carrier's own separator characters, refused in fixed values with
    // the standard ones.
    void setCarrierSeparators(std::string separators) { separators_ = std::move(separators); }

    // How a row editor is shown; exec() unless a test says otherwise.
    void setEditorRunner(std::function<void(QDialog&)> run) { runEditor_ = std::move(run); }

    // The fill (runs once, on the first turn of the event loop after showing).
    void tmrFillListBox_Timer();
    void cmdEditSelected_Click();
    void Form_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void lsvMatrix_ColumnClick(int section);

    // The search text of this program run.
    static std::string& searchText();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string folder_;
    std::string table_;
    MatrixKind kind_;
    std::string separators_;
    dlg::Prompter& prompter_;
    std::unique_ptr<db::Database> carrierDb_;
    std::function<void(QDialog&)> runEditor_;
    bool filled_ = false;
    ListSort sort_;

    QLabel* lblHeader = nullptr;
    QTreeWidget* lsvMatrix = nullptr;
    QProgressBar* progbarLoading = nullptr;
    QPushButton* cmdEditSelected = nullptr;
    QPushButton* cmdDone = nullptr;
};

}  // namespace qm::carriers::ui
