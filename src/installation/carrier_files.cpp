#include "installation/carrier_files.h"

#include <utility>

#include "platform/ascii.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/text/blanks.h"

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

// A table or file the claim run makes anew in the carrier's folder: its
// work tables, and SEND, which each finished file is written to first.
bool isRunWorkTable(const std::string& file, const std::string& abbr) {
    for (const char* kind : {"ANSI.dbf", "NSF.dbf", "ANSI.dbt", "NSF.dbt"})
        if (ascii::equalsCaseBlind(file, abbr + kind)) return true;
    return ascii::equalsCaseBlind(file, "SEND");
}

// What is wrong with the file of a carrier's folder, "" when nothing.
std::string fileProblem(const fs::Entry& file) {
    if (file.size == 0) return file.name + " is empty (0 bytes)";
    if (!endsWithCaseBlind(file.name, ".dbf")) return {};
    try {
        dbf::Table::readDefinitions(file.path);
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
        }
    int removed = 0;
    for (const auto& [folder, name] : candidates) {
        const auto file = fs::findCaseBlind(folder, name);
        if (file && dbf::cutShortWhenMade(*file) && fs::removeFile(*file)) ++removed;
    }
    return removed;
}

std::vector<IncompleteCarrier> incompleteCarriers(const stdfs::path& dataFolder) {
    std::vector<IncompleteCarrier> out;
    for (IncompleteCarrier& carrier : listedCarriers(dataFolder)) {
        if (!fs::isFolder(carrier.folder)) {
            carrier.problems.push_back("its folder is missing");
        } else {
            const std::vector<fs::Entry> files = fs::list(carrier.folder, "*", fs::ListKind::Files);
            bool any = false;
            for (const fs::Entry& file : files) {
                if (isRunWorkTable(file.name, carrier.abbr)) continue;
                any = true;
                if (std::string problem = fileProblem(file); !problem.empty())
                    carrier.problems.push_back(std::move(problem));
            }
            if (!any) carrier.problems.push_back("its folder holds none of its files");
        }
        if (!carrier.problems.empty()) out.push_back(std::move(carrier));
    }
    return out;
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
