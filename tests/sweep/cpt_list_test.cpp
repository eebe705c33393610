// The CPT/ICD-9 cross-check list swept: a list file imported as MC's table
// (the old table replaced) and the table exported to a list file again;
// killed after every step, held after every step while another workstation
// goes the same road, cut off by a power cut and failed at every step, and
// in the other modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "carriers/cpt_icd9.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "support/sample_data_folder.h"
#include "support/sweep/more_roads.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/new_roads_known_faults.h"

namespace qm::sweep {
namespace {

using carriers::CptPair;

const std::vector<CptPair>& oldPairs() {
    static const std::vector<CptPair> pairs = {{"99213", "401.9"}, {"99214", "250.00"}, {"36415", "V70.0"}};
    return pairs;
}
// The new list: a pair twice, one of the old pairs, codes in no order.
const std::vector<CptPair>& newList() {
    static const std::vector<CptPair> pairs = {{"93000", "427.31"}, {"99213", "401.9"}, {"80053", "272.4"},
                                               {"93000", "427.31"}, {"71020", "486"},   {"99215", "428.0"}};
    return pairs;
}

// The pairs as the table keeps them: each code's letters and digits alone,
// each pair once, ordered by CPT.
std::vector<CptPair> sortedDistinct(std::vector<CptPair> pairs) {
    const auto filtered = [](const std::string& code) {
        std::string out;
        for (const char ch : code)
            if (std::isalnum(static_cast<unsigned char>(ch))) out += ch;
        return out;
    };
    for (auto& p : pairs) p = {filtered(p.cpt), filtered(p.icd9)};
    std::sort(pairs.begin(), pairs.end(),
              [](const CptPair& a, const CptPair& b) { return std::tie(a.cpt, a.icd9) < std::tie(b.cpt, b.icd9); });
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

void layCptList(const stdfs::path& root) {
    const stdfs::path data = root / "data";
    stdfs::create_directories(data / "Reports");
    testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
    nameDataFolder(root / "registry", data);
    dlg::ScriptedPrompter prompter;
    // The sample's table replaced by the old list, and said so.
    prompter.reply(dlg::UserReply::Yes);
    prompter.reply(dlg::UserReply::OK);
    carriers::ReplaceCptTableFromList(prompter, data / "carriers" / "MC", "MC", oldPairs());
    testsupport::writeBytes(data / sweep_program::kCptImportList, carriers::FormatCptList(newList()));
}

std::string listText(const std::vector<CptPair>& pairs) {
    std::string text;
    for (const auto& p : pairs) text += " " + p.cpt + "/" + p.icd9;
    return text;
}

// MC's table holds the old pairs or the new list's, whole; the export, when
// made, is the table's list; no temporary is left in MC's folder. The road's
// end leaves the new list in both.
void cptListWhole(const stdfs::path& data, Findings& f) {
    const stdfs::path mc = data / "carriers" / "MC";
    const auto now = carriers::ReadCptPairs(mc, "MC");
    if (now != sortedDistinct(newList()) && now != sortedDistinct(oldPairs()))
        f.add(kCptListWhole, "MC's table holds neither list:" + listText(now));
    if (const auto exported = fs::readFile(data / sweep_program::kCptExportList);
        exported && *exported != carriers::FormatCptList(now))
        f.add(kCptListWhole, std::string(sweep_program::kCptExportList) + " is not the table's list");
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(mc, ec)) {
        const std::string name = e.path().filename().string();
        const bool otherCptFile = name.find("CPT") != std::string::npos && name != "MCCPT.dbf" &&
                                  name != "MCCPT.DBF" && name != "mccpt.dbf";
        if (name.rfind(".qm-", 0) == 0 || otherCptFile)
            f.add(kCptListWhole, name + " is left in MC's folder");
    }
}

void cptListAtTheEnd(const stdfs::path& root, Findings& f) {
    for (const char* name : {"finish.txt", "clean-finish.txt"})
        if (stdfs::exists(root / "out" / name) &&
            carriers::ReadCptPairs(root / "data" / "carriers" / "MC", "MC") != sortedDistinct(newList()))
            f.add(kCptListWhole, "after the road MC's table is not the new list");
}

// After a restart the user imports and exports again.
Road cptListRoad() {
    Road road = roadOf("cpt icd9 list", layCptList, {"start", "cpt-import", "cpt-export"},
                       {"start", "cpt-import", "cpt-export"}, 2, 4, cptListWhole);
    road.extraOfRoot = cptListAtTheEnd;
    road.ownTables = {"MCCPT"};
    return road;
}

QM_ROAD_SWEEP_SUITE(CptListSweep, cptListRoad, newRoadsKnownFaults);

}  // namespace
}  // namespace qm::sweep
