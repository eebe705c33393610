// The out-box's FTP send for the sweeps' program:
//   send-ftp  each waiting file of MC goes to the payer's FTP server (the
//             tests' loopback server, its folder the installation's
//             out/web-ftp-<pid>/site-files/, outside the data folder) under
//             a name of its own. The send is written down as under way
//             first; a file the upload completed is stamped sent, one it
//             did not has its mark taken back, as the terminal's send does.
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "batch/sent_marks.h"
#include "common/date_time.h"
#include "ftp/ftp_client.h"
#include "platform/db/database.h"
#include "platform/event/poll_driver.h"
#include "platform/fs/fs.h"
#include "support/ftp_server.h"
#include "support/sweep/outbox_files.h"
#include "support/sweep/sweep_program.h"
#include "transmission/terminal/filing.h"

namespace {

using namespace qm;
using sweep_program::tell;
namespace stdfs = std::filesystem;

// One upload of `file` as `remote`; the client's last status (-1: none came
// within the time allowed).
int uploadOnce(ev::PollDriver& loop, ftp::CFtpClient& client, const std::string& file, const std::string& remote) {
    int status = -1;
    client.OnUploadFile = [&](int s) { status = s; };
    client.UploadFile(file, remote, 0);
    loop.runUntil([&] { return status >= 0; }, std::chrono::seconds(30));
    return status;
}

const sweep_program::AddDoing sendFtp{"send-ftp", [](sweep_program::Context& c) {
    if (c.shared.DataFolder.empty()) return;
    const std::vector<std::string> files = outboxFilesOf(c, "MC");
    if (files.empty()) {
        tell("end", "send-ftp 0");
        return;
    }
    const stdfs::path out = sweep_program::installationOf(c) / "out";
    const stdfs::path site = out / ("web-ftp-" + std::to_string(static_cast<long>(::getpid())));
    stdfs::create_directories(site / "site-files");
    testsupport::FtpServer server((site / "site-files").string());
    ev::SteadyClock clock;
    ev::PollDriver loop(clock);
    ftp::CFtpClient client(loop);
    int connected = -1;
    client.OnConnect = [&](int s) { connected = s; };
    client.FtpServer("127.0.0.1");
    client.RemotePort(server.port());
    client.UserName("user");
    client.Password("secret");
    client.Connect();
    loop.runUntil([&] { return connected >= 0; }, std::chrono::seconds(15));
    if (connected != ftp::arStatusOk) {
        tell("box", "ftp | the server could not be reached");
        tell("end", "send-ftp Aborted");
        return;
    }
    db::Database data(c.shared.DataFolder);
    int sent = 0, uploads = 0;
    for (const auto& file : files) {
        const std::string name = stdfs::path(file).filename().string();
        std::string error;
        if (!batch::markSendUnderWay(data, file, "MC", common::DateTime::now(), &error)) {
            tell("box", "ftp | the send could not be written down (" + error + "); " + name + " not sent");
            continue;
        }
        transmission::OtherSend other = transmission::otherSendOf(data, file, "MC");
        if (other == transmission::OtherSend::SentAlready) {
            batch::endSendUnderWay(data);
            tell("box", "ftp | " + transmission::sentAlreadyText(file));
            continue;
        }
        // A file the carrier may have: Yes sends it again, No marks it as
        // sent, Cancel leaves it in doubt, not sent.
        if (other == transmission::OtherSend::InDoubt) {
            const dlg::UserReply reply =
                c.user.messageBox(batch::sendInDoubtQuestion(file, "MC"), batch::kMayHaveBeenSentTitle,
                                  dlg::Buttons::YesNoCancel, dlg::Icon::Exclamation, 3);
            if (reply != dlg::UserReply::Yes) {
                if (reply == dlg::UserReply::No) {
                    try {
                        batch::stampSentFile(data, file, "MC", common::DateTime::now());
                    } catch (const batch::SentMarksLeft& e) {
                        tell("box", std::string(" | ") + e.what());
                    }
                }
                batch::endSendUnderWay(data);
                continue;
            }
            batch::settleSendInDoubt(data, file, "MC");
            other = batch::sentElsewhereMayBeUnderWay(data, file, "MC") ? transmission::OtherSend::UnderWay
                                                                         : transmission::OtherSend::None;
        }
        if (other == transmission::OtherSend::UnderWay &&
            c.user.messageBox(transmission::sendUnderWayElsewhereText() + "\r\n\r\nSend " + file + " anyway?",
                              batch::kMayHaveBeenSentTitle, dlg::Buttons::YesNo, dlg::Icon::Exclamation,
                              2) != dlg::UserReply::Yes) {
            batch::endSendUnderWay(data);
            continue;
        }
        const int status = uploadOnce(loop, client, file, std::to_string(++uploads) + "-" + name);
        if (status != ftp::arStatusOk) {
            batch::endSendUnderWay(data);
            tell("box", "ftp | the upload of " + name + " failed: " + client.LastFtpError().Description);
            continue;
        }
        try {
            batch::stampSentFile(data, file, "MC", common::DateTime::now());
        } catch (const batch::SentMarksLeft& e) {
            tell("box", std::string(" | ") + e.what());
        }
        ++sent;
        tell("sent", name);
    }
    tell("end", "send-ftp " + std::to_string(sent));
}};

}  // namespace
