// frmAPLookup1: picks one code from a practice's list (insurers,
// guarantors, patients, providers, patient and insurance types). The list is
// ordered by the chosen sort column, remembered per list kind; typing in Find
// narrows it to the rows at or above the text. OK and Enter answer the
// current row's code upper-cased, a double-click answers it as stored,
// Cancel, Escape and the close box answer "".
//
// The rows come from the caller's connection (AltaPoint 5 tables), or in
// PostgreSQL mode from the AltaPoint 7 server: each list query then opens a
// connection of the dialog's own to the last chosen practice database and
// runs the statement with its names lower-cased; searches run on it too.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "altapoint/ap7/selection.h"
#include "altapoint/lookup.h"
#include "platform/apdb/connection.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qm::altapoint {

// The server settings (PGServer, PGPort, PGUser, PGPassword,
// PGLastDatabase) and how a connection to it is opened.
struct PostgresSource {
    const common::SharedValues& shared;
    ap7::ConnectionOpener open;
};

// A sort choice's column ("" for none).
using OrderField = std::function<std::string(std::string_view caption)>;

class frmAPLookup1 : public QDialog {
    Q_OBJECT
public:
    frmAPLookup1(std::string kind, std::string statement, apdb::Connection& connection, reg::Store& settings,
                 dlg::Prompter& prompter, QWidget* parent = nullptr);
    // PostgreSQL mode; `orderField` maps the sort choices to the server's columns.
    frmAPLookup1(std::string kind, std::string statement, PostgresSource server, reg::Store& settings,
                 dlg::Prompter& prompter, QWidget* parent = nullptr, OrderField orderField = DetermineOrderField);

    const std::string& answer() const { return answer_; }

    QLineEdit* searchBox() const { return txtSearchFor_; }
    QComboBox* sortBox() const { return cboSortBy_; }
    QTableWidget* grid() const { return dtaGrid_; }
    QPushButton* okButton() const { return cmdOK_; }
    QPushButton* cancelButton() const { return cmdCancel_; }

    // The list query (run once the dialog is up; public for tests).
    void runList();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmAPLookup1(std::string kind, std::string statement, apdb::Connection* connection,
                 std::optional<PostgresSource> server, reg::Store& settings, dlg::Prompter& prompter, QWidget* parent,
                 OrderField orderField);
    std::string sortColumn() const;
    void showRows(const apdb::Command& command, const char* procedure, bool reconnect);
    void sortChosen(int index);
    void search(const QString& text);
    void answerCurrent(bool upperCase);

    std::string kind_;
    std::string statement_;
    apdb::Connection* connection_;  // the caller's, or the dialog's own in PostgreSQL mode
    std::optional<PostgresSource> server_;
    std::unique_ptr<apdb::Connection> own_;
    OrderField orderField_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    bool known_ = false;
    bool filling_ = false;
    std::string answer_;

    QLineEdit* txtSearchFor_ = nullptr;
    QComboBox* cboSortBy_ = nullptr;
    QTableWidget* dtaGrid_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

// Shows the dialog modally; the answer, "" when nothing was chosen.
std::string LookUpCode(const std::string& kind, const std::string& statement, apdb::Connection& connection,
                       reg::Store& settings, dlg::Prompter& prompter, QWidget* parent);

}  // namespace qm::altapoint
