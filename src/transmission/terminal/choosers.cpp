/*
 * Builds the strings the terminal's choosers offer, querying the data folder's tables afresh on
 * each call. A carrier is carried as one formatted line: carrierLine puts the abbreviation at the
 * end and abbrOfLine takes it back from there, so the two must change together. The out-box
 * queries treat a STATUS row as pending while SENT is NULL or blank.
 */
#include "transmission/terminal/choosers.h"

#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "transmission/terminal/filing.h"

namespace qm::transmission {

namespace {

// A missing column, a NULL and a value that is not text all come back as "".
std::string text(const db::RowSet& rows, std::size_t row, const char* column) {
    if (rows.columnIndex(column) < 0) return {};
    const auto* s = std::get_if<std::string>(&rows.at(row, column));
    return s ? *s : std::string();
}

}  // namespace

std::string carrierLine(const std::string& name, const std::string& phone, const std::string& abbr) {
    std::string line = name;
    if (line.size() < 20) line.append(20 - line.size(), ' ');
    return line + phone + std::string(100, ' ') + abbr;
}

std::string abbrOfLine(const std::string& line) {
    // Five characters are enough for the abbreviation because carrierLine's blanks come before it:
    // "AB" leaves the tail "   AB", trimmed to "AB". A longer abbreviation would lose its start.
    std::string tail = line.size() > 5 ? line.substr(line.size() - 5) : line;
    std::size_t first = tail.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    std::size_t last = tail.find_last_not_of(' ');
    return tail.substr(first, last - first + 1);
}

std::vector<std::string> pendingCarrierLines(const std::filesystem::path& dataFolder) {
    std::vector<std::string> lines;
    if (!fs::findCaseBlind(dataFolder, "Status.dbf")) return lines;
    db::Database db(dataFolder);
    // The LEFT JOIN keeps pending rows whose carrier is not in CARRIER; their phone is blank.
    auto rows = db.queryAll(
        "SELECT STATUS.*, CARRIER.BBSPHONE FROM STATUS LEFT JOIN CARRIER ON STATUS.ABBR = CARRIER.CAR_ABBR "
        "WHERE STATUS.SENT IS NULL OR STATUS.SENT = '' ORDER BY STATUS.ABBR");
    std::string last;
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        std::string abbr = text(rows, i, "ABBR");
        // Relies on the ORDER BY: equal abbreviations are neighbours, so comparing with the last
        // one gives a single line per carrier.
        if (abbr.empty() || abbr == last) continue;
        last = abbr;
        lines.push_back(carrierLine(text(rows, i, "PAYER"), text(rows, i, "BBSPHONE"), abbr));
    }
    return lines;
}

std::vector<std::string> allCarrierLines(const std::filesystem::path& dataFolder) {
    db::Database db(dataFolder);
    // A row whose CAR_ABBR is NULL is left out too, as the comparison is not true for it.
    auto rows = db.queryAll("SELECT CARRIER.* FROM CARRIER WHERE CAR_ABBR <> 'ZZ'");
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < rows.rows.size(); ++i)
        lines.push_back(carrierLine(text(rows, i, "CAR_NAME"), text(rows, i, "BBSPHONE"), text(rows, i, "CAR_ABBR")));
    return lines;
}

std::vector<std::string> pendingFiles(const std::filesystem::path& dataFolder, const std::string& abbr) {
    std::vector<std::string> files;
    if (!fs::findCaseBlind(dataFolder, "Status.dbf")) return files;
    db::Database db(dataFolder);
    auto rows = db.queryAll("SELECT FILE FROM STATUS WHERE ABBR = ? AND (SENT IS NULL OR SENT = '')", {abbr});
    for (std::size_t i = 0; i < rows.rows.size(); ++i)
        if (auto f = text(rows, i, "FILE"); !f.empty()) files.push_back(f);
    return files;
}

std::string claimFilePath(const std::string& file, const std::string& carrierFolder) {
    if (file.find_first_of("\\/") != std::string::npos) return file;
    return fs::EndingSlash(carrierFolder) + file;
}

std::string proposedReceiveName(const std::string& receivePath, const std::string& abbr, int dateNumber) {
    if (!fs::isFolder(receivePath)) fs::makeFolders(receivePath);
    return freeMailName(receivePath, abbr, dateNumber).value_or("");
}

}  // namespace qm::transmission
