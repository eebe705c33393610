// The FTP window's doings for the sweeps' program: its window, offscreen, on
// the Qt event loop, connected to the tests' FTP server on loopback (its
// folder the installation's out/ftp-site, outside the data folder: the
// payer's server, the same for every workstation):
//   ftp-download  the server's remittance (more_roads.h) downloaded into the
//                 data folder's Downloads, as the user saves it there
//   ftp-upload    the data folder's claim file of more_roads.h uploaded
// Each answers the window's questions as the careful user does, waits for
// the transfer's end, and tells it with "end ftp-download <status>".
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ftp/ftp_client.h"
#include "ftp/ui/frmFTP.h"
#include "platform/fs/fs.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/ui/qt_event_driver.h"
#include "support/ftp_server.h"
#include "support/sweep/more_roads.h"
#include "support/sweep/offscreen_application.h"
#include "support/sweep/sweep_program.h"

namespace {

using namespace qm;
using sweep_program::Context;
using sweep_program::tell;
namespace stdfs = std::filesystem;

// Serves the window's events until `done` holds; false when it did not
// within the time a transfer of the road's files may take.
bool serveUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The window connected to the payer's server, its listing shown.
struct ConnectedWindow {
    explicit ConnectedWindow(Context& c)
        : server(siteOf(c).string()), form(driver, c.user, chooser, nullptr, &c.store) {
        form.show();
        find<QLineEdit>("txtFtpHost")->setText("127.0.0.1");
        find<QLineEdit>("txtPortNumber")->setText(QString::number(server.port()));
        find<QLineEdit>("txtUserName")->setText("user");
        find<QLineEdit>("txtPassword")->setText("secret");
        find<QPushButton>("cmdConnect")->click();
        connected = serveUntil([&] { return panel2().rfind("OnConnect - ", 0) == 0; }) &&
                    panel2() == "OnConnect - arStatusOk" &&
                    serveUntil([&] { return !form.client().Busy() && list()->topLevelItemCount() > 0; });
    }
    static stdfs::path siteOf(const Context& c) {
        const stdfs::path installation = sweep_program::installationOf(c);
        return installation / "out" / "ftp-site";
    }
    template <class T>
    T* find(const char* name) {
        return form.findChild<T*>(name);
    }
    QTreeWidget* list() { return find<QTreeWidget>("ListView1"); }
    std::string panel2() { return find<QLabel>("StatusBar1_Panel2")->text().toStdString(); }
    bool select(const std::string& name) {
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            if (list()->topLevelItem(i)->text(0).toStdString() == name) {
                list()->setCurrentItem(list()->topLevelItem(i));
                return true;
            }
        return false;
    }
    // Waits for the transfer's event; its status text ("" when none came).
    std::string transferEnded(const std::string& event) {
        if (!serveUntil([&] { return panel2().rfind(event + " - ", 0) == 0; })) return "";
        const std::string status = panel2();
        serveUntil([&] { return !form.client().Busy(); });
        return status;
    }

    testsupport::FtpServer server;
    ui::QtEventDriver driver;
    dlg::ScriptedFileChooser chooser;
    ftp::ui::frmFTP form;
    bool connected = false;
};

void ftpDownload(Context& c) {
    if (c.shared.DataFolder.empty()) return;
    sweep_program::offscreenApplication();
    ConnectedWindow w(c);
    if (!w.connected) {
        tell("box", "ftp | the server could not be reached: " + w.panel2());
        tell("end", "ftp-download Aborted");
        return;
    }
    if (!w.select(sweep_program::kFtpRemittance)) {
        tell("end", "ftp-download no such file listed");
        return;
    }
    const stdfs::path to = stdfs::path(c.shared.DataFolder) / "Downloads" / sweep_program::kFtpRemittance;
    // The user's folder for downloads, made as the program makes a folder
    // of the data folder (a shared folder's group).
    fs::makeFolders(to.parent_path());
    w.chooser.choose(to.string());
    w.form.cmdDownload_Click();
    if (!w.form.client().Busy()) {
        tell("end", "ftp-download not started");
        return;
    }
    const std::string status = w.transferEnded("OnDownloadFile");
    tell("end", "ftp-download " + (status.empty() ? std::string("no answer") : status));
}

void ftpUpload(Context& c) {
    if (c.shared.DataFolder.empty()) return;
    sweep_program::offscreenApplication();
    ConnectedWindow w(c);
    if (!w.connected) {
        tell("box", "ftp | the server could not be reached: " + w.panel2());
        tell("end", "ftp-upload Aborted");
        return;
    }
    const stdfs::path from = stdfs::path(c.shared.DataFolder) / sweep_program::kFtpClaimFile;
    w.chooser.choose(from.string());
    w.form.cmdUpload_Click();
    if (!w.form.client().Busy()) {
        tell("end", "ftp-upload not started");
        return;
    }
    const std::string status = w.transferEnded("OnUploadFile");
    tell("end", "ftp-upload " + (status.empty() ? std::string("no answer") : status));
}

const sweep_program::AddDoing download{"ftp-download", ftpDownload};
const sweep_program::AddDoing upload{"ftp-upload", ftpUpload};

}  // namespace
