// frmReports, "View Reports": the list of received report files registered in
// RPTS. Loading it picks up the drop folder and lists the unread reports; the
// window searches the reports' text, sorts by any column (every header click
// reverses the order), marks reports read, adds a file by hand, opens reports
// by their kind and opens the claim file a report answers. Shift+F5 opens
// frmReadClaimFile; Esc closes the window, as Close does. A child window of
// the main window's MDI area, modeless.
#pragma once

#include <QWidget>

#include "responses/report_view.h"

class QComboBox;
class QLineEdit;
class QMdiArea;
class QPushButton;
class QTreeWidget;

namespace qm::responses {

class frmReports : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHelpTopic = 10000;
    static constexpr int kDesignWidthTwips = 6615;
    static constexpr int kDesignHeightTwips = 3690;

    // Form_Load: the pick-up, then the unread reports.
    frmReports(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
               dlg::FileChooser& chooser, ReportHandOvers& handOvers, QWidget* parent = nullptr);

    QTreeWidget* list() const { return lsvReports_; }
    const ReportListState& state() const { return state_; }

    // Refills the list from RPTS; "" lists by the display box.
    void FillReportsListBox(const std::string& strSearchFor);

public slots:
    void cboDisplay_Click();
    void cmdSearch_Click();
    void cmdView_Click();
    void cmdMark_Click();
    void cmdBrowse_Click();
    void cmdViewClaims_Click();
    void cmdClose_Click();
    void lsvReports_ColumnClick(int column);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ReportListContext context();
    void takeSelection();
    void repaintList();
    void applySort();

    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    dlg::FileChooser& chooser_;
    ReportHandOvers& handOvers_;
    ReportListState state_;
    int sortSubItem_ = -1;  // -1 until the first header click
    bool ascending_ = false;

    QLineEdit* txtSearchWithin_;
    QPushButton* cmdSearch_;
    QComboBox* cboDisplay_;
    QTreeWidget* lsvReports_;
    QPushButton* cmdView_;
    QPushButton* cmdMark_;
    QPushButton* cmdBrowse_;
    QPushButton* cmdViewClaims_;
    QPushButton* cmdClose_;
};

}  // namespace qm::responses
