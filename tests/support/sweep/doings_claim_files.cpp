// Claim files that arrive while a road goes on, for the roads that take a
// second and a third claim file after a stop:
//   claim-file-arrives  the first of the claim files laid beside the data
//                  folder (<root>/arrivals/claim-<n>.<NAME>) moves, by one
//                  rename, into the input folder its name's first two
//                  letters name (input/mc/MCELEX.UNC), as another program
//                  drops it there; one whose input folder still holds a
//                  file of its name waits its turn; none when every one
//                  has arrived or waits
// Each tells how it ended with "end".
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "platform/fs/fs.h"
#include "support/sweep/sweep_program.h"

namespace {

using namespace qm;
using sweep_program::Context;
using sweep_program::tell;
namespace stdfs = std::filesystem;

using sweep_program::installationOf;

const sweep_program::AddDoing claimFileArrives{"claim-file-arrives", [](Context& c) {
    const stdfs::path arrivals = installationOf(c) / "arrivals";
    std::set<std::string> waiting;  // in order of their number
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(arrivals, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("claim-", 0) == 0) waiting.insert(name);
    }
    for (const std::string& name : waiting) {
        const std::string file = name.substr(name.find('.') + 1);
        std::string folder = file.substr(0, 2);
        for (char& ch : folder) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const stdfs::path to = installationOf(c) / "data" / "input" / folder / file;
        if (stdfs::exists(to, ec)) continue;  // it waits its turn
        if (std::rename((arrivals / name).c_str(), to.c_str()) != 0) {
            tell("end", "claim-file-arrives " + file + " not moved");
            return;
        }
        // Its folder's flush failing is told, as the program that drops it would.
        if (const int err = fs::syncFolder(to.parent_path()))
            tell("end", "claim-file-arrives " + file + " moved, not flushed: " + std::strerror(err));
        else
            tell("end", "claim-file-arrives " + file);
        return;
    }
    tell("end", "claim-file-arrives none");
}};

}  // namespace
