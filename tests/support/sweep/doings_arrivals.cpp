// What arrives in the data folder between two starts, for the start-up's
// own roads (the start before the road, which prepares the installation,
// would take it otherwise):
//   import-arrives  the settings import file, written beside the data
//                   folder when the road was laid, moved into it by one
//                   rename (as a support program drops it)
//   older-carrier-table-arrives  a carrier table of an older layout, laid
//                   beside the data folder, moved over CARRIER by one rename
//                   after the update's flag file is made (as an update
//                   leaves them)
// Each tells how it ended with "end".
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/fs/fs.h"
#include "shell/carrier_upgrade.h"
#include "shell/settings_import.h"
#include "support/sweep/sweep_program.h"

namespace {

using namespace qm;
using sweep_program::Context;
using sweep_program::tell;
namespace stdfs = std::filesystem;

// These doings come before the start, which names the data folder.
using sweep_program::installationOf;
stdfs::path arrivalsOf(const Context& c) { return installationOf(c) / "arrivals"; }
stdfs::path dataOf(const Context& c) { return installationOf(c) / "data"; }

// "moved", "none" (not moved), or "moved, not flushed: <why>" (its folder's
// flush failed, as the program that drops it would say).
std::string moveIn(const stdfs::path& from, const stdfs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return "none";
    if (const int err = fs::syncFolder(to.parent_path())) return std::string("moved, not flushed: ") + std::strerror(err);
    return "moved";
}

const sweep_program::AddDoing importArrives{"import-arrives", [](Context& c) {
    tell("end", "import-arrives " + moveIn(arrivalsOf(c) / shell::kSettingsImportName,
                                           dataOf(c) / shell::kSettingsImportName));
}};

const sweep_program::AddDoing olderCarrierTableArrives{"older-carrier-table-arrives", [](Context& c) {
    const stdfs::path data = dataOf(c);
    const stdfs::path older = arrivalsOf(c) / "CARRIER.DBF";
    if (!stdfs::exists(older)) {
        tell("end", "older-carrier-table-arrives none");
        return;
    }
    std::string error;
    if (!fs::writeFile(data / shell::kCarrierUpgradeFlagName, "", false, &error)) {
        tell("end", "older-carrier-table-arrives no flag: " + error);
        return;
    }
    const auto table = fs::findCaseBlind(data, "CARRIER.DBF");
    const std::string moved = moveIn(older, table ? *table : data / "CARRIER.DBF");
    tell("end", "older-carrier-table-arrives " + (moved == "none" ? std::string("not moved") : moved));
}};

}  // namespace
