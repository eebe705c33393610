// The Tovrel generator swept: practice T1's unmarked bills written into the
// day's Tovrel file, its counted copy made and the bills marked in the
// practice's own tables (beside the data folder, shared by every
// workstation); killed after every step, held after every step while
// another workstation goes the same road, cut off by a power cut and failed
// at every step, and in the other modes.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "support/fixture_tables.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/new_roads_known_faults.h"

namespace qm::sweep {
namespace {

const stdfs::path kFixedFile = stdfs::path(QM_FIXTURES_DIR) / "fixedfile";

// The bills of T1 with a record (the others are passed over, or were marked
// before the road).
const std::set<std::string> kBillsWithRecords = {"1001", "1002", "1003"};
// The bills the road marks.
const std::set<std::string> kBillsMarked = {"1001", "1002", "1003", "1004"};
// The bill marked before the road.
constexpr const char* kMarkedBefore = "1005";
// Where a record holds its invoice.
constexpr std::size_t kInvoiceAt = 108, kInvoiceSize = 8;

void layTovrel(const stdfs::path& root) {
    const stdfs::path data = root / "data";
    stdfs::create_directories(data / "Reports");
    testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
    testsupport::makeTablesFromFolder(kFixedFile / "data", data);
    testsupport::makeTablesFromFolder(kFixedFile / "altapoint", root / "alta");
    nameDataFolder(root / "registry", data);
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Each bill with a record lies in exactly one counted copy, a copy holds as
// many whole records as its name counts and is its file's copy, every bill
// of a counted copy is marked, and the road's bills are marked (each only
// once it lies in a counted copy: a marked bill in no counted copy is lost
// to the next run).
void tovrelBillsOnce(const stdfs::path& root, Findings& f) {
    const stdfs::path folder = root / "data" / "Tovrel";
    std::map<std::string, std::vector<std::string>> copiesOf;  // invoice -> counted copies holding it
    const std::regex counted(R"((Tovrel\d{6}(?:\(\d+\))?)-(\d+)\.txt)");
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        std::smatch m;
        if (!std::regex_match(name, m, counted)) continue;
        const std::string text = fs::readFile(e.path()).value_or("");
        if (text != fs::readFile(folder / (m[1].str() + ".txt")).value_or(""))
            f.add(kTovrelBillsOnce, name + " is not its file's copy");
        std::size_t records = 0;
        for (std::size_t at = 0; at < text.size();) {
            const auto end = text.find("\r\n", at);
            const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 2;
            ++records;
            if (line.size() != 382) {
                f.add(kTovrelBillsOnce, name + " holds a record of " + std::to_string(line.size()) + " characters");
                continue;
            }
            copiesOf[trimmed(line.substr(kInvoiceAt, kInvoiceSize))].push_back(name);
        }
        if (std::to_string(records) != m[2].str())
            f.add(kTovrelBillsOnce, name + " holds " + std::to_string(records) + " records");
    }
    std::set<std::string> marked;
    for (const auto& line : tableRows(root / "alta", "T111", {"INVOICE", "LAST_RX"})) {
        const auto bar = line.find('|');
        std::string invoice = line.substr(0, bar);
        if (const auto dot = invoice.find('.'); dot != std::string::npos) invoice.resize(dot);
        if (invoice != kMarkedBefore && !line.substr(bar + 1).empty()) marked.insert(invoice);
    }
    for (const auto& bill : kBillsWithRecords) {
        const auto it = copiesOf.find(bill);
        const std::size_t copies = it == copiesOf.end() ? 0 : it->second.size();
        if (copies != 1)
            f.add(kTovrelBillsOnce, "bill " + bill + (marked.count(bill) ? " (marked)" : " (not marked)") + " lies in " +
                                        std::to_string(copies) + " counted Tovrel files");
    }
    for (const auto& [bill, copies] : copiesOf)
        if (!marked.count(bill)) f.add(kTovrelBillsOnce, "bill " + bill + " of " + copies.front() + " is not marked");
    for (const auto& bill : kBillsMarked)
        if (!marked.count(bill)) f.add(kTovrelBillsOnce, "bill " + bill + " is not marked after the road");
}

// After a restart the user opens the Tovrel window again and presses Next.
Road tovrelRoad() {
    Road road = roadOf("tovrel", layTovrel, {"start", "tovrel"}, {"start", "tovrel"}, 3, 6, {});
    road.alsoCounted = {"alta"};
    road.extraOfRoot = tovrelBillsOnce;
    return road;
}

QM_ROAD_SWEEP_SUITE(TovrelSweep, tovrelRoad, newRoadsKnownFaults);

}  // namespace
}  // namespace qm::sweep
