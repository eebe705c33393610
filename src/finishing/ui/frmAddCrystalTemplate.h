// frmAddCrystalTemplate ("Add Crystal Reports Template"): the modal editor of
// the report template lists SUM_RPTS, ERR_RPTS and HX_RPTS of the data folder
// (finishing/report_templates.h). The opener sets the list to show
// ("Summary Reports", "Error Reports" or "History Reports"); the first tick
// of tmrGo selects it. The record navigator dtaReports moves through the
// rows; the text boxes edit the current row (stored when the navigator moves
// or the window closes); Add starts a new row, Remove deletes the current one
// (never the last one left) and closes the window, setting TableToPack.
// Whenever the window closes it first checks that every listed template file
// exists, and stays open on the first problem row otherwise.
//
// Entry point for the options dialog:
//   frmAddCrystalTemplate::edit("Error Reports", shared, prompter, parent);
// shows the editor and, after a removal, compacts the list's table.
#pragma once

// The shared values come before any Qt header (a member is named like a Qt macro).
#include "common/shared_values.h"

#include <QDialog>
#include <QString>

#include "finishing/report_templates.h"
#include "platform/dialogs/prompter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace qm::finishing {

class frmAddCrystalTemplate : public QDialog {
    Q_OBJECT
public:
    frmAddCrystalTemplate(common::SharedValues& shared, dlg::Prompter& prompter, QWidget* parent = nullptr);

    // The opener's choice of list, applied by the first tick of tmrGo.
    void setReportType(const QString& comboText) { openingText_ = comboText; }

    // Shows the editor modally on the list named; when it has closed and a
    // row was removed, compacts that table (PackDBF) and empties TableToPack.
    static void edit(const QString& reportType, common::SharedValues& shared, dlg::Prompter& prompter,
                     QWidget* parent = nullptr);

    TemplateList& list() { return list_; }

public slots:
    void done(int result) override;

private slots:
    void tmrGo_Timer();
    void cboReportType_Click();
    void cmdBrowse_Click();
    void cmdAdd_Click();
    void cmdRemove_Click();
    void cmdDone_Click();
    void navigate(int how);

private:
    void Form_Load();
    void showRow();
    bool Form_Unload();

    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    TemplateList list_;
    QString openingText_;

    QLabel* lblCrystalTemplates_ = nullptr;
    QLabel* lblShowReports_ = nullptr;
    QComboBox* cboReportType_ = nullptr;
    QWidget* dtaReports_ = nullptr;
    QLabel* lblDescription_ = nullptr;
    QLineEdit* txtRptDescription_ = nullptr;
    QLabel* lblRptFile_ = nullptr;
    QLineEdit* txtRptFile_ = nullptr;
    QPushButton* cmdBrowse_ = nullptr;
    QPushButton* cmdAdd_ = nullptr;
    QPushButton* cmdRemove_ = nullptr;
    QPushButton* cmdDone_ = nullptr;
    QTimer* tmrGo_ = nullptr;
};

}  // namespace qm::finishing
