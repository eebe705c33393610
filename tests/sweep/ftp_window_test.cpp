// The FTP window swept: a remittance the payer's server holds downloaded into
// the data folder, then a claim file of the data folder uploaded, with the
// window's own questions (a local or remote file already there: append to
// it, or start anew) answered as the careful user does; killed after every
// step, held after every step while another workstation goes the same road,
// cut off by a power cut and failed at every step, and in the other modes.
// The server is the tests' FTP server on loopback, its folder beside the
// data folder (the payer's machine: no power cut reaches it).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/fs/fs.h"
#include "support/sample_data_folder.h"
#include "support/sweep/more_roads.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/new_roads_known_faults.h"

namespace qm::sweep {
namespace {

using sweep_program::kFtpClaimFile;
using sweep_program::kFtpRemittance;

// A file of `lines` numbered lines, large enough that its transfer takes
// many writes.
std::string numberedLines(const std::string& lead, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += lead + std::to_string(100000 + i) + std::string(60, '*') + "~\r\n";
    return text;
}

void layFtpWindow(const stdfs::path& root) {
    const stdfs::path data = root / "data";
    stdfs::create_directories(data / "Reports");
    testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
    nameDataFolder(root / "registry", data);
    const stdfs::path site = root / "out" / "ftp-site";
    stdfs::create_directories(site);
    // Every user of the practice reaches the server as the same login.
    ::chmod(site.c_str(), 0777);
    testsupport::writeBytes(site / kFtpRemittance, numberedLines("CLP*", 6000));
    ::chmod((site / kFtpRemittance).c_str(), 0666);
    stdfs::create_directories((data / kFtpClaimFile).parent_path());
    testsupport::writeBytes(data / kFtpClaimFile, numberedLines("CLM*", 4000));
}

// The downloaded remittance is the server's, byte for byte, and so is the
// uploaded claim file.
void transfersWhole(const stdfs::path& root, Findings& f) {
    const stdfs::path site = root / "out" / "ftp-site";
    const std::string claimName = stdfs::path(kFtpClaimFile).filename().string();
    const auto downloaded = fs::readFile(root / "data" / "Downloads" / kFtpRemittance);
    if (!downloaded) f.add(kTransferWhole, std::string(kFtpRemittance) + " was not downloaded");
    else if (*downloaded != fs::readFile(site / kFtpRemittance).value_or(""))
        f.add(kTransferWhole, std::string("the downloaded ") + kFtpRemittance + " is not the server's: " +
                                  std::to_string(downloaded->size()) + " bytes");
    const auto uploaded = fs::readFile(site / claimName);
    if (!uploaded) f.add(kTransferWhole, claimName + " was not uploaded");
    else if (*uploaded != fs::readFile(root / "data" / kFtpClaimFile).value_or(""))
        f.add(kTransferWhole, "the server's " + claimName + " is not the claim file: " +
                                  std::to_string(uploaded->size()) + " bytes");
}

// After a restart the user downloads and uploads again.
Road ftpWindowRoad() {
    Road road = roadOf("ftp window", layFtpWindow, {"start", "ftp-download", "ftp-upload"},
                       {"start", "ftp-download", "ftp-upload"}, 4, 8, {});
    road.extraOfRoot = transfersWhole;
    return road;
}

QM_ROAD_SWEEP_SUITE(FtpWindowSweep, ftpWindowRoad, newRoadsKnownFaults);

}  // namespace
}  // namespace qm::sweep
