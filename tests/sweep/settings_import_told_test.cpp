// The start-up's settings import at the steps after its writes: a copy of
// the carrier table or an import file that cannot be deleted once the
// import is whole stays, and the user is told.
#include <gtest/gtest.h>

#include <string>

#include "common/default_settings.h"
#include "platform/registry/registry.h"
#include "shell/settings_import.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_sweep.h"
#include "support/temp_folder.h"

namespace qm::sweep {
namespace {

// The sample data folder and an import file that sets a setting and a field
// of MC's row, beside the data folder for the road to move in.
void layImport(const stdfs::path& root) {
    const stdfs::path data = root / "data";
    stdfs::create_directories(data / "Reports");
    testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
    nameDataFolder(root / "registry", data);
    reg::Store store(root / "registry");
    common::FillDefaultRegistryValues(store);
    stdfs::create_directories(root / "arrivals");
    testsupport::writeBytes(root / "arrivals" / shell::kSettingsImportName,
                            "[Transmission]\r\nRetries=5\r\n[CARRIER MC]\r\nSUB_ID=IMP77\r\n");
}

// What the import leaves beside the data folder's tables once the start has
// ended: neither the file nor the copy of the carrier table.
inline constexpr const char* kNothingLeft = "an import leaves neither its file nor its copy of the carrier table";
void nothingLeft(const stdfs::path& data, Findings& f) {
    for (const char* name : {shell::kSettingsImportName, ".CARRIER.dbf.import-backup"})
        if (stdfs::exists(data / name)) f.add(kNothingLeft, std::string(name) + " is left after the start");
}

Road importRoad() {
    Road road;
    road.name = "settings import, its removals";
    road.lay = layImport;
    road.doings = {"import-arrives", "start"};
    road.finish = {"start"};
    road.extra = nothingLeft;
    return road;
}

std::vector<KnownFault> noKnownFaults() { return {}; }

using SettingsImportRemovals = RoadSweepSuite<importRoad, noKnownFaults>;

// The step of the clean run whose call and path begin with `what`; 0 when
// there is none.
int stepOf(const RoadSweep& sweep, const std::string& what) {
    for (const std::string& step : sweep.killResult().stepNames)
        if (step.substr(step.find(' ') + 1).rfind(what, 0) == 0) return std::stoi(step);
    return 0;
}

TEST_F(SettingsImportRemovals, ARemovalThatFailsAfterTheImportIsTold) {
    const struct {
        const char* what;
        int step;
    } cases[] = {
        {"the carrier table's copy", stepOf(*sweep_, "unlink data/.CARRIER.dbf.import-backup")},
        {"the import file", stepOf(*sweep_, "unlink data/RegImport.ini")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.step, 0) << "no such step in the clean run";
        const Findings f = sweep_->faultAt(c.step);
        EXPECT_EQ(f.rules().count(kFailureTold), 0u) << "k=" << c.step << "\n" << f.text();
    }
}

}  // namespace
}  // namespace qm::sweep
