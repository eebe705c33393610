// The twin pick windows frmNewFile and frmLastFile: the found claim files in
// a list (newest first), sorted by a header click, and the buttons that
// queue all or the selected files and start the run. Child windows of the
// main window's MDI area, opened at its top-left corner, modeless.
#pragma once

#include "batch/pick_lists.h"

#include <QWidget>

class QCheckBox;
class QMdiArea;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm::batch {

class PickFileWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 6840;
    static constexpr int kHeightTwips = 3495;

    PickList& logic() { return logic_; }
    QTreeWidget* list() const { return list_; }

public slots:
    void cmdProcessAll_Click();
    void cmdProcessSelected_Click();
    void cmdCancel_Click();

protected:
    PickFileWindow(PickListKind kind, common::SharedValues& shared, dlg::Prompter& prompter, reg::Store& settings,
                   RunStarter& runs, SortMemory& memory, QWidget* parent = nullptr);
    // Form_Load, then shown in the area.
    void Form_Load(QMdiArea* area);

private slots:
    void ColumnClick(int section);
    void selectionChanged();

private:
    void render();
    void closeWindow();
    bool neverShowAgain() const;

    PickList logic_;
    QTreeWidget* list_ = nullptr;
    QCheckBox* ckNeverShowAgain_ = nullptr;
    QPushButton* cmdProcessSelected_ = nullptr;
    QPushButton* cmdProcessAll_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace qm::batch
