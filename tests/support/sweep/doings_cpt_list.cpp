// The CPT/ICD-9 cross-check list's doings for the sweeps' program, on MC's
// table in its carrier folder:
//   cpt-import  the list file of more_roads.h imported: the editor's Import
//               made the carrier's table (an existing one replaced, the
//               question answered Yes)
//   cpt-export  the table's pairs exported to the list file of more_roads.h
// Each tells how it ended with "end".
#include <exception>
#include <filesystem>
#include <string>

#include "carriers/cpt_icd9.h"
#include "support/sweep/more_roads.h"
#include "support/sweep/sweep_program.h"

namespace {

using namespace qm;
using sweep_program::Context;
using sweep_program::tell;
namespace stdfs = std::filesystem;

const char* endName(carriers::CptReplaceOutcome o) {
    switch (o) {
    case carriers::CptReplaceOutcome::Declined: return "Declined";
    case carriers::CptReplaceOutcome::EmptyList: return "EmptyList";
    case carriers::CptReplaceOutcome::Replaced: return "Replaced";
    }
    return "?";
}

const sweep_program::AddDoing cptImport{"cpt-import", [](Context& c) {
    if (c.shared.DataFolder.empty()) return;
    const stdfs::path data = c.shared.DataFolder;
    const auto pairs = carriers::ReadCptListFile(data / sweep_program::kCptImportList);
    try {
        tell("end", std::string("cpt-import ") +
                        endName(carriers::ReplaceCptTableFromList(c.user, data / "carriers" / "MC", "MC", pairs)));
    } catch (const std::exception& e) {
        tell("box", std::string("Error | ") + e.what());
        tell("end", "cpt-import Aborted");
    }
}};

const sweep_program::AddDoing cptExport{"cpt-export", [](Context& c) {
    if (c.shared.DataFolder.empty()) return;
    const stdfs::path data = c.shared.DataFolder;
    std::string error;
    const bool written = carriers::WriteCptListFile(data / sweep_program::kCptExportList,
                                                    carriers::ReadCptPairs(data / "carriers" / "MC", "MC"), error);
    if (!written) tell("box", "Export | " + error);
    tell("end", std::string("cpt-export ") + (written ? "written" : "not written"));
}};

}  // namespace
