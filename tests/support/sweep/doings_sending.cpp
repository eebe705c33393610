// The out-box's web send for the sweeps' program:
//   send-web  the out-box hands each waiting file of MC to the web upload
//             window (as it does for a carrier whose method is "WEB"); the
//             user uploads the file the window names through the payer's
//             site, which then has it whole (the site keeps it under a name
//             of its own in the installation's out/web-<pid>/site-files/
//             folder, outside the data folder, so the upload is no step of
//             the program), and clicks "Mark claim file as sent", which
//             stamps it.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "batch/outbox.h"
#include "batch/sent_marks.h"
#include "platform/db/database.h"
#include "support/pipeline_ports.h"
#include "support/sweep/outbox_files.h"
#include "support/sweep/sweep_program.h"
#include "support/temp_folder.h"
#include "transmission/terminal/filing.h"
#include "transmission/web/web_upload.h"

namespace {

using namespace qm;
using sweep_program::tell;
namespace stdfs = std::filesystem;

// The payer's web site receives `file` whole: kept under a name of its own,
// with its receipt.
void siteReceives(const stdfs::path& out, const std::string& file) {
    const stdfs::path site = out / ("web-" + sweep_program::runName());
    stdfs::create_directories(site / "site-files");
    const std::string bytes = testsupport::readBytes(file);
    static int uploads = 0;
    const std::string name = std::to_string(++uploads) + "-" + stdfs::path(file).filename().string();
    testsupport::writeBytes(site / "site-files" / name, bytes);
}

const sweep_program::AddDoing sendWeb{"send-web", [](sweep_program::Context& c) {
    if (c.shared.DataFolder.empty()) return;
    const std::vector<std::string> files = outboxFilesOf(c, "MC");
    const stdfs::path out = sweep_program::installationOf(c) / "out";
    int sent = 0;
    for (const auto& file : files) {
        c.shared.TermCarrierAbbr = "MC";
        c.shared.TermFirstFile = file;
        const auto window = transmission::loadWebUpload(c.shared, c.user);
        if (!window) {
            tell("send", "web window not opened for " + stdfs::path(file).filename().string());
            continue;
        }
        if (!c.shared.globlnStatusAvailable || c.shared.gloTermSendFile.empty() ||
            !stdfs::exists(c.shared.gloTermSendFile)) {
            tell("send", "web window names no file to send");
            continue;
        }
        siteReceives(out, c.shared.gloTermSendFile);
        int marked = 0;
        try {  // as the window's OK does
            marked = transmission::markClaimFileSent(c.shared);
        } catch (const batch::SentMarksLeft& e) {
            tell("box", std::string(" | ") + e.what());
        }
        if (marked > 0) {
            ++sent;
            tell("sent", stdfs::path(c.shared.gloTermSendFile).filename().string());
        }
    }
    c.shared.TermFirstFile.clear();
    tell("end", "send-web " + std::to_string(sent));
}};

}  // namespace
