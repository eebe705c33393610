// The installation the claim-file roads start from: the sample data folder
// with a claim file for two carriers waiting in MC's input folder.
#pragma once

#include "platform/fs/fs.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline void layClaimFileInstallation(const stdfs::path& root) {
    const stdfs::path data = root / "data";
    stdfs::create_directories(data);
    testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
    nameDataFolder(root / "registry", data);
    fs::copyFile(stdfs::path(QM_FIXTURES_DIR) / "pipeline/three_payers_defects.837", data / "input/mc/MCELEX.UNC",
                 true);
}

}  // namespace qm::sweep
