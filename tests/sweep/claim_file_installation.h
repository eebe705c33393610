// The installation the claim-file roads start from: the sample data folder
// with a claim file for two carriers waiting in MC's input folder.
#pragma once

#include <sstream>
#include <string>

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

// A New File whose list was read before another workstation took the claim
// file is told so in words, never shown the raw error of a file not found.
inline void takenFileTold(const stdfs::path& root, Findings& f) {
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(root / "out", ec)) {
        if (e.path().extension() != ".txt") continue;
        std::istringstream lines(fs::readFile(e.path()).value_or(""));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("box\t", 0) == 0 && line.find("Error 53: File not found") != std::string::npos)
                f.add(kSecondIsTold, e.path().filename().string() + " showed the raw error: " + line.substr(4));
    }
}

// The everyday claim run on that installation: Start, New File, Send; after a
// restart the user finishes it with New File, Last File and Send.
inline Road claimRunRoad() {
    Road road;
    road.name = "claim run";
    road.lay = layClaimFileInstallation;
    road.doings = {"start", "new", "send"};
    road.finish = {"start", "new", "last", "send"};
    road.stride = 6;
    road.secondStride = 11;  // a second program waits a few seconds for the held one
    return road;
}

}  // namespace qm::sweep
