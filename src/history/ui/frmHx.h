// frmHx "Claims Submission History" and frmPurgeHx "Purge History Table":
// child windows of the main window's MDI area, one instance each.
//
// F1 sets nothing off: there are no help files here, so the windows only
// keep their help number in HelpTopicID.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QAbstractTableModel>
#include <QWidget>
#include <memory>
#include <vector>

#include "batch/pick_sort.h"
#include "finishing/report_request.h"
#include "history/history_filter.h"
#include "history/history_list.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace qm::history {

struct HistoryServices {
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    // Stand-ins for tests; null: the Qt dialogs and windows.
    dlg::FileChooser* files = nullptr;
    finishing::ReportWindow* reportWindow = nullptr;
    finishing::TextReportViewer* textViewer = nullptr;
};

// The list's rows for the view, texts as Windows-1252 bytes.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    std::vector<HistoryRow>& rows() { return rows_; }
    // Tells the view the rows changed.
    void reset();

private:
    std::vector<HistoryRow> rows_;
};

// Shared filter controls of both windows.
struct FilterControls {
    QRadioButton* optDateLookup = nullptr;
    QComboBox* cboDateField = nullptr;
    QComboBox* cboDateSign = nullptr;
    QLineEdit* txtDateValue = nullptr;
    QRadioButton* optContainsLookup = nullptr;
    QComboBox* cboContainsField = nullptr;
    QLineEdit* txtContainsValue = nullptr;

    HistoryFilter filter() const;
    QWidget* control(FilterControl which) const;
};

class frmHx : public QWidget {
    Q_OBJECT
public:
    frmHx(HistoryServices services, QWidget* parent = nullptr);
    ~frmHx() override;

    // Shows the loaded window in front, or loads and shows it.
    static frmHx* open(QMdiArea* area, HistoryServices services);

    HistoryModel& model() { return model_; }
    QTreeView* list() const { return lstHx_; }

public slots:
    void tmrAddlstHx_Timer();
    void cmdLookup_Click();
    void cmdClearFilters_Click();
    void cmdPrintLookup_Click();
    void cmdExport_Click();
    void lstHx_ColumnClick(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The fill: rows matching `condition` (all without one) appended.
    void fill(const HistoryCondition* condition);

    HistoryServices services_;
    std::unique_ptr<dlg::FileChooser> ownFiles_;
    std::unique_ptr<finishing::ReportWindow> ownReportWindow_;
    std::unique_ptr<finishing::TextReportViewer> ownTextViewer_;
    HistoryModel model_;
    batch::ListSort sort_{0, false, true};
    batch::SortMemory sortMemory_;

    FilterControls filters_;
    QRadioButton* optReplace_ = nullptr;
    QRadioButton* optAdd_ = nullptr;
    QTreeView* lstHx_ = nullptr;
    QLabel* lblShowing_ = nullptr;
    QLabel* lblSortedBy_ = nullptr;
    QProgressBar* prbGettingData_ = nullptr;
};

class frmPurgeHx : public QWidget {
    Q_OBJECT
public:
    frmPurgeHx(HistoryServices services, QWidget* parent = nullptr);
    static frmPurgeHx* open(QMdiArea* area, HistoryServices services);

public slots:
    void cmdPurge_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HistoryServices services_;
    FilterControls filters_;
};

}  // namespace qm::history
