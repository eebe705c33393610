#include "installation/carrier_files.h"

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/ascii.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/text/blanks.h"
#include "platform/zip/zip.h"

namespace qm::installation {

namespace stdfs = std::filesystem;

namespace {

std::string textOf(const dbf::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return std::string(text::trimBlanks(*text));
    return {};
}

bool endsWithCaseBlind(const std::string& name, const std::string& tail) {
    return name.size() >= tail.size() &&
           ascii::equalsCaseBlind(std::string_view(name).substr(name.size() - tail.size()), tail);
}

// A table the claim run makes anew in the carrier's folder: its work
// tables, and the raw table Get Claims makes there before it takes the
// work table's name.
bool isRunWorkTable(const std::string& file, const std::string& abbr) {
    for (const char* kind : {"ANSI.dbf", "NSF.dbf", "ANSI.dbt", "NSF.dbt"})
        if (ascii::equalsCaseBlind(file, abbr + kind) || ascii::equalsCaseBlind(file, std::string("RAW_") + kind))
            return true;
    return false;
}

std::string upperCase(std::string text) {
    for (char& c : text) c = ascii::upper(c);
    return text;
}

bool isTableFile(const std::string& file) {
    return endsWithCaseBlind(file, ".dbf") || endsWithCaseBlind(file, ".dbt");
}

// The rule tables a professional claim of the carrier is checked and
// finished by: a setup installs them with their rows, and one without rows
// checks nothing. (The institutional ones may come empty for a carrier that
// takes no such claims.)
bool isRuleTable(const std::string& file, const std::string& abbr) {
    for (const char* kind : {"MATRIX.dbf", "VALID.dbf"})
        if (ascii::equalsCaseBlind(file, abbr + kind)) return true;
    return false;
}

// The names (upper case) of the members of the data folder's support archive
// for each carrier suffix (upper case), their ".<suffix>" taken off: the
// files a setup unpacks into a carrier's folder. Empty without an archive.
class InstalledNames {
public:
    explicit InstalledNames(const stdfs::path& dataFolder) {
        const auto archive = fs::findCaseBlind(dataFolder, "Support.zip");
        if (!archive) return;
        const auto members = zip::list(*archive);
        if (!members) return;
        for (const zip::Entry& member : *members) {
            std::string name = member.name;
            if (name.empty() || name.back() == '/') continue;
            if (const auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
            const auto dot = name.rfind('.');
            if (dot == std::string::npos || dot == 0) continue;
            names_[upperCase(name.substr(dot + 1))].insert(upperCase(name.substr(0, dot)));
        }
    }
    bool installs(const std::string& abbr, const std::string& file) const {
        const auto it = names_.find(upperCase(carrierSupportSuffix(abbr)));
        return it != names_.end() && it->second.count(upperCase(file)) > 0;
    }

private:
    std::map<std::string, std::set<std::string>> names_;
};

// What is wrong with a file a setup installed in a carrier's folder, ""
// when nothing.
std::string fileProblem(const fs::Entry& file, const std::string& abbr) {
    if (file.size == 0) return file.name + " is empty (0 bytes)";
    if (!endsWithCaseBlind(file.name, ".dbf")) return {};
    try {
        if (!isRuleTable(file.name, abbr)) {
            dbf::Table::readDefinitions(file.path);
            return {};
        }
        dbf::Table table = dbf::Table::open(file.path, dbf::Table::Mode::ReadOnly);
        for (std::uint32_t recno = 0, count = table.recordCount(); recno < count; ++recno)
            if (!table.isDeleted(recno)) return {};
        return file.name + " holds no rows (only its header is there)";
    } catch (const dbf::DbfError& e) {
        // Damage only: a table another workstation holds is not incomplete.
        if (e.kind() == dbf::ErrorKind::NotDbf || e.kind() == dbf::ErrorKind::Corrupt ||
            e.kind() == dbf::ErrorKind::Truncated)
            return file.name + " is cut short and cannot be read";
    }
    return {};
}

}  // namespace

std::vector<IncompleteCarrier> listedCarriers(const stdfs::path& dataFolder) {
    std::vector<IncompleteCarrier> out;
    const auto carrierFile = fs::findCaseBlind(dataFolder, "Carrier.dbf");
    if (!carrierFile) return out;
    dbf::Table table = dbf::Table::open(*carrierFile, dbf::Table::Mode::ReadOnly);
    const int abbrField = table.fieldIndex("CAR_ABBR"), nameField = table.fieldIndex("CAR_NAME"),
              pathField = table.fieldIndex("CAR_PATH");
    if (abbrField < 0 || pathField < 0) return out;
    for (std::uint32_t recno = 0, count = table.recordCount(); recno < count; ++recno) {
        if (table.isDeleted(recno)) continue;
        IncompleteCarrier carrier;
        carrier.abbr = textOf(table.get(recno, abbrField));
        carrier.name = nameField >= 0 ? textOf(table.get(recno, nameField)) : std::string();
        carrier.folder = textOf(table.get(recno, pathField));
        if (carrier.abbr.empty() || carrier.abbr == "ZZ" || carrier.folder.empty()) continue;
        out.push_back(std::move(carrier));
    }
    return out;
}

int removeCutShortWorkTables(const stdfs::path& dataFolder) {
    std::vector<std::pair<stdfs::path, std::string>> candidates;  // folder, file name
    for (const char* name : {"RAW_ANSI.dbf", "RAW_NSF.dbf", "Errors.dbf"}) candidates.emplace_back(dataFolder, name);
    for (const IncompleteCarrier& carrier : listedCarriers(dataFolder))
        for (const char* kind : {"ANSI.dbf", "NSF.dbf"}) {
            candidates.emplace_back(dataFolder, carrier.abbr + kind);
            candidates.emplace_back(carrier.folder, carrier.abbr + kind);
            candidates.emplace_back(carrier.folder, std::string("RAW_") + kind);
        }
    int removed = 0;
    for (const auto& [folder, name] : candidates) {
        const auto file = fs::findCaseBlind(folder, name);
        if (file && dbf::cutShortWhenMade(*file) && fs::removeFile(*file)) ++removed;
    }
    return removed;
}

std::string carrierSupportSuffix(std::string_view abbr) {
    return abbr == "TM" || abbr == "TH" ? std::string("TC") : std::string(abbr);
}

std::vector<IncompleteCarrier> incompleteCarriers(const stdfs::path& dataFolder) {
    std::vector<IncompleteCarrier> out;
    std::optional<InstalledNames> installed;
    for (IncompleteCarrier& carrier : listedCarriers(dataFolder)) {
        if (!fs::isFolder(carrier.folder)) {
            carrier.problems.push_back("its folder is missing");
        } else {
            if (!installed) installed.emplace(dataFolder);
            const std::vector<fs::Entry> files = fs::list(carrier.folder, "*", fs::ListKind::Files);
            bool any = false;
            for (const fs::Entry& file : files) {
                // Only what a setup installs: the carrier's tables and the
                // members of the support archive. The files a claim run
                // makes here (working and kept copies, finished files) are
                // its own, and its own settling looks after them.
                if (isRunWorkTable(file.name, carrier.abbr) || ascii::equalsCaseBlind(file.name, "SEND")) continue;
                any = true;
                const bool ofTheSetup = isTableFile(file.name) || installed->installs(carrier.abbr, file.name);
                if (!ofTheSetup) continue;
                if (std::string problem = fileProblem(file, carrier.abbr); !problem.empty())
                    carrier.problems.push_back(std::move(problem));
            }
            if (!any) carrier.problems.push_back("its folder holds none of its files");
        }
        if (!carrier.problems.empty()) out.push_back(std::move(carrier));
    }
    return out;
}

namespace {

// A folder a setup unpacked a carrier into: it holds a rule table.
bool holdsRuleTable(const stdfs::path& folder) {
    for (const char* pattern : {"*MATRIX.dbf", "*VALID.dbf", "*UBMTRX.dbf", "*UBVALD.dbf"})
        if (!fs::list(folder, pattern).empty()) return true;
    return false;
}

}  // namespace

bool carrierTableWithoutCarriers(const stdfs::path& dataFolder) {
    const auto carrierFile = fs::findCaseBlind(dataFolder, "Carrier.dbf");
    if (!carrierFile) return false;
    try {
        dbf::Table table = dbf::Table::open(*carrierFile, dbf::Table::Mode::ReadOnly);
        for (std::uint32_t recno = 0, count = table.recordCount(); recno < count; ++recno)
            if (!table.isDeleted(recno)) return false;
    } catch (const dbf::DbfError&) {
        return false;
    }
    for (const fs::Entry& folder : fs::list(dataFolder, "*", fs::ListKind::Folders)) {
        if (holdsRuleTable(folder.path)) return true;
        for (const fs::Entry& inner : fs::list(folder.path, "*", fs::ListKind::Folders))
            if (holdsRuleTable(inner.path)) return true;
    }
    return false;
}

std::string incompleteCarriersText(const std::vector<IncompleteCarrier>& carriers) {
    std::string text = carriers.size() == 1 ? "The files of this carrier are not complete:"
                                            : "The files of these carriers are not complete:";
    for (const IncompleteCarrier& c : carriers) {
        text += "\r\n\r\n    " + (c.name.empty() ? c.abbr : c.name + " (" + c.abbr + ")") + ", folder " + c.folder;
        for (const std::string& problem : c.problems) text += "\r\n        " + problem;
    }
    text += "\r\n\r\nA setup or an installation of carriers was cut short before their files reached the disk "
            "(a power failure, for example), or the folder was changed since. Claims for " +
            std::string(carriers.size() == 1 ? "this carrier" : "these carriers") +
            " cannot be checked until the files are whole. To make them whole, restore the carrier's folder from "
            "a backup, or remove the carrier in Add or Remove Carriers and add it again (write down its settings "
            "first, such as its submitter ID: removing a carrier deletes them). The other carriers work as before.";
    return text;
}

}  // namespace qm::installation
