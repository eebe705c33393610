// The history window's export, the options dialog's Apply, the eligibility
// wizard's Create File (a 270 request), Carrier Setup's save with a matrix
// edit, and Add or Remove Carriers' Apply swept: each killed after every
// step, held after every step while another workstation on the same data
// folder goes the same road, cut off by a power cut and failed at every
// step. The request's and Add or Remove Carriers' lists are also read by
// another workstation before every step and acted on after the road. The
// start-up's settings import, its rebuild of a carrier table of an older
// layout and a board password's rotation are swept the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/default_settings.h"
#include "common/registry_routines.h"
#include "common/tables/history_tables.h"
#include "carriers/claim_values.h"
#include "carriers/matrix.h"
#include "common/tables/layouts.h"
#include "platform/dbf/dbf.h"
#include "shell/carrier_upgrade.h"
#include "shell/settings_import.h"
#include "eligibility/x12_270_checks.h"
#include "history/history_list.h"
#include "history/history_output.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "support/random_inputs/typed_values.h"
#include "support/sample_data_folder.h"
#include "support/sweep/more_roads.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "support/temp_folder.h"
#include "sweep/more_roads_known_faults.h"
#include "sweep/setup_road_checks.h"

namespace qm::sweep {
namespace {

using sweep_program::kHistoryExportName;
using sweep_program::kOptionsRoadSettings;

// A data folder with the sample carriers, named by the installation's settings.
stdfs::path laySampleData(const stdfs::path& root) {
    const stdfs::path data = root / "data";
    stdfs::create_directories(data / "Reports");
    testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
    nameDataFolder(root / "registry", data);
    return data;
}

// Writer's temporaries (".qm-...tmp") left in `folder`.
void noTemporariesIn(const stdfs::path& folder, Findings& f) {
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".qm-", 0) == 0 && e.path().extension() == ".tmp")
            f.add(kTablesWhole, name + ", a writer's temporary, is left in " + folder.filename().string());
    }
}

// ---- the history export ----

// The history of the road: claims of two carriers, names holding the
// export's separators (a comma, a double quote) and letters beyond ASCII.
void layHistory(const stdfs::path& data) {
    common::tables::CreateHistoryTable(data);
    db::Database db(data);
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(1000 + i);
        const std::string last = i == 3 ? "O'NEIL, JR" : i == 7 ? "SMITH \"DOC\"" : i == 11 ? "MU\xD1OZ" : "PATIENT" + n;
        db.exec("INSERT INTO HISTORY (CHARTNO, LNAME, FNAME, DOS1, CHARGE, CARRIER, DATE_CREA, DATE_SENT, BATCH) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {"H" + n, last, std::string("ANN"), std::string("2026-11-0") + std::to_string(1 + i % 9),
                 50.0 + i, std::string(i % 3 == 0 ? "BLUE SHIELD" : "MEDICARE"), std::string("2026-11-20"),
                 std::string("2026-11-21"), std::int64_t{400 + i % 4}});
    }
}

// The exported file is the whole list of the history table as it stands,
// and no writer's temporary is left beside it.
void exportWhole(const stdfs::path& data, Findings& f) {
    std::vector<history::HistoryRow> rows;
    history::fillHistoryList(data, nullptr, rows);
    history::sortHistoryRows(rows, batch::ListSort{0, false, true});
    const auto written = fs::readFile(data / kHistoryExportName);
    if (!written) f.add(kTablesWhole, std::string(kHistoryExportName) + " was not written");
    else if (*written != history::historyExportText(rows))
        f.add(kTablesWhole, std::string(kHistoryExportName) + " is not the whole list: " +
                                std::to_string(written->size()) + " bytes");
    noTemporariesIn(data, f);
}

Road historyExportRoad() {
    return roadOf(
        "history export", [](const stdfs::path& root) { layHistory(laySampleData(root)); },
        {"start", "history-export"}, {"start", "history-export"}, 2, 0, exportWhole);
}

QM_ROAD_SWEEP_SUITE(HistoryExportSweep, historyExportRoad, moreRoadsKnownFaults);

// ---- the options ----

// Whether Apply refuses the text typed for the setting `name`.
bool refusedSetting(const std::string& name) {
    const auto& typed = sweep_program::drawnOptions();
    return (name == "Timeout" && !typed.timeout.stored) || (name == "Interval" && !typed.interval.stored) ||
           (name == "SegmentLogSize" && !typed.logSize.stored);
}

// The summary template the road's settings store names before the road.
constexpr const char* kSummaryTemplateBefore = "Summary1.rpt";

// Every setting the road changes with its text before the road and after a
// whole Apply: the check boxes' new states, the typed numbers as Apply
// stores them (a text Apply refused as the plain number typed again), the
// typed template name as typed.
struct OptionsExpected {
    std::string key, name, before, after;
};
std::vector<OptionsExpected> optionsExpected() {
    const auto& typed = sweep_program::drawnOptions();
    const auto storedText = [](const sweep_program::TypedOptionNumber& n) {
        return std::to_string(n.stored ? *n.stored : n.retyped);
    };
    std::vector<OptionsExpected> out;
    for (const auto& s : kOptionsRoadSettings) {
        std::string after(s.after);
        if (s.name == "Timeout") after = storedText(typed.timeout);
        else if (s.name == "Interval") after = storedText(typed.interval);
        else if (s.name == "SegmentLogSize") after = storedText(typed.logSize);
        out.push_back({std::string(s.key), std::string(s.name), std::string(s.before), after});
    }
    out.push_back({"Reports", "SumTemplate", kSummaryTemplateBefore, typed.summaryTemplate.bytes});
    return out;
}

// Whether Apply refuses one of the typed texts.
bool optionsRefused() {
    const auto& typed = sweep_program::drawnOptions();
    return !typed.timeout.stored || !typed.interval.stored || !typed.logSize.stored;
}

// The settings store of the installation, its settings as the road finds
// them: every one of the program's defaults, the road's own at their old
// values; the summary template the user types lies in the data folder.
// What the road types is printed once.
void layOptions(const stdfs::path& root) {
    const stdfs::path data = laySampleData(root);
    reg::Store store(root / "registry");
    common::FillDefaultRegistryValues(store);
    for (const auto& s : kOptionsRoadSettings) {
        const auto at = common::RegistryRoutines::at(store, s.key);
        if (!at.KeyExists()) at.CreateKey();
        at.SetRegistryValue(s.name, std::stoi(std::string(s.before)), reg::ValueType::DWord);
    }
    const auto reports = common::RegistryRoutines::at(store, "Reports");
    if (!reports.KeyExists()) reports.CreateKey();
    reports.SetRegistryValue("SumTemplate", std::string(kSummaryTemplateBefore), reg::ValueType::String);
    const auto& typed = sweep_program::drawnOptions();
    testsupport::writeBytes(data / typed.summaryTemplate.bytes, "a summary report's template\r\n");
    static const bool shown = [&typed] {
        std::printf("[sweep] options apply, typed values: %s\n", random_inputs::seedNote().c_str());
        for (const auto& [name, n] : {std::pair{"Timeout", typed.timeout}, std::pair{"Interval", typed.interval},
                                      std::pair{"SegmentLogSize", typed.logSize}})
            std::printf("[sweep]   %s: \"%s\" (%s), %s\n", name, random_inputs::shownBytes(n.typed).c_str(),
                        n.drawnAs.c_str(), (n.stored ? "stored as " + std::to_string(*n.stored)
                                             : "refused, typed again as " + std::to_string(n.retyped)).c_str());
        std::printf("[sweep]   SumTemplate: \"%s\" (%s)\n", random_inputs::shownBytes(typed.summaryTemplate.bytes).c_str(),
                    random_inputs::typedKindName(typed.summaryTemplate.kind));
        std::fflush(stdout);
        return true;
    }();
    (void)shown;
}

// Each workstation's settings store reads, and holds every setting of the
// road at its old value or every one at its new value: each typed number as
// the whole number its text stands for, the typed template as typed.
void settingsWhole(const stdfs::path& data, Findings& f) {
    const stdfs::path root = data.parent_path();
    for (const stdfs::path& file : {root / "registry", root / "other" / "registry"}) {
        if (!stdfs::exists(file)) continue;
        const std::string which = stdfs::relative(file, root).string();
        try {
            reg::Store store(file);
            std::string before, after, neither;
            for (const auto& s : optionsExpected()) {
                const auto value = common::RegistryRoutines::at(store, s.key).find(s.name);
                const std::string text = value ? common::toText(*value) : "(missing)";
                if (text == s.before && text == s.after) continue;  // typed as it stood
                // A text Apply refused stays as it was when the user lets
                // Apply go on without it (Ignore in its error box).
                if (text == s.before && refusedSetting(s.name)) continue;
                if (text == s.before) before += " " + s.name;
                else if (text == s.after) after += " " + s.name;
                else neither += " " + s.name + "=\"" + random_inputs::shownBytes(text) + "\"";
            }
            if (!neither.empty()) f.add(kTablesWhole, which + " holds settings of neither value:" + neither);
            else if (!before.empty() && !after.empty())
                f.add(kTablesWhole, which + " holds some settings saved, some not; not saved:" + before);
        } catch (const std::exception& e) {
            f.add(kTablesWhole, which + " cannot be read: " + e.what());
        }
    }
}

// Each Apply that refused a typed text stored nothing of it (the user then
// typed it again) and said so in a box: the timeout's own box names it; a
// number that does not convert meets Apply's error box, which names the
// statement that stores it. An Apply of a text it cannot store never ends
// applied at once. The clean run ends applied.
void optionsToldOrKept(const stdfs::path& root, Findings& f) {
    const auto& typed = sweep_program::drawnOptions();
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(root / "out", ec)) {
        if (e.path().extension() != ".txt") continue;
        const Outcome o = readOutcome(e.path());
        const std::string which = e.path().filename().string();
        if (optionsRefused() && o.saw("end", "options-apply applied") && !o.saw("refused", "options-apply") &&
            !o.saw("answered", "Ignore | Error"))
            f.add(kValueKeptOrRefused, which + ": Apply ended applied at once, though a typed value cannot be stored");
        bool box = false, timeoutNamed = false;
        for (const auto& [kind, text] : o.lines) {
            if (kind == "box") {
                box = true;
                timeoutNamed = timeoutNamed || text.find("timeout") != std::string::npos;
            }
            if (kind != "refused") continue;
            if (!box) f.add(kValueKeptOrRefused, which + ": Apply refused a typed value without a word");
            else if (!typed.timeout.stored && !timeoutNamed)
                f.add(kValueKeptOrRefused, which + ": the timeout \"" + random_inputs::shownBytes(typed.timeout.typed) +
                                               "\" was refused with no box naming the timeout");
            break;
        }
    }
    if (stdfs::exists(root / "out" / "clean.txt")) {
        const Outcome o = readOutcome(root / "out" / "clean.txt");
        if (!o.saw("end", "options-apply applied")) f.add(kValueKeptOrRefused, "the clean run's Apply did not end applied");
        if (optionsRefused() && !o.saw("refused", "options-apply"))
            f.add(kValueKeptOrRefused, "the clean run's Apply did not refuse a text it cannot store");
    }
}

// After a restart the settings are as the cut left them: a user who applied
// once does not know to apply again.
Road optionsRoad() {
    Road road = roadOf("options apply", layOptions, {"start", "options-apply"}, {"start"}, 8, 16, settingsWhole);
    road.extraOfRoot = optionsToldOrKept;
    return road;
}

QM_ROAD_SWEEP_SUITE(OptionsSweep, optionsRoad, moreRoadsKnownFaults);

// ---- a 270 eligibility request ----

// The interchange control number of an X12 text (ISA13), without its
// leading zeros; "" when there is no whole ISA.
std::string controlNumberOf(const std::string& text) {
    if (text.size() < 106 || text.rfind("ISA", 0) != 0) return "";
    const char separator = text[3];
    std::size_t at = 0;
    for (int i = 0; i < 13 && at != std::string::npos; ++i) at = text.find(separator, at + 1);
    if (at == std::string::npos) return "";
    std::string number = text.substr(at + 1, 9);
    number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
    return number;
}

// Every request file is a whole 270 interchange with a batch number no other
// request file has, listed in the out-box; every request the out-box lists
// has its file; and the road made at least one.
void requestsWhole(const stdfs::path& data, Findings& f) {
    std::set<std::string> listed;
    for (const auto& row : statusRows(data)) {
        if (stdfs::path(row.file).extension() != ".270") continue;
        listed.insert(stdfs::path(row.file).filename().string());
        if (!stdfs::exists(row.file))
            f.add(kOneFilePerClaim, "the out-box lists " + stdfs::path(row.file).filename().string() +
                                        " without its file");
    }
    std::map<std::string, std::vector<std::string>> filesOf;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(data, ec); it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".270") continue;
        const std::string name = it->path().filename().string();
        const std::string text = fs::readFile(it->path()).value_or("");
        const auto problems = eligibility_testing::x12_270Problems(text);
        if (!problems.empty()) f.add(kTablesWhole, name + " is not a whole request: " + problems.front());
        filesOf[controlNumberOf(text)].push_back(name);
        if (!listed.count(name)) f.add(kOneFilePerClaim, name + " is not in the out-box");
    }
    if (filesOf.empty()) f.add(kTablesWhole, "no request file was made");
    for (const auto& [number, files] : filesOf)
        if (files.size() > 1) {
            std::string names;
            for (const auto& n : files) names += " " + n;
            f.add(kTablesWhole, "batch number " + number + " is taken by" + names);
        }
}

// A user who finds no request in the out-box makes it again.
Road eligibilityRoad() {
    Road road = roadOf(
        "270 eligibility request", [](const stdfs::path& root) { laySampleData(root); },
        {"start", "eligibility-request"}, {"start", "eligibility-request"}, 4, 8, requestsWhole);
    road.ownTables = {"STATUS"};
    road.staleRead = {"start", "eligibility-open"};
    road.staleAct = {"eligibility-create"};
    return road;
}

QM_ROAD_SWEEP_SUITE(EligibilityRequestSweep, eligibilityRoad, moreRoadsKnownFaults);
TEST_F(EligibilityRequestSweep, AListReadBeforeAnotherWorkstationsStep) { sweep_->sweep("stale"); }

// ---- Carrier Setup's save and a matrix edit ----

// MC's CARRIER values and matrix row as the sample data folder holds them.
struct SampleCarrierValues {
    std::map<std::string, std::string> row;  // column -> value
    std::string matrixRow;                   // NAME|MIN|SIZE
};

std::string matrixRowOf(const stdfs::path& data) {
    for (const auto& line : tableRows(data / "carriers" / "MC", "MCMATRIX", {"SEGINDEX", "ELEMENT_ID", "NAME", "MIN", "SIZE"})) {
        const auto a = line.find('|'), b = line.find('|', a + 1);
        if (line.substr(a + 1, b - a - 1) == "NM103" && std::stod(line.substr(0, a)) == 400) return line.substr(b + 1);
    }
    return "(no row)";
}

// Every column of MC's CARRIER row as text (values may hold any character).
std::map<std::string, std::string> carrierValuesOf(const stdfs::path& data) {
    std::map<std::string, std::string> out;
    try {
        db::Database db(data);
        const auto rows = db.queryAll("SELECT * FROM CARRIER WHERE CAR_ABBR = 'MC'");
        if (rows.rows.empty()) return out;
        for (const auto& field : common::tables::CARRIER().fields)
            if (rows.columnIndex(field.name) >= 0) out[field.name] = db::valueText(rows.at(0, field.name));
    } catch (const std::exception&) {
        // no table, or one that cannot be read: no row
    }
    return out;
}

const SampleCarrierValues& sampleCarrierValues() {
    static const SampleCarrierValues values = [] {
        testsupport::TempFolder tmp("qm-sample");
        testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, tmp.path());
        auto row = carrierValuesOf(tmp.path());
        for (const char* column : {"CAR_PATH", "MED_PATH"})  // within the data folder
            if (row[column].rfind(tmp.path().string() + "/", 0) == 0) row[column].erase(0, tmp.path().string().size() + 1);
        return SampleCarrierValues{row, matrixRowOf(tmp.path())};
    }();
    return values;
}

// The value as a CARRIER column gives it back (blanks at its end are the
// column's padding).
std::string asStored(std::string value) {
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

// The values the road saves: the fixed ones and the drawn ones, by column.
std::map<std::string, std::string> carrierRoadValues() {
    std::map<std::string, std::string> out;
    for (const auto& v : sweep_program::kCarrierRoadValues) out[std::string(v.column)] = std::string(v.value);
    for (const auto& v : sweep_program::drawnCarrierRoadValues())
        out[std::string(v.column)] = asStored(v.typed.bytes);
    return out;
}

// MC's row holds every value Carrier Setup saved, as typed, or none of them,
// and every other setting of the carrier as it was; the matrix row is wholly
// old or wholly new; the carrier tables read.
void carrierSaveWhole(const stdfs::path& data, Findings& f) {
    const auto now = carrierValuesOf(data);
    if (now.empty()) {
        f.add(setup_roads::kCarriersWhole, "MC has no row");
        return;
    }
    const auto& sample = sampleCarrierValues().row;
    const auto typed = carrierRoadValues();
    std::string saved, old;
    for (const auto& [column, value] : typed) {
        const std::string before = sample.count(column) ? sample.at(column) : "";
        const std::string held = now.count(column) ? now.at(column) : "";
        if (before == value) continue;
        if (held == value) saved += " " + column;
        else if (held == before) old += " " + column;
        else
            f.add(kTablesWhole, "MC's " + column + " holds neither value: \"" + random_inputs::shownBytes(held) +
                                    "\", typed \"" + random_inputs::shownBytes(value) + "\"");
    }
    if (!saved.empty() && !old.empty())
        f.add(kTablesWhole, "MC's row holds some values saved, some not; not saved:" + old);
    // Nothing else of the carrier's settings changes (its folders take
    // their ending slash).
    const auto folder = [&data](std::string path) {
        while (!path.empty() && path.back() == '/') path.pop_back();
        if (path.rfind(data.string() + "/", 0) == 0) path.erase(0, data.string().size() + 1);
        return path;
    };
    for (const auto& [column, before] : sample) {
        if (typed.count(column)) continue;
        const std::string held = now.count(column) ? now.at(column) : "(missing)";
        const bool same = column == "CAR_PATH" || column == "MED_PATH" ? folder(held) == folder(before) : held == before;
        if (!same)
            f.add(setup_roads::kCarriersWhole, "MC's " + column + " was \"" + random_inputs::shownBytes(before) +
                                                   "\" and is \"" + random_inputs::shownBytes(held) + "\"");
    }
    const std::string matrix = matrixRowOf(data);
    const std::string edited = std::string(sweep_program::kMatrixRoadName) + "|" + sweep_program::kMatrixRoadMin + "|" +
                               sweep_program::kMatrixRoadSize;
    const auto numbersOf = [](const std::string& row) {  // MIN and SIZE as numbers
        const auto a = row.find('|');
        return row.substr(0, a) + "|" + std::to_string(std::atoi(row.substr(a + 1).c_str())) + "|" +
               std::to_string(std::atoi(row.substr(row.find('|', a + 1) + 1).c_str()));
    };
    if (numbersOf(matrix) != numbersOf(edited) && matrix != sampleCarrierValues().matrixRow)
        f.add(kTablesWhole, "MC's matrix row NM103 is neither old nor new: " + matrix);
    setup_roads::checkNothingLeft(data, f);
}

// Why a drawn value of MC cannot go out (its element's size from MC's
// sample matrix, or, `edited`, from that matrix after the road's matrix
// edit, beside MC's separators); nullopt when it can.
std::optional<std::string> whyCarrierValueCannotGoOut(const std::string& column, const std::string& value,
                                                      bool edited) {
    struct Limits {
        std::map<std::string, carriers::ElementLimit> sample, edited;
        std::string separators;
    };
    static const Limits limits = [] {
        testsupport::TempFolder tmp("qm-sample");
        testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, tmp.path());
        Limits l;
        const stdfs::path mc = tmp.path() / "carriers" / "MC";
        l.sample = carriers::CarrierValueElementLimits(mc, "MC");
        {
            db::Database carrier(mc);
            sweep_program::editMatrixRoadRow(carrier);
        }
        l.edited = carriers::CarrierValueElementLimits(mc, "MC");
        db::Database db(tmp.path());
        l.separators = carriers::CarrierSeparators(db, "MC");
        return l;
    }();
    const auto& map = edited ? limits.edited : limits.sample;
    const auto found = map.find(column);
    return random_inputs::whyCannotGoOut(value, found == map.end() ? 0 : found->second.size, limits.separators);
}

// Each program that saved the carrier saved what was typed, and only values
// a claim file can carry; each one that refused it said why, naming a field
// whose value cannot go out.
void carrierSaveToldOrKept(const stdfs::path& root, Findings& f) {
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(root / "out", ec)) {
        if (e.path().extension() != ".txt") continue;
        const Outcome o = readOutcome(e.path());
        const std::string which = e.path().filename().string();
        if (o.saw("end", "carrier-apply Stored")) {
            for (const auto& v : sweep_program::drawnCarrierRoadValues()) {
                // Saved before the matrix edit or after it (another workstation's).
                const auto why = whyCarrierValueCannotGoOut(std::string(v.column), v.typed.bytes, false);
                if (why && whyCarrierValueCannotGoOut(std::string(v.column), v.typed.bytes, true))
                    f.add(kValueKeptOrRefused, which + ": the " + std::string(v.caption) + " \"" +
                                                   random_inputs::shownBytes(v.typed.bytes) +
                                                   "\" was saved, though " + *why);
                else if (random_inputs::foldsToBlank(v.typed.bytes) &&
                         v.typed.bytes.find_first_not_of(' ') != std::string::npos)
                    f.add(kValueKeptOrRefused, which + ": the " + std::string(v.caption) + " \"" +
                                                   random_inputs::shownBytes(v.typed.bytes) +
                                                   "\" was saved, though it would go out as an empty element");
            }
        } else if (o.saw("end", "carrier-apply Rejected")) {
            bool named = false, cannot = false;
            for (const auto& v : sweep_program::drawnCarrierRoadValues()) {
                for (const auto& [kind, text] : o.lines)
                    if (kind == "box" && text.find(v.caption) != std::string::npos) named = true;
                if (whyCarrierValueCannotGoOut(std::string(v.column), v.typed.bytes, false) ||
                    whyCarrierValueCannotGoOut(std::string(v.column), v.typed.bytes, true) ||
                    random_inputs::foldsToBlank(v.typed.bytes))
                    cannot = true;
            }
            if (!named) f.add(kValueKeptOrRefused, which + ": the save was refused with no box naming a field");
            if (!cannot) f.add(kValueKeptOrRefused, which + ": the save was refused, though every value can go out");
        }
    }
}

// The sample data folder; what the road types is printed once.
void layCarrierSave(const stdfs::path& root) {
    laySampleData(root);
    static const bool shown = [] {
        std::printf("[sweep] carrier setup save, typed values: %s\n", random_inputs::seedNote().c_str());
        for (const auto& v : sweep_program::drawnCarrierRoadValues())
            std::printf("[sweep]   %s (%s): \"%s\"\n", std::string(v.caption).c_str(),
                        random_inputs::typedKindName(v.typed.kind), random_inputs::shownBytes(v.typed.bytes).c_str());
        return true;
    }();
    (void)shown;
}

// After a restart the carrier is as the cut left it.
Road carrierSaveRoad() {
    Road road = roadOf("carrier setup save and matrix edit", layCarrierSave, {"start", "carrier-apply", "matrix-edit"},
                       {"start"}, 2, 0, carrierSaveWhole);
    road.ownTables = {"CARRIER", "MCMATRIX"};
    road.extraOfRoot = carrierSaveToldOrKept;
    return road;
}

QM_ROAD_SWEEP_SUITE(CarrierSaveSweep, carrierSaveRoad, moreRoadsKnownFaults);

// ---- Add or Remove Carriers ----

// AB is installed whole, BS's row is gone, and nothing of a cut-short
// Apply is left.
void carriersAddedRemoved(const stdfs::path& data, Findings& f) {
    setup_roads::checkCarriersWhole(data, {{"AB", false}}, f);
    if (setup_roads::carrierFolders(data).count("BS")) f.add(setup_roads::kCarriersWhole, "BS, removed, keeps its row");
    setup_roads::checkNothingLeft(data, f);
}

void layCarriersAddRemove(const stdfs::path& root) {
    const stdfs::path data = laySampleData(root);
    testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "setup" / "data", data);
    setup_roads::layArchive(root, data);
}

// A user finds the lists as the cut left them, and applies again.
Road carriersAddRemoveRoad() {
    Road road = roadOf("add or remove carriers", layCarriersAddRemove, {"start", "carriers-add-remove"},
                       {"start", "carriers-add-remove"}, 3, 6, carriersAddedRemoved);
    road.staleRead = {"start", "carriers-open"};
    road.staleAct = {"carriers-apply"};
    return road;
}

QM_ROAD_SWEEP_SUITE(CarriersAddRemoveSweep, carriersAddRemoveRoad, moreRoadsKnownFaults);
TEST_F(CarriersAddRemoveSweep, ListsReadBeforeAnotherWorkstationsStep) { sweep_->sweep("stale"); }

// ---- the start-up's settings import ----

// What the road's import file sets: settings of three keys (a number by
// "dword:", a number because the value it replaces is one, texts, one with
// a blank) and three fields of MC's carrier row.
struct ImportedSetting {
    std::string_view key, name;
    reg::Value value;
};
const std::vector<ImportedSetting>& importedSettings() {
    static const std::vector<ImportedSetting> settings = {
        {common::kApplicationSettings, "AutoSearch", reg::Value::dword(1)},
        {common::kTransmission, "Retries", reg::Value::dword(5)},
        {common::kTransmission, "ImportNote", reg::Value::string("from the support desk")},
        {common::kReports, "SumTemplate", reg::Value::string("Summary2.rpt")},
    };
    return settings;
}
const std::map<std::string, std::string>& importedCarrierValues() {
    static const std::map<std::string, std::string> values = {
        {"CONTACT_NM", "ANN SMITH"}, {"SUB_ID", "IMP77"}, {"EMAIL", "claims@clinic.example"}};
    return values;
}

void laySettingsImport(const stdfs::path& root) {
    const stdfs::path data = laySampleData(root);
    reg::Store store(root / "registry");
    common::FillDefaultRegistryValues(store);
    // Beside the data folder: the start that prepares the installation
    // would take it; the road moves it in.
    stdfs::create_directories(root / "arrivals");
    testsupport::writeBytes(root / "arrivals" / shell::kSettingsImportName,
                            "; settings sent by the practice's support\r\n"
                            "[Application Settings]\r\nAutoSearch=dword:1\r\n"
                            "[Transmission]\r\nRetries=5\r\nImportNote=\"from the support desk\"\r\n"
                            "[Reports]\r\nSumTemplate=Summary2.rpt\r\n"
                            "[CARRIER MC]\r\nCONTACT_NM=\"ANN SMITH\"\r\nSUB_ID=IMP77\r\n"
                            "EMAIL=claims@clinic.example\r\n");
}

// The import file is gone and nothing of the import is left beside it; a
// workstation's store holds every imported setting or none of them, and one
// holds them all; MC's row holds the imported fields.
void settingsImportWhole(const stdfs::path& data, Findings& f) {
    if (fs::findCaseBlind(data, shell::kSettingsImportName))
        f.add(kImportWhole, std::string(shell::kSettingsImportName) + " is left after the start");
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(data, ec))
        if (e.path().filename().string().find("import-backup") != std::string::npos)
            f.add(kImportWhole, e.path().filename().string() + ", the import's copy of the carrier table, is left");
    noTemporariesIn(data, f);
    const stdfs::path root = data.parent_path();
    bool wholeSomewhere = false;
    for (const stdfs::path& file : {root / "registry", root / "other" / "registry"}) {
        if (!stdfs::exists(file)) continue;
        const std::string which = stdfs::relative(file, root).string();
        try {
            reg::Store store(file);
            std::string taken, notTaken;
            for (const auto& s : importedSettings()) {
                const bool held = store.getRaw(common::RegistryRoutines::at(store, s.key).keyPath(), s.name) == s.value;
                (held ? taken : notTaken) += " " + std::string(s.name);
            }
            if (!taken.empty() && !notTaken.empty())
                f.add(kImportWhole, which + " holds some imported settings, not:" + notTaken);
            if (notTaken.empty()) wholeSomewhere = true;
        } catch (const std::exception& e) {
            f.add(kImportWhole, which + " cannot be read: " + e.what());
        }
    }
    if (!wholeSomewhere) f.add(kImportWhole, "no workstation's store holds the imported settings");
    const auto now = carrierValuesOf(data);
    for (const auto& [column, value] : importedCarrierValues()) {
        const auto it = now.find(column);
        if (it == now.end() || it->second != value)
            f.add(kImportWhole, "MC's " + column + " is not the imported value: " + (it == now.end() ? "(none)" : it->second));
    }
}

// A file a cut-short start left is imported by the next start. The folder
// the file arrives from is the practice's, as the data folder is: a second
// user of the group moves it in as the first would.
Road settingsImportRoad() {
    Road road = roadOf("settings import", laySettingsImport, {"import-arrives", "start"}, {"start"}, 4, 8,
                       settingsImportWhole);
    road.alsoCounted = {"arrivals"};
    return road;
}

QM_ROAD_SWEEP_SUITE(SettingsImportSweep, settingsImportRoad, moreRoadsKnownFaults);

// ---- the start-up's rebuild of an older carrier table ----

// The sample carrier table laid out again in the older layout the setup's
// TEMPCAR keeps, its rows' values carried over by column, beside the data
// folder: the road moves it in with the flag an update leaves.
void layOlderCarrierTable(const stdfs::path& root) {
    const stdfs::path data = laySampleData(root);
    const stdfs::path file = *fs::findCaseBlind(data, "CARRIER.DBF");
    const auto& older = common::tables::TEMPCAR().fields;
    std::vector<std::vector<dbf::Value>> rows;
    {
        const auto defs = dbf::Table::readDefinitions(file);
        dbf::Table now = dbf::Table::open(file, dbf::Table::Mode::ReadOnly);
        for (std::uint32_t r = 0; r < now.recordCount(); ++r) {
            if (now.isDeleted(r)) continue;
            const std::vector<dbf::Value> record = now.getRecord(r);
            std::vector<dbf::Value> row(older.size());
            for (std::size_t i = 0; i < older.size(); ++i)
                for (std::size_t j = 0; j < defs.size(); ++j)
                    if (defs[j].name == older[i].name && defs[j].type == older[i].type) row[i] = record[j];
            rows.push_back(std::move(row));
        }
    }
    stdfs::create_directories(root / "arrivals");
    dbf::Table table = dbf::Table::create(root / "arrivals" / "CARRIER.DBF", older);
    for (const auto& row : rows) table.append(row);
}

// CARRIER reads in the current layout (its rows are the clean run's, by the
// shared rule), the flag is gone, the program date is recorded, and nothing
// of a cut-short rebuild is left.
void carrierTableCurrent(const stdfs::path& data, Findings& f) {
    try {
        const auto file = fs::findCaseBlind(data, "CARRIER.DBF");
        if (!file) {
            f.add(kCarrierTableCurrent, "the carrier table is missing");
        } else {
            const auto defs = dbf::Table::readDefinitions(*file);
            const auto& current = common::tables::CARRIER().fields;
            bool same = defs.size() == current.size();
            for (std::size_t i = 0; same && i < defs.size(); ++i)
                same = defs[i].name == current[i].name && defs[i].type == current[i].type &&
                       defs[i].length == current[i].length;
            if (!same)
                f.add(kCarrierTableCurrent, "the carrier table has " + std::to_string(defs.size()) +
                                                " fields, not the current layout's " + std::to_string(current.size()));
        }
    } catch (const std::exception& e) {
        f.add(kCarrierTableCurrent, std::string("the carrier table cannot be read: ") + e.what());
    }
    if (fs::findCaseBlind(data, shell::kCarrierUpgradeFlagName))
        f.add(kCarrierTableCurrent, std::string(shell::kCarrierUpgradeFlagName) + " is left after the start");
    try {
        reg::Store store(data.parent_path() / "registry");
        if (common::RegistryRoutines::at(store, common::kApplicationSettings)
                .getText(shell::kProgramDateValue, "")
                .empty())
            f.add(kCarrierTableCurrent, "the program date of the rebuild is not recorded");
    } catch (const std::exception& e) {
        f.add(kCarrierTableCurrent, std::string("the settings cannot be read: ") + e.what());
    }
    setup_roads::checkNothingLeft(data, f);
}

// The next start finds the flag and rebuilds again.
Road carrierUpgradeRoad() {
    return roadOf("carrier table upgrade", layOlderCarrierTable, {"older-carrier-table-arrives", "start"}, {"start"},
                  4, 8, carrierTableCurrent);
}

QM_ROAD_SWEEP_SUITE(CarrierUpgradeSweep, carrierUpgradeRoad, moreRoadsKnownFaults);

// ---- a board password's rotation ----

inline constexpr const char* kRotatedFrom = "ROTATE#3";
inline constexpr const char* kRotatedTo = "ROTATE#4";

void layPasswordRotation(const stdfs::path& root) {
    const stdfs::path data = laySampleData(root);
    db::Database db(data);
    // MC on a board of the CABBS dialogue, its password in the rotated form.
    db.exec("UPDATE CARRIER SET SCRIPT = ?, BBSUSERID = ?, BBSUSERPW = ?, BBSPHONE = ? WHERE CAR_ABBR = ?",
            {std::string("BS"), std::string("SUB77"), std::string(kRotatedFrom), std::string("5551234567"),
             std::string("MC")});
}

// The new password a board took: the one typed twice in a row (the board
// asks for it again) in its log of what it received, in the line's folder
// (`folder` or one above it).
std::string passwordTyped(const stdfs::path& folder) {
    std::string log = fs::readFile(folder / "board.log").value_or("");
    if (log.empty()) log = fs::readFile(folder.parent_path() / "board.log").value_or("");
    std::vector<std::string> typed;
    std::string word;
    for (char c : log + "\r") {
        if (c != '\r' && c != '\n') {
            word += c;
        } else if (!word.empty()) {
            typed.push_back(word);
            word.clear();
        }
    }
    std::string twice;
    for (std::size_t i = 1; i < typed.size(); ++i)
        if (typed[i] == typed[i - 1] && typed[i].rfind("ROTATE#", 0) == 0) twice = typed[i];
    return twice;
}

// MC's row holds the password the board took last (the lines' folders that
// hold "taken", in the order the boards took them), or a program showed it
// to the user; when no board took one, the old password or the next one
// (stored before it was sent).
void boardPasswordKept(const stdfs::path& root, Findings& f) {
    std::map<stdfs::file_time_type, std::string> takenAt;  // when a board took it -> the password
    bool shown = false;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(root / "out", ec); it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().filename() == "taken") {
            takenAt[stdfs::last_write_time(it->path(), ec)] = passwordTyped(it->path().parent_path());
        } else if (it->is_regular_file(ec) && it->path().extension() == ".txt" &&
                   fs::readFile(it->path()).value_or("").find("input: New password not saved") != std::string::npos) {
            shown = true;
        }
    }
    std::string stored = "(no row)";
    for (const auto& line : tableRows(root / "data", "CARRIER", {"CAR_ABBR", "BBSUSERPW"}))
        if (line.rfind("MC|", 0) == 0) stored = line.substr(3);
    if (takenAt.empty()) {
        if (stored != kRotatedFrom && stored != kRotatedTo)
            f.add(kBoardPasswordKept, "MC's board password is neither the old nor the new one: " + stored);
        return;
    }
    const std::string last = takenAt.rbegin()->second;
    if (stored != last && !shown)
        f.add(kBoardPasswordKept, "the board took " + (last.empty() ? std::string("a new password") : last) +
                                      " last; MC's row holds " + stored + " and no one was shown it");
}

// After a restart the carrier is as the cut left it.
Road passwordRotationRoad() {
    Road road = roadOf("board password rotation", layPasswordRotation, {"start", "password-rotation"}, {"start"}, 2,
                       0, {});
    road.ownTables = {"CARRIER"};
    road.extraOfRoot = boardPasswordKept;
    return road;
}

QM_ROAD_SWEEP_SUITE(PasswordRotationSweep, passwordRotationRoad, moreRoadsKnownFaults);

}  // namespace
}  // namespace qm::sweep
