// frmPreviousFile: the pick list of a carrier's earlier claim files, finished
// (*.F??) and uncorrected (*.U??), from which one is run again. A child
// window of the main window's MDI area, modeless. Enter processes the
// selected file and Esc closes the window wherever the focus is.
//
// Entry point for the main window's "Prev&ious File" command:
//   frmPreviousFile::open(area, shared, prompter, runs)
#pragma once

#include "batch/pick_previous.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QMdiArea;
class QTreeWidget;

namespace qm::batch {

class frmPreviousFile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 4680;
    static constexpr int kHeightTwips = 4530;

    // Loads the window, or brings the open one to the front.
    static frmPreviousFile* open(QMdiArea* area, common::SharedValues& shared, dlg::Prompter& prompter,
                                 RunStarter& runs);

    // PrevSortKey of this window, kept for the life of the program.
    static SortMemory& sortMemory();

    PreviousFileList& logic() { return logic_; }

public slots:
    void cboLCarrier_Click(int index);
    void lstPreviousFiles_DblClick();
    void cmdCancelPrevFile_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void lstPreviousFiles_ColumnClick(int section);
    void ckShow_Click();
    void selectionChanged();

private:
    void listCarrier(std::string_view handler);
    frmPreviousFile(common::SharedValues& shared, dlg::Prompter& prompter, RunStarter& runs);
    void Form_Load(QMdiArea* area);
    void render();
    void closeWindow();

    PreviousFileList logic_;
    QComboBox* cboLCarrier_ = nullptr;
    QLabel* lblCARABBR_ = nullptr;
    QCheckBox* ckShowFinished_ = nullptr;
    QCheckBox* ckShowUncorrected_ = nullptr;
    QTreeWidget* lstPreviousFiles_ = nullptr;
};

}  // namespace qm::batch
