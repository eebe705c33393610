// The claim run swept with MC's output name and zip archive set: each
// finished MC file renamed to its output name (from the batch number) and
// packed into its zip archive (from the finished name's sequence), which
// the out-box lists and the send stamps; killed after every step, held
// after every step while another workstation goes the same road, cut off
// by a power cut and failed at every step, and in the other modes.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/zip/zip.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/new_roads_known_faults.h"

namespace qm::sweep {
namespace {

void layOutputNameAndZip(const stdfs::path& root) {
    layClaimFileInstallation(root);
    db::Database data(root / "data");
    data.exec("UPDATE CARRIER SET OUTPUT_NM = ?, ZIPFILE = ? WHERE CAR_ABBR = ?",
              {std::string("MCOUT####.TXT"), std::string("MCZIP##.ZIP"), std::string("MC")});
}

// Every MC file the out-box lists is a zip archive that reads, holding one
// member, the output-name file, whole; no SEND is left in MC's folder once
// the output name took it.
void outputNamesWhole(const stdfs::path& data, Findings& f) {
    for (const auto& row : statusRows(data)) {
        const stdfs::path file = row.file;
        if (file.parent_path().filename() != "MC") continue;
        const std::string name = file.filename().string();
        if (file.extension() != ".ZIP") {
            f.add(kOutputNamesWhole, "the out-box lists " + name + ", not MC's zip archive");
            continue;
        }
        std::string error;
        const auto members = zip::list(file, &error);
        if (!members) {
            f.add(kOutputNamesWhole, name + " does not read: " + error);
            continue;
        }
        if (members->size() != 1) {
            f.add(kOutputNamesWhole, name + " holds " + std::to_string(members->size()) + " members");
            continue;
        }
        const auto inside = fs::readFile(file.parent_path() / members->front().name);
        if (!inside || inside->size() != members->front().size)
            f.add(kOutputNamesWhole, name + "'s member " + members->front().name + " is not the file beside it");
    }
}

Road outputNameAndZipRoad() {
    Road road = roadOf("claim run with output name and zip", layOutputNameAndZip, {"start", "new", "send"},
                       {"start", "new", "last", "send"}, 6, 11, outputNamesWhole);
    road.powerStride = road.faultStride = 18;
    road.staleRead = {"start", "new-open"};
    road.staleAct = {"new-go", "send"};
    road.modeStride = {{"order", 17}, {"night", 17}, {"stale", 17}, {"second user", 19}, {"second user setgid", 19},
                       {"answers", 23}};
    return road;
}

QM_ROAD_SWEEP_SUITE(OutputNameAndZipSweep, outputNameAndZipRoad, newRoadsKnownFaults);
TEST_F(OutputNameAndZipSweep, ANewFileWindowOpenedBeforeEveryStepAndRunAfterTheRoad) { sweep_->sweep("stale"); }

}  // namespace
}  // namespace qm::sweep
