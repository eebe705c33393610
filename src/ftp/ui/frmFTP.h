// The FTP transfer window: connects to a server, browses its directories,
// downloads and uploads files with resume, and shows progress, a coloured
// session log and the session state. No menu of the program opens it.
#pragma once

#include "ftp/ftp_client.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "platform/event/driver.h"
#include "platform/net/raised_error.h"
#include "platform/registry/registry.h"

#include <QWidget>
#include <memory>

// Declared only, since the members below are pointers; code that calls into these widgets has to
// include their Qt headers itself.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm::ftp::ui {

// Keeps references to the prompter and the file chooser and a plain pointer to the settings, so
// whoever creates the window must keep all three alive as long as it exists.
class frmFTP : public QWidget {
    Q_OBJECT
public:
    // With `settings`, an anonymous login uses the password of the setting
    // FtpAnonymousPassword (see ftp_settings.h).
    frmFTP(ev::Driver& driver, dlg::Prompter& prompter, dlg::FileChooser& files, QWidget* parent = nullptr,
           reg::Store* settings = nullptr);
    ~frmFTP() override;

    // Dereferences without a check, so the client must exist by the time of the call. The window
    // keeps ownership, and the reference ends with it.
    CFtpClient& client() { return *m_objFtpClient; }

    void cmdConnect_Click();
    void cmdQuitSession_Click();
    void cmdCloseConnection_Click();
    void cmdCancel_Click();
    void cmdDownload_Click();
    void cmdUpload_Click();
    void ListView1_DblClick();

private:
    void buildControls();
    void hookClient();
    void place(QWidget* w, int left, int top, int width, int height);
    void ShowEventStatus(const std::string& event, int status);
    void showError(const net::RaisedError& e);
    void askForListing(const char* event);
    void fillList();
    void fitColumns();
    void appendLog(const std::string& text, int messageType);
    // A row belongs to its QTreeWidget: don't delete it through this pointer, and don't keep the
    // pointer once the list is cleared.
    QTreeWidgetItem* selectedRow() const;
    QTreeWidgetItem* rowWithKey(const std::string& key) const;

    dlg::Prompter& prompter_;
    dlg::FileChooser& files_;
    // Stays null when the caller passes no settings, so test it before use.
    reg::Store* settings_ = nullptr;
    // Sole owner. Members are destroyed before the QWidget base deletes its children, so the
    // client goes while child widgets still exist.
    std::unique_ptr<CFtpClient> m_objFtpClient;
    double scale_ = 1.0;

    std::string startDirectory_;
    std::string transferName_;
    // 64 bits wide, while QProgressBar counts in int: a size above 2147483647 has to be scaled
    // before it can serve as a bar's range.
    std::int64_t transferSize_ = 0;
    std::string lastUploadName_;

    // The control pointers are null until the controls are created. They own nothing: Qt deletes a
    // widget together with its parent.
    QLineEdit* txtFtpHost = nullptr;
    QLineEdit* txtPortNumber = nullptr;
    QComboBox* cboTransMode = nullptr;
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtTimeOut = nullptr;
    QCheckBox* chkPassMode = nullptr;
    QPushButton* cmdConnect = nullptr;
    QPushButton* cmdQuitSession = nullptr;
    QPushButton* cmdCloseConnection = nullptr;
    QPushButton* cmdCancel = nullptr;
    QTreeWidget* lsvLocalFiles = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* cmdDownload = nullptr;
    QPushButton* cmdUpload = nullptr;
    QLabel* lblTransferInfo = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTextEdit* RichTextBox1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* panel1_ = nullptr;
    QLabel* panel2_ = nullptr;
};

}  // namespace qm::ftp::ui
