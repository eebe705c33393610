// The CPT/ICD-9 cross-check list swept: the cross-check window opened on
// MC's table, a list file imported into it and pairs typed into its boxes
// (drawn from the run's seed), the table replaced by the window's list
// ("Add CPT Error Checking"), and the table exported to a list file again;
// killed after every step, held after every step while another workstation
// goes the same road, cut off by a power cut and failed at every step, and
// in the other modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "carriers/cpt_icd9.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "support/random_inputs/typed_values.h"
#include "support/sample_data_folder.h"
#include "support/sweep/more_roads.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/more_roads_known_faults.h"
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

// A code as the table keeps it: upper case, letters A to Z and digits alone.
// The ICD9 box shows what is typed in upper case as it is typed, where
// "\xDF" (sharp s) becomes "SS"; every other letter of Windows-1252 that
// upper case changes stays outside A to Z.
std::string storedCode(const std::string& typed, bool icd9Box) {
    std::string out;
    for (const char ch : typed) {
        if (icd9Box && ch == '\xDF') out += "SS";
        else if (ch >= 'a' && ch <= 'z') out += static_cast<char>(ch - 'a' + 'A');
        else if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) out += ch;
    }
    return out;
}

// The table's column holds ten letters.
constexpr std::size_t kCodeWidth = 10;

// The pairs as the table keeps them: each code as stored, each pair once,
// ordered by CPT; a pair with a code of nothing kept is no pair the table
// lists.
std::vector<CptPair> sortedDistinct(std::vector<CptPair> pairs) {
    for (auto& p : pairs) p = {storedCode(p.cpt, false), storedCode(p.icd9, false)};
    std::erase_if(pairs, [](const CptPair& p) { return p.cpt.empty() || p.icd9.empty(); });
    std::sort(pairs.begin(), pairs.end(),
              [](const CptPair& a, const CptPair& b) { return std::tie(a.cpt, a.icd9) < std::tie(b.cpt, b.icd9); });
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// The typed pairs as the window's list holds them (the ICD9 in upper case).
std::vector<CptPair> typedPairs() {
    std::vector<CptPair> out;
    for (const auto& p : sweep_program::drawnCptPairs()) {
        std::string icd9;
        for (const char ch : p.icd9.bytes) icd9 += ch == '\xDF' ? std::string("SS") : std::string(1, ch);
        out.push_back({p.cpt.bytes, icd9});
    }
    return out;
}

// The first typed code whose stored form the table's column cannot hold
// ("" when every one fits): the window refuses the whole list, naming it.
std::string refusedCode() {
    for (const auto& p : sweep_program::drawnCptPairs())
        for (const std::string& code : {storedCode(p.cpt.bytes, false), storedCode(p.icd9.bytes, true)})
            if (code.size() > kCodeWidth) return code;
    return "";
}

// The list the window replaces the table with: the table's old pairs it
// lists on opening, the list file's and the typed ones; the old pairs
// alone when the window refuses a typed code.
const std::vector<CptPair>& replacedList() {
    static const std::vector<CptPair> pairs = [] {
        std::vector<CptPair> all = oldPairs();
        if (!refusedCode().empty()) return sortedDistinct(all);
        all.insert(all.end(), newList().begin(), newList().end());
        const auto typed = typedPairs();
        all.insert(all.end(), typed.begin(), typed.end());
        return sortedDistinct(all);
    }();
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
    static const bool shown = [] {
        std::printf("[sweep] cpt icd9 list, typed pairs: %s\n", random_inputs::seedNote().c_str());
        for (const auto& p : sweep_program::drawnCptPairs())
            std::printf("[sweep]   CPT \"%s\" (%s), ICD9 \"%s\" (%s)\n",
                        random_inputs::shownBytes(p.cpt.bytes).c_str(), random_inputs::typedKindName(p.cpt.kind),
                        random_inputs::shownBytes(p.icd9.bytes).c_str(), random_inputs::typedKindName(p.icd9.kind));
        std::fflush(stdout);
        return true;
    }();
    (void)shown;
}

std::string listText(const std::vector<CptPair>& pairs) {
    std::string text;
    for (const auto& p : pairs) text += " " + p.cpt + "/" + p.icd9;
    return text;
}

// MC's table holds the old pairs or the window's list, whole; the export, when
// made, is the table's list; no temporary is left in MC's folder. The road's
// end leaves the new list in both.
void cptListWhole(const stdfs::path& data, Findings& f) {
    const stdfs::path mc = data / "carriers" / "MC";
    const auto now = carriers::ReadCptPairs(mc, "MC");
    if (now != replacedList() && now != sortedDistinct(oldPairs()))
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

// After the road MC's table is the window's list. Each program whose
// window replaced the table kept every typed code as stored codes are kept;
// each one it refused named the code the table cannot hold.
void cptListAtTheEnd(const stdfs::path& root, Findings& f) {
    for (const char* name : {"finish.txt", "clean-finish.txt"})
        if (stdfs::exists(root / "out" / name) &&
            carriers::ReadCptPairs(root / "data" / "carriers" / "MC", "MC") != replacedList())
            f.add(kCptListWhole, "after the road MC's table is not the window's list");
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(root / "out", ec)) {
        if (e.path().extension() != ".txt") continue;
        const Outcome o = readOutcome(e.path());
        const std::string which = e.path().filename().string();
        if (o.saw("end", "cpt-import Replaced") && !refusedCode().empty())
            f.add(kValueKeptOrRefused, which + ": the table was replaced, though the code \"" + refusedCode() +
                                           "\" is longer than its column");
        if (o.saw("end", "cpt-import Aborted") && !refusedCode().empty()) {
            bool named = false;
            for (const auto& [kind, text] : o.lines) named = named || (kind == "box" && text.find(refusedCode()) != std::string::npos);
            if (!named) f.add(kValueKeptOrRefused, which + ": the list was refused with no box naming \"" + refusedCode() + "\"");
        }
    }
    // The clean run went the road whole: the window replaced the table, or
    // refused a code that cannot be kept.
    if (stdfs::exists(root / "out" / "clean.txt")) {
        const Outcome o = readOutcome(root / "out" / "clean.txt");
        if (refusedCode().empty() ? !o.saw("end", "cpt-import Replaced") : !o.saw("end", "cpt-import Aborted"))
            f.add(kValueKeptOrRefused, std::string("the clean run's window ") +
                                           (refusedCode().empty() ? "did not replace the table, though every code fits"
                                                                  : "did not refuse the code \"" + refusedCode() + "\""));
    }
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
