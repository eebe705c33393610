/*
 * Searches remittance files for claims by chart number and date of service. searchRemittances
 * first lists the names in the RPTS table, then takes each criterion in turn through that list: a
 * file's bytes are read, prepareEraSearchText turns them into capitals without CR LF pairs or
 * rejects them, and eraTextMatches looks for the claim in the result. Matching relies on that
 * preparation, since the chart is put in capitals before the comparison.
 */
#include "responses/era_search.h"

#include <array>
#include <cctype>

#include "common/vbformat.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"

namespace qm::responses {
namespace {

constexpr std::size_t kElementAt = 103;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "MM/DD/YYYY" as "YYYYMMDD"; "" when it is no date.
std::string dateDigits(const std::string& dos) {
    // Only the length and the slashes are checked. "01/15/2010" gives "2010" + "01" + "15", the
    // order a DTM date has.
    if (dos.size() != 10 || dos[2] != '/' || dos[5] != '/') return {};
    return dos.substr(6, 4) + dos.substr(0, 2) + dos.substr(3, 2);
}

std::vector<std::string> rptsFiles(const std::filesystem::path& dataFolder) {
    // Declared outside the try, so names gathered before an exception are still returned.
    std::vector<std::string> files;
    try {
        const auto table = fs::findCaseBlind(dataFolder, "RPTS.dbf");
        if (!table) return files;
        dbf::Table t = dbf::Table::open(*table, dbf::Table::Mode::ReadOnly);
        const int file = t.fieldIndex("FILE");
        if (file < 0) return files;
        for (std::uint32_t r = 0; r < t.recordCount(); ++r) {
            if (t.isDeleted(r)) continue;
            const dbf::Value v = t.get(r, file);
            // A value that is not text still adds an empty name, which keeps one entry for each
            // undeleted row; the search steps over it.
            files.push_back(std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string());
        }
    } catch (const std::exception&) {
        // An unreadable RPTS lists nothing.
    }
    return files;
}

}  // namespace

std::string criterionDate(const std::string& typed) {
    const auto date = common::ParseDate(typed);
    if (!date) return {};
    return common::FormatDate(*date, "mm/dd/yyyy");
}

std::optional<std::string> prepareEraSearchText(const std::string& bytes) {
    if (bytes.compare(0, 3, "ISA") != 0 || bytes.find("004010X091") == std::string::npos) return std::nullopt;
    static const auto kUpper = [] {
        std::array<char, 256> t{};
        for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = static_cast<char>(std::toupper(c));
        return t;
    }();
    std::string text(bytes.size(), '\0');
    std::size_t out = 0;
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        // Only the pair is dropped: a CR or LF standing alone is copied like other characters.
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
            ++i;
            continue;
        }
        text[out++] = kUpper[static_cast<unsigned char>(c)];
    }
    text.resize(out);
    return text;
}

bool eraTextMatches(const std::string& prepared, const std::string& chart, const std::string& dos) {
    const std::string s = prepared.size() > kElementAt ? std::string(1, prepared[kElementAt]) : std::string();
    // No separator follows the chart, so this is a prefix test: chart 12 finds CLP*12 and also
    // CLP*123.
    const std::string clp = "CLP" + s + upper(chart);
    const std::string digits = dateDigits(dos);
    const std::string dtm = "DTM" + s + "472" + s + digits;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = prepared.find(clp, start);
        if (at == std::string::npos) return false;
        if (digits.empty()) return true;
        const std::size_t date = prepared.find(dtm, at);
        // A later claim lies further on in the text, so it would have no such date after it
        // either.
        if (date == std::string::npos) return false;
        const std::size_t next = prepared.find("CLP", at + 3);
        // Another claim begins before the date, so the date is not this claim's. With the claim at
        // 500, the next CLP at 700 and the date at 800, the search resumes at 700.
        if (next != std::string::npos && next < date) {
            start = next;
            continue;
        }
        return true;
    }
}

std::vector<EraSearchResult> searchRemittances(const std::filesystem::path& dataFolder,
                                               const std::vector<EraSearchCriterion>& criteria,
                                               EraSearchProgress& progress) {
    std::vector<EraSearchResult> results;
    const std::vector<std::string> files = rptsFiles(dataFolder);
    for (std::size_t c = 0; c < criteria.size(); ++c) {
        progress.criterion(c);
        progress.start(static_cast<int>(files.size()));
        for (const std::string& file : files) {
            if (!file.empty()) {
                if (const auto bytes = fs::readFile(file)) {
                    if (const auto prepared = prepareEraSearchText(*bytes)) {
                        if (eraTextMatches(*prepared, criteria[c].chart, criteria[c].dos))
                            results.push_back({criteria[c].chart, criteria[c].dos, file});
                    }
                }
            }
            // Stepping for skipped files too makes the count end at the maximum given to start.
            progress.step();
        }
    }
    return results;
}

}  // namespace qm::responses
