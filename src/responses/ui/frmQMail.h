// frmQMail, "Report Mailbox": the received reports filed in folders. The
// folder tree on the left, the report list of the selected folder at the
// upper right and the preview of the first selected report below it, under
// the toolbar; two bars between the panes move with the mouse and the split
// returns at the next opening (registry QMAIL PercentH / PercentV). A click
// previews and types a report (a zipped one is unpacked into reports); the
// toolbar, menus, pop-up menus, Del and F4 run the report and folder
// commands; reports are refiled by dragging a folder of the tree onto
// another. A window of its own, modeless.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "finishing/report_request.h"
#include "platform/registry/registry.h"
#include "responses/mailbox_commands.h"
#include "responses/mailbox_folders.h"
#include "responses/mailbox_layout.h"

class QAction;
class QMenu;
class QTextEdit;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm::responses {

class frmQMail : public QMainWindow, public MailboxHandOvers {
    Q_OBJECT
public:
    // Form_Load: the tree, the InBox's reports, the Get Mail button, the split.
    frmQMail(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter, dlg::FileChooser& chooser,
             MailboxShellPort& shell, QWidget* parent = nullptr);
    ~frmQMail() override;

    QTreeWidget* tree() const { return tvwCategories_; }
    QTreeWidget* list() const { return lsvReports_; }
    QTextEdit* preview() const { return rtfPreview_; }
    const MailboxList& state() const { return state_; }
    // The key of the selected folder.
    std::string currentFolder() const;
    // Selects a folder as a click on it does (images, then the list).
    void selectFolder(const std::string& key);
    // Selects list rows by position, as the user does, without running anything.
    void selectRows(const std::vector<bool>& selected);
    float treeFraction() const { return treeFraction_; }
    float listFraction() const { return listFraction_; }
    const std::string& mailCarrierList() const { return mailCarrierList_; }
    // A stand-in for the detail report window (tests).
    void setAckDetailWindow(std::function<void(const std::string&)> show) { ackDetail_ = std::move(show); }

    // MailboxHandOvers
    void openInNotepad(const std::string& file) override;
    void getMail(const std::string& carrierAbbr) override;
    void showAckDetail(const std::string& ackFile) override;

public slots:
    void GetCategories();
    void FillReportsListView();
    void tvwCategories_NodeClick();
    void lsvReports_ItemClick();
    void lsvReports_ColumnClick(int column);
    void mnuOpenReport_Click();
    void mnuViewClaims_Click();
    void mnuAddNote_Click();
    void mnuMark_Click();
    void mnuDeleteReport_Click();
    void mnuEmptyRecycle_Click();
    void mnuAutoAssignTypes_Click() {}
    void mnuNewFolder_Click();
    void mnuRenameCategory_Click();
    void mnuDeleteCategory_Click();
    void mnuReportProperties_Click();
    void mnuAddReport_Click();
    void mnuCategories_Click();
    void mnuPreview_Click();
    void tbrQMail_ButtonClick(const std::string& key);
    void tbrQMail_ButtonMenuClick(const std::string& key);
    // A drag over the tree at `pos` (viewport pixels): the drop-target mark
    // and the scroll bands.
    void tvwCategories_DragOver(const QPoint& pos);
    // The drop: the selected reports go to the marked folder.
    void tvwCategories_DragDrop();
    void Timer1_Timer();
    // The key of the folder marked as the drop target ("" for none).
    std::string dropTarget() const;
    bool scrollTimerOn() const;

    void ArrangeControls();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    MailboxContext context();
    void buildToolbar();
    void buildMenus();
    void loadCarriers();
    void loadSplit();
    void saveSplit();
    void runAction(const ToolbarAction& action);
    void repaintList();
    void takeSelection();
    void showPreview(const PreviewOutcome& outcome);
    // Previews the first selected row; `automatic`: after a refill.
    void previewFirstSelected(bool automatic);
    void setDropTarget(QTreeWidgetItem* item);
    QTreeWidgetItem* folderItem(const std::string& key) const;
    bool surfaceMouse(QEvent* event);
    bool treeMouse(QEvent* event);
    void beginTreeDrag();

    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    dlg::FileChooser& chooser_;
    MailboxShellPort& shell_;
    std::function<void(const std::string&)> ackDetail_;
    std::unique_ptr<finishing::ReportWindow> reportWindow_;

    FolderTree folders_;
    MailboxList state_;
    MailboxSort sort_;
    std::string previewedFile_;  // the report the pane shows
    std::string mailCarrierList_;
    float treeFraction_ = 0;
    float listFraction_ = 0;
    bool draggingTree_ = false;
    bool draggingPreview_ = false;
    QPoint dragOver_;
    int dragScrollDirection_ = 0;
    QPoint treePressAt_;
    bool treePressLeft_ = false;
    bool loaded_ = false;

    QWidget* surface_;
    QWidget* tbrQMail_;
    QToolButton* getMailButton_ = nullptr;
    QWidget* Picture1_;
    QWidget* Picture2_;
    QWidget* Picture3_;
    QTreeWidget* tvwCategories_;
    QTreeWidget* lsvReports_;
    QTextEdit* rtfPreview_;
    QTimer* Timer1_;
    QAction* mnuCategories_ = nullptr;
    QAction* mnuPreview_ = nullptr;
    QMenu* mnuCategoryPopup_ = nullptr;
    QMenu* mnuTrashCanPopup_ = nullptr;
    QMenu* mnuReportsPopup_ = nullptr;
    QTreeWidgetItem* dropTarget_ = nullptr;
};

}  // namespace qm::responses
