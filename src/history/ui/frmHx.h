// frmHx "Claims Submission History" and frmPurgeHx "Purge History Table":
// child windows of the main window's MDI area, one instance each.
//
// F1 shows the program's help page of HelpTopicID (9000 for the history,
// 8000 for the purge, unless another window has set it since). Done, the
// close box and the end of a purge close the whole child window.
//
// The history list fills on a thread of its own (history_fill.h): the window
// draws at once, shows the fill's progress and can be closed at any time;
// Lookup, Print and Export wait until the fill has finished.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QAbstractTableModel>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "batch/pick_sort.h"
#include "finishing/report_request.h"
#include "history/history_fill.h"
#include "history/history_filter.h"
#include "history/history_list.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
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
class QTimer;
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
    dlg::HelpPort* help = nullptr;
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

    std::vector<HistoryRow>& rows() { return list_.rows; }
    KeyedHistoryRows& keyedRows() { return list_; }
    // Tells the view the rows changed.
    void reset();

private:
    KeyedHistoryRows list_;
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
    // True while a fill is reading rows.
    bool filling() const { return fill_ != nullptr; }

    // A purge is about to change HISTORY: a fill still reading is stopped
    // (true when there was one), to start again from the beginning by
    // resumeFill() once the purge is over.
    bool holdFill();
    void resumeFill();

public slots:
    void tmrAddlstHx_Timer();
    void cmdLookup_Click();
    void cmdClearFilters_Click();
    void cmdPrintLookup_Click();
    void cmdExport_Click();
    void lstHx_ColumnClick(int column);
    void cmdDone_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starts the fill: rows matching `condition` (all without one), added to
    // the list (after emptying it when `replace`) once read.
    void fill(std::optional<HistoryCondition> condition, bool replace);
    // Moves the progress bar and takes the rows of a finished fill.
    void followFill();
    void finishFill();
    void setFilling(bool on);

    HistoryServices services_;
    std::unique_ptr<dlg::FileChooser> ownFiles_;
    std::unique_ptr<dlg::HelpPort> ownHelp_;
    std::unique_ptr<finishing::ReportWindow> ownReportWindow_;
    std::unique_ptr<finishing::TextReportViewer> ownTextViewer_;
    HistoryModel model_;
    batch::ListSort sort_{0, false, true};
    batch::SortMemory sortMemory_;
    ReportSources reportSources_;
    std::unique_ptr<BackgroundFill> fill_;
    bool fillReplaces_ = true;
    // The fill a purge stopped: its lookup, and that one was held.
    std::optional<HistoryCondition> heldCondition_;
    bool fillHeld_ = false;
    QTimer* tmrAddlstHx_ = nullptr;
    QTimer* fillTimer_ = nullptr;

    FilterControls filters_;
    QPushButton* cmdLookup_ = nullptr;
    QPushButton* cmdPrintLookup_ = nullptr;
    QPushButton* cmdExport_ = nullptr;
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
    void cmdDone_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HistoryServices services_;
    std::unique_ptr<dlg::HelpPort> ownHelp_;
    FilterControls filters_;
};

}  // namespace qm::history
