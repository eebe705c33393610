// The custom carrier road's installation and its routing rule, for the
// custom carrier sweeps and the pairs of roads that make the carrier beside
// another road: the sample practice with the support archive the wizard
// unpacks its templates from.
#pragma once

#include <algorithm>
#include <string>

#include "support/sample_data_folder.h"
#include "support/sweep/road_sweep.h"
#include "sweep/setup_road_checks.h"

namespace qm::sweep::setup_roads {

inline void layPractice(const stdfs::path& root) {
    const stdfs::path data = root / "data";
    stdfs::create_directories(data);
    testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
    nameDataFolder(root / "registry", data);
    layArchive(root, data);
}

// SU routes its receiver ID exactly when it has its row.
inline void checkRouting(const stdfs::path& data, Findings& f) {
    const bool row = carrierFolders(data).count("SU") > 0;
    const auto routes = tableRows(data, "RCVIDS", {"CARABBR"});
    const bool routed = std::find(routes.begin(), routes.end(), "SU") != routes.end();
    if (row != routed)
        f.add(kCarriersWhole, std::string("SR001 is ") + (routed ? "" : "not ") + "routed to SU, which " +
                                  (row ? "has" : "has no") + " row");
}

}  // namespace qm::sweep::setup_roads
