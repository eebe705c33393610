#include "setup/install_run.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

#include "batch/claim_run_lock.h"
#include "carriers/carrier_install_files.h"
#include "carriers/carrier_install_master.h"
#include "common/default_places.h"
#include "common/default_settings.h"
#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/technician_login.h"
#include "common/vbformat.h"
#include "common/x12_text.h"
#include "finishing/x12_values.h"
#include "common/tables/carrier_table.h"
#include "common/tables/history_tables.h"
#include "common/tables/layouts.h"
#include "platform/ascii.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/ini/profile_lines.h"
#include "platform/report/report_registry.h"
#include "platform/zip/zip.h"
#include "setup/earlier_carriers.h"
#include "installation/carrier_files.h"
#include "installation/report_templates.h"
#include "installation/settings_names.h"

namespace qm::setup {
namespace {

namespace stdfs = std::filesystem;
using Column = std::pair<std::string, db::Value>;

constexpr const char* kCrLf = "\r\n";
// The carrier table is built here and put in place as the run's last step:
// the program starts on a carrier table only when an installation finished,
// and a start after a failed or killed run offers the setup wizard again.
constexpr const char* kStagingFolder = ".setup-carriers";
constexpr const char* kCarrierFile = "Carrier.dbf";

// The path without "." or ".." steps and without a separator at its end.
stdfs::path plainPath(const std::string& path) {
    stdfs::path normal = stdfs::path(path).lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

std::string trimmedText(const std::string& text) { return std::string(ini::trimBlanks(text)); }

// Whole numbers of the carrier table: the sub-item's number, the default
// when it is empty; nullopt when the text holds no number.
std::optional<std::int64_t> wholeNumber(const std::string& text, std::int64_t whenEmpty) {
    std::string trimmed = trimmedText(text);
    if (trimmed.empty()) return whenEmpty;
    char* end = nullptr;
    const long long value = std::strtoll(trimmed.c_str(), &end, 10);
    if (end == trimmed.c_str() || *end != '\0') return std::nullopt;
    return value;
}

// The number a text starts with (0 when it starts with no digit).
double leadingNumber(const std::string& text) {
    const std::string trimmed = trimmedText(text);
    if (trimmed.empty() || !(std::isdigit(static_cast<unsigned char>(trimmed[0])) || trimmed[0] == '.' ||
                             trimmed[0] == '-' || trimmed[0] == '+'))
        return 0;
    return std::strtod(trimmed.c_str(), nullptr);
}

std::string avLoginAddress(reg::Store& store) {
    return common::RegistryRoutines::at(store, common::kApplicationSettings).getText(kAvLoginAddressValue, "");
}

// The width of CARRIER's column `name`.
std::size_t columnWidth(std::string_view name) {
    for (const dbf::FieldDef& field : common::tables::CARRIER().fields)
        if (field.name == name) return static_cast<std::size_t>(field.length);
    return 0;
}

std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

struct CarrierValues {
    std::vector<Column> columns;
    std::vector<std::string> notNumbers;  // numeric columns whose text holds no number
};

CarrierValues chosenCarrierValues(const std::string& avAddress, const std::string& dataFolder,
                                  const WizardCarrierRow& row, const std::string& name) {
    CarrierValues v;
    auto text = [&](const char* column, const std::string& value) { v.columns.emplace_back(column, value); };
    auto whole = [&](const char* column, int sub, std::int64_t whenEmpty) {
        if (auto n = wholeNumber(row[sub], whenEmpty))
            v.columns.emplace_back(column, *n);
        else
            v.notNumbers.push_back(column);
    };
    text("CAR_ABBR", row[kAbbr]);
    text("CAR_NAME", name);
    text("CONTRACTOR", row[kCarFullName]);
    text("PROG_PATH", dataFolder);
    text("CAR_PATH", fs::EndingSlash(dataFolder) + carriers::MasterFolderName(row[kCarPath]));
    text("MED_PATH", common::defaultPlace(common::DefaultPlace::DriveRoot));
    text("FILE_IN", row[kFileIn]);
    text("FILE_IN_EX", row[kFileInExt]);
    text("SUB_ID", row[kSubId]);
    text("PASSWORD", row[kFilePassword]);
    text("CONTACT_NM", row[kContactName]);
    text("CONTACT_PH", row[kContactPhone]);
    text("TEST_PROD", row[kTestProd]);
    const std::string& bbs = row[kBbsPhone];
    if (row.abbr() == "AV") {
        text("WEB_ADDR", avAddress);
        text("MODEM_NAME", "WEB");
    } else if (!bbs.empty() && common::UCase(bbs.substr(0, 3)) == "HTT") {
        text("WEB_ADDR", bbs);
        text("MODEM_NAME", "WEB");
    } else if (!bbs.empty()) {
        text("BBSPHONE", bbs);
        text("MODEM_NAME", row[kModem]);
    }
    text("BBSUSERID", row[kBbsId]);
    text("BBSUSERPW", row[kBbsPassword]);
    text("BBSIDISSID", row[kBbsIdIsSubId]);
    text("SYS_TITLE", row[kSysTitle]);
    text("AUTOSEND", row[kAutoSend]);
    whole("PROTOCOL", kProtocol, 5);
    whole("EMULATION", kEmulation, 4);
    whole("SEGMENT", kSegment, 126);
    whole("ELEMENT", kElement, 42);
    whole("SUBEL", kSubElement, 58);
    v.columns.emplace_back("UNWRAP", std::int64_t(row[kUnwrap] == "-1" ? -1 : 1));
    v.columns.emplace_back("BLOCK", leadingNumber(row[kBlock]));
    text("EMAIL", row[kEmail]);
    text("SUB_LSNM", row[kSubLastName]);
    text("SUB_FSNM", row[kSubFirstName]);
    return v;
}

}  // namespace

std::vector<std::string> fittedCarrierNames(const std::vector<WizardCarrierRow>& chosen) {
    const std::size_t width = columnWidth("CAR_NAME");
    std::set<std::string> taken;  // upper-cased
    for (const WizardCarrierRow& row : chosen)
        if (row.text.size() <= width) taken.insert(common::UCase(row.text));
    std::vector<std::string> names;
    for (const WizardCarrierRow& row : chosen) {
        if (row.text.size() <= width) {
            names.push_back(row.text);
            continue;
        }
        // Middle words go first ("Birch Exchange West" is "Birch West"),
        // then what still runs past the column.
        std::vector<std::string> words;
        for (std::size_t at = 0; at < row.text.size();) {
            const std::size_t end = std::min(row.text.find(' ', at), row.text.size());
            if (end > at) words.push_back(row.text.substr(at, end - at));
            at = end + 1;
        }
        auto joined = [&] {
            std::string text;
            for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
            return text;
        };
        while (words.size() > 2 && joined().size() > width) words.erase(words.end() - 2);
        const std::string shortened = joined();
        std::string name = withoutTrailingBlanks(shortened.substr(0, width));
        for (int n = 2; taken.count(common::UCase(name)); ++n) {
            const std::string suffix = " " + std::to_string(n);
            name = withoutTrailingBlanks(shortened.substr(0, width - suffix.size())) + suffix;
        }
        taken.insert(common::UCase(name));
        names.push_back(name);
    }
    return names;
}

namespace {

// The columns the carrier pages let the user type.
bool onTheCarrierPages(std::string_view column) {
    for (std::string_view typed : {"SUB_ID", "SUB_LSNM", "SUB_FSNM", "CONTACT_NM", "CONTACT_PH", "TEST_PROD"})
        if (column == typed) return true;
    return false;
}

std::vector<Column> mixedPayerValues(const std::string& dataFolder) {
    return {
        {"CAR_ABBR", std::string("ZZ")},
        {"CAR_NAME", std::string("Mixed")},
        {"CONTRACTOR", std::string("Mixed ANSI Payers")},
        {"PROG_PATH", dataFolder},
        {"CAR_PATH", fs::EndingSlash(dataFolder) + "Mixed"},
        {"MED_PATH", common::defaultPlace(common::DefaultPlace::DriveRoot)},
        {"FILE_IN", std::string("ZZELEX")},
        {"FILE_IN_EX", std::string("UNC")},
        {"SUB_ID", std::string("N/A")},
        {"PASSWORD", std::string("N/A")},
        {"TEST_PROD", std::string("PROD")},
        {"SYS_TITLE", std::string("N/A")},
        {"PROTOCOL", std::int64_t(5)},
        {"EMULATION", std::int64_t(4)},
    };
}

void insertCarrier(db::Database& dataDb, const std::vector<Column>& columns) {
    std::string names, marks;
    db::Params params;
    for (const auto& [name, value] : columns) {
        names += (names.empty() ? "" : ", ") + name;
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(value);
    }
    dataDb.exec("INSERT INTO CARRIER (" + names + ") VALUES (" + marks + ")", params);
}

struct Extraction {
    int result = 0;
    std::string description;
};

Extraction extractSupport(reg::Store& store, const std::string& dataFolder, std::string_view mask,
                          const stdfs::path& target) {
    const zip::ExtractResult r =
        zip::extract(fs::EndingSlash(dataFolder) + std::string(carriers::kSupportArchive), target, mask,
                     common::supportArchivePassword(store), true);
    Extraction e;
    if (r.code == zip::Code::Ok && r.ok()) return e;
    e.result = r.code == zip::Code::Ok ? static_cast<int>(zip::Code::WriteFailed) : static_cast<int>(r.code);
    e.description = r.errors.empty() ? zip::codeText(r.code) : r.errors.back();
    return e;
}

class Run {
public:
    Run(reg::Store& store, common::SharedValues& shared, dlg::Prompter& prompter, InstallPorts& ports,
        const InstallChoices& choices)
        : store_(store), shared_(shared), prompter_(prompter), ports_(ports), c_(choices),
          data_(shared.DataFolder), guard_(prompter, kInstallProcedure) {}

    InstallEnd run();

private:
    void progress(int value) {
        value_ = value;
        ports_.progress(value);
    }
    void box(const std::string& text, const std::string& title) {
        prompter_.messageBox(text, title, dlg::Buttons::OKOnly, dlg::Icon::None);
    }
    void extractionMessage(const Extraction& e, const std::string& tail) {
        const std::string r = std::to_string(e.result);
        box("Error " + r + tail + e.description, "Error: " + r);
    }
    bool apSupportFolder() const { return shared_.IsAltaPoint && c_.apTableType != "postgres"; }

    void history();
    void stageCarrierTable();
    void placeCarrierTable();
    void applicationFiles();
    void altaPointFiles();
    void carrierFiles(const std::string& abbr, const std::string& path, const std::string& name);
    void unpackCarrier(const std::string& abbr, const std::string& own, const std::string& path,
                       const std::string& name);
    void placeCarrierFiles(const stdfs::path& own, const std::string& folder);
    void settings();

    reg::Store& store_;
    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    InstallPorts& ports_;
    const InstallChoices& c_;
    const std::string data_;
    common::ErrorGuard guard_;
    int value_ = 0;
    const stdfs::path staging_ = stdfs::path(data_) / kStagingFolder;
    std::optional<stdfs::path> keptHistory_;  // the data folder's own history, under its dated name
    std::vector<stdfs::path> earlierKept_;     // dated histories an earlier run left
    std::vector<std::string> formsNotCopied_;  // practice-system forms the run could not copy, and why
};

// Removes every file of the data folder named `name` in any letter case.
void removeNamed(const std::string& folder, std::string_view name) {
    for (const fs::Entry& file : fs::list(folder, name))
        if (ascii::equalsCaseBlind(file.name, name)) fs::removeFile(file.path);
}

// The part of a copy into the earlier installation's folder (the history
// going back there from another file system) that a killed run left: only a
// setup writes there, and it holds the data folder's setup.
void removeUnfinishedCopies(const std::string& folder) {
    std::error_code ec;
    for (auto it = stdfs::directory_iterator(folder, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (name.size() > 8 && name.rfind(".qm-", 0) == 0 && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
            it->is_regular_file(ignored))
            stdfs::remove(it->path(), ignored);
    }
}

// A folder of the run's own, emptied: it goes, or the step fails with the
// folder and why (a setup never finishes over a folder of its own left in
// the data folder, which no later run would clear).
void removeEmptiedFolder(const stdfs::path& folder) {
    std::error_code ec;
    stdfs::remove_all(folder, ec);
    if (ec)
        throw std::runtime_error("Cannot remove the setup's working folder " + folder.string() + ": " +
                                 ec.message());
}

// Whether the earlier installation's history and the data folder's are one
// history: the same file, or the same bytes. A move cut short by a power
// cut between the flushes of its two folders leaves the name in the data
// folder on the disk and the earlier folder's name back, holding what it
// held; the move is then done, and only the earlier name is left to go.
bool sameHistory(const stdfs::path& earlier, const stdfs::path& mine) {
    std::error_code ec;
    if (stdfs::equivalent(earlier, mine, ec)) return true;
    const auto size = stdfs::file_size(earlier, ec);
    if (ec || size != stdfs::file_size(mine, ec) || ec) return false;
    const auto a = fs::readFile(earlier), b = fs::readFile(mine);
    return a && b && *a == *b;
}

void Run::history() {
    const stdfs::path earlier = fs::EndingSlash(c_.existingFolder) + "HISTORY.dbf";
    const stdfs::path mine = stdfs::path(data_) / "HISTORY.dbf";
    // A layout update that a killed run left half-written is no table.
    removeNamed(data_, "HISTORY.dbf.new");
    std::optional<stdfs::path> kept;
    if (c_.upgrade && !c_.existingFolder.empty()) removeUnfinishedCopies(c_.existingFolder);
    if (c_.upgrade && !c_.existingFolder.empty() && fs::exists(earlier) && fs::exists(mine) &&
        sameHistory(fs::resolveCaseBlind(earlier), fs::resolveCaseBlind(mine))) {
        // The history was taken over by an earlier run; its old name goes,
        // and the data folder's is brought to the current layout below.
        std::string error;
        if (!fs::removeFile(fs::resolveCaseBlind(earlier), &error)) throw std::runtime_error(error);
        if (const int err = fs::syncFolder(c_.existingFolder))
            throw std::runtime_error(c_.existingFolder + ": cannot write the move of its history to the disk: " +
                                     std::strerror(err));
    }
    if (c_.upgrade && !c_.existingFolder.empty() && fs::exists(earlier)) {
        std::string error;
        // The data folder's own history is kept beside it under a dated name.
        if (fs::exists(mine)) {
            const std::string stamp = common::FormatDate(common::DateTime::now(), "yyyymmdd-hhnnss");
            stdfs::path dated = stdfs::path(data_) / ("HISTORY-" + stamp + ".dbf");
            for (int n = 2; fs::exists(dated); ++n)
                dated = stdfs::path(data_) / ("HISTORY-" + stamp + "-" + std::to_string(n) + ".dbf");
            if (!fs::renameFile(fs::resolveCaseBlind(mine), dated, &error)) throw std::runtime_error(error);
            kept = dated;
        }
        if (!fs::moveFile(fs::resolveCaseBlind(earlier), mine, false, &error)) {
            // The earlier history stays where it was; the data folder's own
            // goes back in place.
            std::string undo;
            if (fs::exists(mine) && fs::exists(earlier)) fs::removeFile(fs::resolveCaseBlind(mine), &undo);
            if (kept && !fs::exists(mine) && !fs::renameFile(*kept, mine, &undo))
                throw std::runtime_error(error + kCrLf + "The history of the data folder could not be put back (" +
                                         undo + "): it is kept as " + kept->string() + ". Rename it to HISTORY.dbf.");
            throw std::runtime_error(error + kCrLf + "The history of " + c_.existingFolder +
                                     " was not taken over" +
                                     (kept ? "; the data folder's own history is back in place as HISTORY.dbf." : "."));
        }
        progress(3);  // the history is moved; its layout follows
        try {
            common::tables::UpdateHxStructure(data_);
        } catch (const std::exception& failure) {
            // The whole step is undone: the earlier history goes back to its
            // folder and the data folder's own back in place.
            removeNamed(data_, "HISTORY.dbf.new");
            std::string undo;
            const bool back = fs::moveFile(fs::resolveCaseBlind(mine), earlier, false, &undo);
            const bool ownBack = back && (!kept || fs::renameFile(*kept, mine, &undo));
            if (ownBack)
                throw std::runtime_error(std::string(failure.what()) + kCrLf + "The history of " +
                                         c_.existingFolder + " was not taken over: it is back in that folder" +
                                         (kept ? "; the data folder's own history is back in place as HISTORY.dbf."
                                               : "."));
            throw std::runtime_error(
                std::string(failure.what()) + kCrLf + "The history of " + c_.existingFolder +
                (back ? " is back in that folder" : " is now " + mine.string() + ", in its older layout") +
                (kept ? "; the data folder's own history is kept as " + kept->string() + " (" + undo +
                            "). Make room and run the setup again."
                      : ". Make room and run the setup again."));
        }
        keptHistory_ = kept;
    } else if (!fs::exists(mine)) {
        common::tables::CreateHistoryTable(data_);
    } else {
        // A history an earlier run took over but could not bring to the
        // current layout is brought to it now.
        common::tables::UpdateHxStructure(data_);
    }
    // Dated histories an earlier run kept, and did not live to name.
    earlierKept_.clear();
    for (const fs::Entry& file : fs::list(data_, "HISTORY-*.dbf"))
        if (!kept || file.path != *kept) earlierKept_.push_back(file.path);
}

void Run::stageCarrierTable() {
    std::error_code ec;
    stdfs::remove_all(staging_, ec);  // what a failed run left
    if (ec) throw std::runtime_error("Cannot remove " + staging_.string() + ": " + ec.message());
    std::string error;
    if (!fs::makeFolders(staging_, &error)) throw std::runtime_error(error);
    common::tables::CreateCarrierTable(staging_);
}

void Run::placeCarrierTable() {
    // The table file itself goes last, and the staging folder before it, so
    // a kill leaves nothing beside a carrier table in place: until then it
    // waits under a name of the run's own, which the next setup clears.
    const stdfs::path waiting = plainPath(data_) / carriers::unpackingFolderName(kCarrierFile);
    std::optional<stdfs::path> table;
    // What the carrier table stands for (the data folder's own tables and
    // files) is on the disk before it is.
    if (const int err = fs::syncFiles(data_))
        throw std::runtime_error(data_ + ": cannot write the setup's files to the disk: " + std::strerror(err));
    // The earlier installation's folder no longer names the history taken
    // over from it.
    if (c_.upgrade && !c_.existingFolder.empty() && fs::isFolder(c_.existingFolder))
        if (const int err = fs::syncFolder(c_.existingFolder))
            throw std::runtime_error(c_.existingFolder + ": cannot write the move of its history to the disk: " +
                                     std::strerror(err));
    for (const fs::Entry& file : fs::list(staging_, "Carrier.*")) {
        const bool last = ascii::equalsCaseBlind(file.name, kCarrierFile);
        const stdfs::path target = last ? waiting : stdfs::path(data_) / file.name;
        std::string error;
        if (fs::exists(target) && !fs::removeFile(fs::resolveCaseBlind(target), &error))
            throw std::runtime_error(error);
        if (!fs::renameFile(file.path, target, &error)) throw std::runtime_error(error);
        if (last) table = stdfs::path(data_) / file.name;
    }
    removeEmptiedFolder(staging_);
    if (!table) return;
    std::string error;
    if (fs::exists(*table) && !fs::removeFile(fs::resolveCaseBlind(*table), &error)) throw std::runtime_error(error);
    if (!fs::renameFile(waiting, *table, &error)) throw std::runtime_error(error);
}

void Run::applicationFiles() {
    // Unpacked in a folder of the run's own first, so a kill half-way leaves
    // no part of a member in the data folder.
    const stdfs::path own = plainPath(data_) / carriers::unpackingFolderName("app");
    std::error_code ec;
    stdfs::remove_all(own, ec);
    if (!stdfs::create_directory(own, ec)) throw std::runtime_error("Path not found: " + own.string());
    fs::shareFolderLikeParent(own);  // what is unpacked in it takes a shared data folder's group
    const Extraction e = extractSupport(store_, data_, "*.app", own);
    const std::string head = " decompressing your support files for your application path";
    // Members that could not be written (a full disk, a folder the user
    // cannot write) stop the step: the data folder is never left without
    // its own tables while the setup goes on to "Finished".
    if (e.result == static_cast<int>(zip::Code::WriteFailed)) {
        stdfs::remove_all(own, ec);
        throw std::runtime_error("Error " + std::to_string(e.result) + head + kCrLf + e.description + kCrLf +
                                 "Nothing of them was put in the data folder " + data_ +
                                 ". Free some space on the disk or ask for the right to write there, then choose "
                                 "Retry (or Abort, then Finish again).");
    }
    if (e.result != 0) extractionMessage(e, head + kCrLf);
    for (const fs::Entry& entry : fs::list(own, "*")) {
        const std::string& name = entry.name;
        const bool suffixed = name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0;
        const stdfs::path plain = stdfs::path(data_) / (suffixed ? name.substr(0, name.size() - 4) : name);
        if (suffixed && fs::exists(plain)) {
            // The existing file stays; this one keeps its suffix beside it,
            // unless it holds the same bytes (a run made again).
            const auto there = fs::readFile(fs::resolveCaseBlind(plain)), here = fs::readFile(entry.path);
            std::string error;
            if (!(there && here && *there == *here) && !fs::moveFile(entry.path, stdfs::path(data_) / name, true, &error))
                throw std::runtime_error(error);
            continue;
        }
        std::string error;
        if (!fs::moveFile(entry.path, suffixed ? plain : stdfs::path(data_) / name, true, &error))
            throw std::runtime_error(error);
    }
    removeEmptiedFolder(own);
}

void Run::altaPointFiles() {
    const Extraction e = extractSupport(store_, data_, "*.ap", data_);
    const std::string target = fs::EndingSlash(c_.apDataPath);
    if (e.result == static_cast<int>(zip::Code::NoMatch)) {
        const std::string folder = apSupportFolder() && !c_.apDataPath.empty() ? "your AltaPoint data folder " + target
                                                                                : "your data folder " + data_;
        const std::string r = std::to_string(e.result);
        box("Error " + r + " decompressing your support files for AltaPoint" + kCrLf +
                "The file Support.zip in " + data_ +
                " holds none of the AltaPoint copies of ANSIFORM.dbf, ANSIICMD.dbf and RCVIDS.dbf (its members "
                "ending in \".ap\"), which this setup puts in " + folder + "." + kCrLf + kCrLf +
                "Quillmark is installed without them. Until they are there, claims made from AltaPoint and the "
                "payer look-ups there may not work." + kCrLf + kCrLf +
                "Ask your Quillmark dealer for a Support.zip that holds them, or for a copy of these three files "
                "to put in " + folder + ".",
            "Error: " + r);
    } else if (e.result != 0) {
        extractionMessage(e, std::string(" decompressing your support files for your application path") + kCrLf);
    }
    for (const fs::Entry& entry : fs::list(data_, "*.ap")) {
        const std::string& name = entry.name;
        if (name.size() <= 3 || common::UCase(name.substr(name.size() - 3)) != ".AP") continue;
        if (!apSupportFolder() || c_.apDataPath.empty()) continue;  // no AltaPoint data folder to move them to
        std::string error;
        if (!fs::moveFile(entry.path, target + name.substr(0, name.size() - 3), true, &error))
            throw std::runtime_error(error);
    }
}

void Run::carrierFiles(const std::string& abbr, const std::string& folder, const std::string& name) {
    // Only a folder of its own below the data folder takes a carrier's files:
    // nothing lands on the data folder's own tables or outside it.
    if (!isCarrierFolderName(carriers::MasterFolderName(folder)) || plainPath(folder).parent_path() != plainPath(data_))
        throw std::runtime_error("Path not found: " + folder);
    // The carrier's files are made in a folder of this run's own and put in
    // place whole: what a failure takes away is only what this run put
    // there, never a file another program added meanwhile.
    const stdfs::path own = plainPath(data_) / carriers::unpackingFolderName(abbr);
    std::error_code ec;
    stdfs::remove_all(own, ec);
    if (!stdfs::create_directory(own, ec)) throw std::runtime_error("Path not found: " + own.string());
    fs::shareFolderLikeParent(own);  // what is unpacked in it takes a shared data folder's group
    try {
        unpackCarrier(abbr, own.string(), folder, name);
        placeCarrierFiles(own, folder);
    } catch (...) {
        stdfs::remove_all(own, ec);
        throw;
    }
    removeEmptiedFolder(own);
    // The carrier's files are on the disk, with their names, before the
    // carrier table that lists them is.
    if (const int err = fs::syncFiles(folder))
        throw std::runtime_error(folder + ": cannot write the carrier's files to the disk: " + std::strerror(err));
    if (const int err = fs::syncFolder(data_))
        throw std::runtime_error(data_ + ": cannot write the name of the carrier's folder to the disk: " +
                                 std::strerror(err));
    if (!shared_.IsAltaPoint && !c_.formPath.empty()) {
        std::vector<std::string> copied;
        for (const fs::Entry& form : fs::list(folder, "*.lns")) {
            std::string error;
            if (!fs::copyFile(form.path, fs::EndingSlash(c_.formPath) + form.name, true, &error))
                formsNotCopied_.push_back(form.name + ": " + error);
            else
                copied.push_back(form.name);
        }
        // The copies' names are on the disk, or the forms are named as not
        // copied: a power cut never takes away a form the setup counted.
        if (!copied.empty())
            if (const int err = fs::syncFolder(c_.formPath))
                for (const std::string& form : copied)
                    formsNotCopied_.push_back(form + ": its name in the forms folder cannot be written to the disk: " +
                                              std::strerror(err));
    }
}

// The run's own folder goes into place: as the carrier folder itself when
// there is none yet, else file by file (a file of the same name is
// replaced); should a move fail, the files this run moved in go again.
void Run::placeCarrierFiles(const stdfs::path& own, const std::string& folder) {
    std::error_code ec;
    if (!fs::isFolder(folder)) {
        stdfs::rename(own, plainPath(folder), ec);
        if (ec) throw std::runtime_error(folder + ": " + ec.message());
        return;
    }
    std::vector<stdfs::path> placed;
    try {
        for (const fs::Entry& file : fs::list(own, "*")) {
            const stdfs::path target = stdfs::path(folder) / file.name;
            std::string error;
            if (fs::exists(target) && !fs::removeFile(fs::resolveCaseBlind(target), &error))
                throw std::runtime_error(error);
            if (!fs::renameFile(file.path, target, &error)) throw std::runtime_error(error);
            placed.push_back(target);
        }
    } catch (...) {
        for (const stdfs::path& file : placed) stdfs::remove(file, ec);
        throw;
    }
}

void Run::unpackCarrier(const std::string& abbr, const std::string& own, const std::string& folder,
                        const std::string& name) {
    const Extraction e = extractSupport(store_, data_, "*." + carrierSupportSuffix(abbr), own);
    const std::string r = std::to_string(e.result);
    const std::string head = "Error " + r + " decompressing your support files for " + name + kCrLf;
    if (e.result == static_cast<int>(zip::Code::NoMatch)) {
        const std::string earlierFolder =
            fs::EndingSlash(c_.existingFolder) + carriers::MasterFolderName(folder);
        const bool folderThere = !c_.existingFolder.empty() && fs::isFolder(earlierFolder);
        const std::vector<fs::Entry> files = folderThere ? fs::list(earlierFolder, "*.*") : std::vector<fs::Entry>{};
        if (!files.empty()) {
            for (const fs::Entry& file : files) {
                std::string error;
                if (!fs::copyFileOwnerOnly(file.path, stdfs::path(own) / file.name, true, &error))
                    throw std::runtime_error(error);
            }
            box("We found a carrier listed in your carrier file (" + name +
                    ") for which there are no support files in the new Quillmark 5 program. This usually occurs "
                    "if you have a special installation where you have multiple submitter ID numbers for the same "
                    "carrier, or you have a custom carrier installed that is not on our list of available "
                    "carriers. For your convenience, we have moved those files associated with this carrier from "
                    "your old installation location to your new one. You should be aware that this carrier may "
                    "not work in conjunction with any NEW forms available from Quillmark 5 (i.e. ANSI 4010).",
                "");
        } else if (folderThere && abbr == "PN") {
            box(head +
                    "This Carrier is no longer supported and will not work on this new version of the Quillmark, "
                    "as it was originally designed to work with both Pennsylvania and New Jersey. We have created "
                    "state-s[ecific carriers to replace this one (called Medicare NJ or Medicare PA). Please go to "
                    "Add\\Remove Carriers and choose the appropriate carrier for your state! Please feel free to "
                    "contact your Quillmark dealer for more information." + kCrLf + e.description,
                "Error: " + r);
        } else {
            box(head +
                    "There are no support files available for this carrier. We attempted to copy the files from "
                    "an existing installation, but were unable to find any files there either. This carrier will "
                    "not work without support files. Please contact your Quillmark dealer for more information." +
                    kCrLf + e.description,
                "Error: " + r);
        }
    } else if (e.result != 0) {
        throw std::runtime_error(head + e.description + kCrLf +
                                 carriers::UnpackFailedText(name, folder,
                                                            "choose Retry (or Abort, then Finish again), or "
                                                            "Ignore to install without this carrier and add it "
                                                            "later with Add or Remove Carriers"));
    }

    // Strip the ".<abbr>" suffix of what was unpacked; a name that the
    // case-blind listing returns with another spelling is passed over.
    const std::string suffix = "." + abbr;
    for (const fs::Entry& entry : fs::list(own, "*" + suffix)) {
        const std::string& file = entry.name;
        if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const stdfs::path plain = stdfs::path(own) / file.substr(0, file.size() - suffix.size());
        std::string error;
        if (fs::exists(plain) && !fs::removeFile(fs::resolveCaseBlind(plain), &error)) throw std::runtime_error(error);
        if (!fs::renameFile(entry.path, plain, &error)) throw std::runtime_error(error);
    }

}

// Every setting the installation stores is written, or the step fails with
// the settings file and why: a setup never finishes over a setting it lost.
void Run::settings() {
    common::RegistryRoutines app = common::RegistryRoutines::at(store_, common::kApplicationSettings);
    std::string formPath;
    if (!shared_.IsAltaPoint)
        formPath = c_.formPath;
    else if (c_.apTableType != "postgres")
        formPath = c_.apDataPath;
    else  // AltaPoint 7 has no data folder: what is stored stays
        formPath = app.getText(installation::kFormPathValue, "");
    if (!shared_.IsAltaPoint || c_.apTableType != "postgres")
        app.StoreRegistryValue(installation::kFormPathValue, formPath, reg::ValueType::String);
    shared_.APDataFolder = formPath;
    if (shared_.IsAltaPoint) {
        if (c_.apTableType != "postgres")
            app.StoreRegistryValue("APDataPrefix", c_.apPrefix, reg::ValueType::String);
        app.StoreRegistryValue(installation::kTableTypeValue, c_.apTableType, reg::ValueType::String);
        shared_.APTableType = c_.apTableType;
        ports_.addToPracticeMenu();
    }
    if (!c_.existingFolder.empty())
        app.StoreRegistryValue("OldProgPath", c_.existingFolder, reg::ValueType::String);
    common::FillDefaultRegistryValues(store_, c_.upgrade ? 2000 : 0, /*mustWrite=*/true);
}

InstallEnd Run::run() {
    progress(1);
    guard_.step(30, [&] { history(); });
    progress(5);
    guard_.step(40, [&] { applicationFiles(); });
    guard_.step(45, [&] {
        const installation::TemplateInstallOutcome outcome =
            installation::installReportTemplates(store_, data_, report::ReportRegistry::standard());
        if (!outcome.failures.empty())
            prompter_.messageBox(installation::templateInstallFailureText(outcome), installation::kTemplateInstallTitle,
                                 dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
    });
    if (shared_.IsAltaPoint) guard_.step(50, [&] { altaPointFiles(); });
    if (guard_.aborted()) return InstallEnd::Aborted;
    progress(15);
    for (const char* sub : {"Mixed", "ClaimFiles"})
        guard_.step(60, [&] {
            const std::string folder = fs::EndingSlash(data_) + sub;
            std::string error;
            if (!fs::isFolder(folder) && !fs::makeFolders(folder, &error)) throw std::runtime_error(error);
        });
    progress(20);
    guard_.step(70, [&] {
        std::string error;
        for (const fs::Entry& index : fs::list(data_, "*.ntx"))
            if (!fs::removeFile(index.path, &error)) throw std::runtime_error(error);
    });
    progress(25);
    // Without the carrier table being built there is nothing to go on with,
    // whatever the answer to the error box.
    std::optional<db::Database> staged;
    if (!guard_.step(75, [&] {
            stageCarrierTable();
            staged.emplace(staging_);
        }) ||
        guard_.aborted())
        return InstallEnd::Aborted;
    db::Database& dataDb = *staged;
    const std::vector<std::string> names = fittedCarrierNames(c_.chosen);
    const int n = static_cast<int>(c_.chosen.size());
    std::set<std::string> inserted{"ZZ"};  // one row per abbreviation
    for (std::size_t i = 0; i < c_.chosen.size(); ++i) {
        const WizardCarrierRow& row = c_.chosen[i];
        if (inserted.insert(row.abbr()).second)
            guard_.step(80, [&] {
                insertCarrier(dataDb, chosenCarrierValues(avLoginAddress(store_), data_, row, names[i]).columns);
            });
        progress(value_ + n <= 100 ? value_ + n : 100);
    }
    guard_.step(90, [&] { insertCarrier(dataDb, mixedPayerValues(data_)); });
    if (guard_.aborted()) return InstallEnd::Aborted;

    std::vector<std::array<std::string, 3>> installed;
    guard_.step(100, [&] {
        auto rows = dataDb.query("SELECT CAR_ABBR, CAR_PATH, CAR_NAME FROM CARRIER");
        while (rows.next()) installed.push_back({rows.text(0), rows.text(1), rows.text(2)});
    });
    std::vector<std::string> leftOut;  // carriers whose files could not be unpacked (Ignore)
    for (const auto& carrier : installed) {
        if (carrier[0] != "ZZ" && !guard_.step(100, [&] { carrierFiles(carrier[0], carrier[1], carrier[2]); })) {
            if (guard_.aborted()) return InstallEnd::Aborted;
            // Ignore: no row stands for a carrier without its files.
            guard_.step(105, [&] {
                dataDb.exec("DELETE FROM CARRIER WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY",
                            {carrier[0], carrier[0]});
                leftOut.push_back(carrier[2]);
            });
            if (guard_.aborted()) return InstallEnd::Aborted;
        }
        if (value_ + n < 100) progress(value_ + n);
    }
    if (guard_.aborted()) return InstallEnd::Aborted;

    guard_.step(120, [&] { settings(); });
    if (guard_.aborted()) return InstallEnd::Aborted;
    progress(95);
    // The carrier table in place records that the installation finished.
    // Without the carrier table in place the installation has not finished.
    if (!guard_.step(125, [&] { placeCarrierTable(); }) || guard_.aborted()) return InstallEnd::Aborted;
    guard_.step(110, [&] {
        const stdfs::path temp = stdfs::path(data_) / kTempCarrierFile;
        std::string error;
        if (fs::exists(temp) && !fs::removeFile(fs::resolveCaseBlind(temp), &error)) throw std::runtime_error(error);
    });
    if (!formsNotCopied_.empty()) {
        std::string forms;
        for (const std::string& form : formsNotCopied_) forms += std::string(kCrLf) + "    " + form;
        box("These forms of your practice system were not copied to its forms folder " + c_.formPath + ":" + forms +
                kCrLf + "The carriers are installed; their claims print on these forms only once they are there. "
                "Free some space on the disk or ask for the right to write in that folder, then run Setup again "
                "or copy the forms there from the carriers' folders.",
            "Quillmark Setup");
    }
    if (!leftOut.empty()) {
        std::string names;
        for (const std::string& name : leftOut) names += std::string(kCrLf) + "    " + name;
        box("These carriers were not installed, because their support files could not all be unpacked:" + names +
                kCrLf + "Free some space on the disk, then add them with Add or Remove Carriers.",
            "Quillmark Setup");
    }
    if (!earlierKept_.empty()) {
        std::string names;
        for (const stdfs::path& file : earlierKept_) names += std::string(kCrLf) + "    " + file.string();
        box("An earlier setup run kept a history this data folder had before beside it:" + names + kCrLf +
                "HISTORY.dbf is the history taken over from " +
                (c_.existingFolder.empty() ? std::string("the earlier installation") : c_.existingFolder) +
                ". Keep the dated files until you no longer need the claims they hold.",
            "Quillmark Setup");
    }
    if (keptHistory_)
        box("The history of " + c_.existingFolder + " is now the history of this data folder. The history the data "
            "folder had before is kept beside it as " + keptHistory_->string() + ".",
            "Quillmark Setup");
    progress(99);
    ports_.hideWizard();
    if (c_.openCarrierScreen) ports_.openCarrierSetup();
    return InstallEnd::Finished;
}

}  // namespace

std::string carrierSupportSuffix(std::string_view abbr) { return installation::carrierSupportSuffix(abbr); }

std::vector<CarrierValueProblem> carrierValueProblems(reg::Store& store, const std::string& dataFolder,
                                                     const InstallChoices& choices) {
    const std::string avAddress = avLoginAddress(store);
    const std::vector<std::string> names = fittedCarrierNames(choices.chosen);
    std::vector<CarrierValueProblem> problems;
    for (std::size_t i = 0; i < choices.chosen.size(); ++i) {
        const WizardCarrierRow& row = choices.chosen[i];
        if (row.abbr() == "ZZ") continue;
        const CarrierValues values = chosenCarrierValues(avAddress, dataFolder, row, names[i]);
        const std::string carrier = row.text.empty() ? row.abbr() : row.text;
        if (const std::string folder = carriers::MasterFolderName(row[kCarPath]); !isCarrierFolderName(folder))
            problems.push_back({carrier + ": the carrier folder \"" + folder +
                                    "\" is not a folder of its own below the data folder",
                                false});
        for (const std::string& column : values.notNumbers)
            problems.push_back({carrier + ": " + column + " must be a whole number", false});
        for (const auto& [column, value] : values.columns) {
            const auto* text = std::get_if<std::string>(&value);
            if (text && text->size() > columnWidth(column))
                problems.push_back({carrier + ": " + column + " is longer than " +
                                        std::to_string(columnWidth(column)) + " characters",
                                    onTheCarrierPages(column)});
            // What the carrier pages take goes into claim files: no separator
            // and no character without a form in the X12 character set.
            if (!text || !onTheCarrierPages(column)) continue;
            if (const std::string found = common::x12SeparatorsIn(*text); !found.empty())
                problems.push_back({carrier + ": " + column + " holds \"" + found +
                                        "\", which separates the parts of a claim file",
                                    true});
            if (const std::string lost = finishing::UnfoldableCharacters(*text); !lost.empty())
                problems.push_back({carrier + ": " + column + " holds " + finishing::DescribeCharacters(lost) +
                                        ", which a claim file cannot carry",
                                    true});
        }
    }
    return problems;
}

std::string carrierValueProblemsText(const std::vector<CarrierValueProblem>& problems) {
    std::string text = "These values cannot be installed as they stand, so nothing was installed:";
    bool typed = false, listed = false;
    for (const CarrierValueProblem& problem : problems) {
        text += kCrLf + problem.line;
        (problem.onCarrierPages ? typed : listed) = true;
    }
    text += kCrLf;
    if (typed) text += std::string(kCrLf) + "Correct the values you typed on the carrier pages, then press Finish again.";
    if (listed)
        text += std::string(kCrLf) +
                "The other values come from the list of carriers you can install, not from these pages. Press Back "
                "to the list of carriers, move that carrier out of the carriers to install, and press Finish again; "
                "then ask your Quillmark dealer for a corrected carrier list before you add it.";
    return text;
}

InstallEnd runInstallation(reg::Store& store, common::SharedValues& shared, dlg::Prompter& prompter,
                           InstallPorts& ports, const InstallChoices& choices) {
    const std::vector<CarrierValueProblem> problems = carrierValueProblems(store, shared.DataFolder, choices);
    if (!problems.empty()) {
        prompter.messageBox(carrierValueProblemsText(problems), "Quillmark Setup", dlg::Buttons::OKOnly,
                            dlg::Icon::Exclamation);
        return InstallEnd::Refused;
    }
    // One setup at a time in a data folder, whatever workstation runs it:
    // two would unpack, rename and undo in the same folders. The second is
    // told who has it and may press Finish again once that run has ended. A
    // data folder where the lock cannot be taken is not set up unlocked.
    std::string holder;
    const batch::ClaimRunHold hold = batch::TakePracticeLock(shared.DataFolder, std::string(kSetupLockName), &holder);
    if (!hold.held()) {
        prompter.messageBox(SetupTakenText(shared.DataFolder, holder), "Quillmark Setup", dlg::Buttons::OKOnly,
                            dlg::Icon::Exclamation);
        return InstallEnd::Aborted;
    }
    // What a killed setup left of its own unpacking folders goes: no other
    // setup is running in this data folder.
    // The wizard opens only on a data folder without a carrier table: one
    // there now is another setup's, finished while this one was open, and
    // it stays as that setup made it.
    if (fs::exists(stdfs::path(shared.DataFolder) / "Carrier.dbf")) {
        prompter.messageBox(SetDuringThisSetupText(shared.DataFolder), "Quillmark Setup", dlg::Buttons::OKOnly,
                            dlg::Icon::Exclamation);
        return InstallEnd::Aborted;
    }
    carriers::removeUnpackingFolders(shared.DataFolder);
    // Until a setup has finished no other program works in the data folder
    // (every start without a carrier table ends in the setup): the parts of
    // copies a killed setup left there go.
    removeUnfinishedCopies(shared.DataFolder);
    Run run(store, shared, prompter, ports, choices);
    return run.run();
}

std::string SetDuringThisSetupText(const std::string& dataFolder) {
    return "The data folder " + dataFolder +
           " was set up by another workstation while this setup was open: it has its carrier table now, so nothing "
           "was installed and that installation stays as it is. Close the setup and start Quillmark again.";
}

std::string SetupTakenText(const std::string& dataFolder, const std::string& holder) {
    if (holder.empty())
        return "The data folder " + dataFolder +
               " cannot be locked for the setup (its lock file cannot be made there), so nothing was installed. "
               "Make sure the folder exists and that you may write in it, then press Finish again.";
    return "The data folder " + dataFolder + " is being set up by " + holder +
           ". Two setups at once would unpack into the same folders; nothing was installed. Wait until that setup "
           "has finished, then press Finish again.";
}

}  // namespace qm::setup
