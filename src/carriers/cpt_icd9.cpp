#include "carriers/cpt_icd9.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <cstdint>
#include <functional>

#include "carriers/rule_tables.h"
#include "common/routines.h"
#include "common/tables/cpt_table.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::carriers {
namespace stdfs = std::filesystem;

namespace {

constexpr std::size_t kCodeWidth = 10;

std::string tableName(const std::string& abbr) { return checkedTableName(abbr + "CPT"); }

// A folder beside the table that no other replacement uses.
stdfs::path scratchFolder(const stdfs::path& carrierFolder) {
    for (int i = 0;; ++i) {
        stdfs::path p = carrierFolder / (".cpt-new-" + std::to_string(::getpid()) + "-" + std::to_string(i));
        std::error_code ec;
        if (stdfs::create_directory(p, ec)) {
            // The table made in it takes a shared folder's group, as the
            // carrier's other tables have it.
            fs::shareFolderLikeParent(p, true);
            return p;
        }
        if (ec || i > 100) throw NumberedError(75, "Path/File access error: cannot make a folder in " +
                                                       carrierFolder.string() + ".");
    }
}

}  // namespace

stdfs::path cptTablePath(const stdfs::path& carrierFolder, const std::string& carrierAbbr) {
    const std::string file = tableName(carrierAbbr) + ".dbf";
    if (auto found = fs::findCaseBlind(carrierFolder, file)) return *found;
    return carrierFolder / file;
}

bool cptTableExists(const stdfs::path& carrierFolder, const std::string& carrierAbbr) {
    return fs::findCaseBlind(carrierFolder, tableName(carrierAbbr) + ".dbf").has_value();
}

std::vector<CptPair> ReadCptPairs(const stdfs::path& carrierFolder, const std::string& carrierAbbr) {
    std::vector<CptPair> pairs;
    if (!cptTableExists(carrierFolder, carrierAbbr)) return pairs;
    const std::string table = tableName(carrierAbbr);
    db::Database db(carrierFolder);
    db::RowSet rows = db.queryAll("SELECT CPT, ICD9 FROM " + table + " ORDER BY CPT, ICD9");
    for (const auto& row : rows.rows) {
        std::string cpt = db::asText(row[0]), icd9 = db::asText(row[1]);
        if (cpt.empty() || icd9.empty()) continue;
        pairs.push_back({std::move(cpt), std::move(icd9)});
    }
    return pairs;
}

void DeleteCptTable(const stdfs::path& carrierFolder, const std::string& carrierAbbr) {
    const auto file = fs::findCaseBlind(carrierFolder, tableName(carrierAbbr) + ".dbf");
    if (!file) return;
    std::error_code ec;
    stdfs::remove(*file, ec);
    if (ec) throw NumberedError(70, "Permission denied: " + file->string() + " cannot be deleted (" + ec.message() + ").");
}

CptReplaceOutcome ReplaceCptTableFromList(dlg::Prompter& prompter, const stdfs::path& carrierFolder,
                                          const std::string& carrierAbbr, std::vector<CptPair> list) {
    const bool exists = cptTableExists(carrierFolder, carrierAbbr);
    if (exists) {
        const dlg::UserReply answer = prompter.messageBox(
            "Warning: You already have a CPT to ICD9 cross-reference table for this carrier. If you continue, you will "
            "replace the permanent ICD9 to CPT cross-reference table for this carrier with the one on the screen. "
            "Doing so will CLEAR the entries that are already in your table and over-write that table with a new "
            "one. Are you sure you wish to proceed?",
            "Overwrite existing table?", dlg::Buttons::YesNo, dlg::Icon::Exclamation, 2);
        if (answer != dlg::UserReply::Yes) return CptReplaceOutcome::Declined;
    }
    if (list.empty()) return CptReplaceOutcome::EmptyList;

    // The list as the editor loads it is in CPT order already.
    const auto byCpt = [](const CptPair& a, const CptPair& b) { return a.cpt < b.cpt; };
    if (!std::is_sorted(list.begin(), list.end(), byCpt)) std::stable_sort(list.begin(), list.end(), byCpt);
    // Filter every code first: one that the table cannot hold stops the
    // replacement before anything is touched.
    std::vector<CptPair> stored;
    stored.reserve(list.size());
    // The pairs already kept, by hash: slots hold a position in `stored` plus one.
    std::size_t slotCount = 16;
    while (slotCount < list.size() * 2) slotCount *= 2;
    std::vector<std::uint32_t> slots(slotCount, 0);
    const std::hash<std::string_view> hashText;
    for (const CptPair& pair : list) {
        CptPair filtered{common::RemoveNANChar(std::string_view(pair.cpt)), common::RemoveNANChar(std::string_view(pair.icd9))};
        for (const std::string* code : {&filtered.cpt, &filtered.icd9})
            if (code->size() > kCodeWidth)
                throw NumberedError(3163, "The code '" + *code + "' is longer than the table's " +
                                              std::to_string(kCodeWidth) +
                                              " characters; the cross-reference table was not changed.");
        std::size_t slot = (hashText(filtered.cpt) * 31 + hashText(filtered.icd9)) & (slotCount - 1);
        bool seen = false;
        while (slots[slot] != 0) {
            if (stored[slots[slot] - 1] == filtered) {
                seen = true;
                break;
            }
            slot = (slot + 1) & (slotCount - 1);
        }
        if (seen) continue;
        stored.push_back(std::move(filtered));
        slots[slot] = static_cast<std::uint32_t>(stored.size());
    }

    const stdfs::path scratch = scratchFolder(carrierFolder);
    const stdfs::path target = cptTablePath(carrierFolder, carrierAbbr);
    try {
        const stdfs::path built = common::tables::CreateCPTTable(scratch, carrierAbbr);
        {
            dbf::Table table = dbf::Table::open(built);
            dbf::Table::Appender appender(table);
            for (const CptPair& pair : stored) {
                std::vector<dbf::Value> values{pair.cpt.empty() ? dbf::Value{} : dbf::Value{pair.cpt},
                                               pair.icd9.empty() ? dbf::Value{} : dbf::Value{pair.icd9}};
                appender.append(values);
            }
            appender.flush();
        }
        // The new table's rows are on the disk before it takes the old one's
        // name: a power cut then leaves one table whole, never an empty one
        // in the old one's place.
        dbf::flushWrittenTables();
        std::error_code ec;
        stdfs::rename(built, target, ec);
        if (ec) throw NumberedError(70, "Permission denied: " + target.string() + " cannot be replaced (" + ec.message() + ").");
        fs::syncFolder(carrierFolder);
    } catch (...) {
        std::error_code ignored;
        stdfs::remove_all(scratch, ignored);
        throw;
    }
    std::error_code ignored;
    stdfs::remove_all(scratch, ignored);
    prompter.messageBox("Your Quillmark's CPT/ICD9 cross-reference tables have been replaced to match the one on the screen.",
                        "", dlg::Buttons::OKOnly, dlg::Icon::None);
    return CptReplaceOutcome::Replaced;
}

std::string FormatCptList(const std::vector<CptPair>& pairs) {
    std::string out;
    for (const CptPair& p : pairs) out += "\"" + p.cpt + "\",\"" + p.icd9 + "\"\r\n";
    return out;
}

std::vector<CptPair> ParseCptList(std::string_view bytes, std::vector<int>* unclosedLines) {
    std::vector<CptPair> pairs;
    std::vector<std::string> fields;
    std::size_t i = 0;
    int line = 1;
    const std::size_t n = bytes.size();
    auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    // Steps over one line end (CR LF counts as one) at i.
    auto skipLineEnd = [&] {
        i += bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n' ? 2 : 1;
        ++line;
    };
    auto name = [&](int at) {
        if (unclosedLines && (unclosedLines->empty() || unclosedLines->back() != at)) unclosedLines->push_back(at);
    };
    while (i < n) {
        // Blank lines and line ends between records.
        while (i < n && (isLineEnd(bytes[i]) || isBlank(bytes[i]))) {
            if (isLineEnd(bytes[i])) skipLineEnd();
            else ++i;
        }
        if (i >= n) break;
        // One record: fields up to the line end. A pair never reaches past
        // its line, so a quote out of place costs that line only.
        fields.clear();
        while (true) {
            while (i < n && isBlank(bytes[i])) ++i;
            std::string field;
            if (i < n && bytes[i] == '"') {
                // A quoted field ends at its closing quote; one left open ends
                // at the line end, which stays the end of the record.
                std::size_t end = i + 1;
                while (end < n && bytes[end] != '"' && !isLineEnd(bytes[end])) ++end;
                field.assign(bytes.substr(i + 1, end - i - 1));
                if (end < n && bytes[end] == '"') {
                    i = end + 1;
                    // Text after the closing quote: the quote was out of place.
                    bool trailing = false;
                    while (i < n && bytes[i] != ',' && !isLineEnd(bytes[i])) {
                        if (!isBlank(bytes[i])) trailing = true;
                        ++i;
                    }
                    if (trailing) name(line);
                } else {
                    i = end;
                    name(line);
                }
            } else {
                const std::size_t start = i;
                while (i < n && bytes[i] != ',' && !isLineEnd(bytes[i])) ++i;
                std::string_view raw = bytes.substr(start, i - start);
                while (!raw.empty() && isBlank(raw.back())) raw.remove_suffix(1);
                field.assign(raw);
            }
            fields.push_back(std::move(field));
            if (fields.size() == 2) {
                pairs.push_back({std::move(fields[0]), std::move(fields[1])});
                fields.clear();
            }
            if (i < n && bytes[i] == ',') {
                ++i;
                continue;
            }
            break;  // line end or the end of the text
        }
        // A code without its partner on the line is left out, and the line named.
        if (!fields.empty()) name(line);
    }
    return pairs;
}

bool WriteCptListFile(const stdfs::path& file, const std::vector<CptPair>& pairs, std::string& error) {
    // Written beside its name, flushed, then renamed into place: a power cut
    // leaves the old list or the whole new one. In a folder shared with a
    // group the other workstations open the list too.
    std::string why;
    if (fs::writeFile(file, FormatCptList(pairs), /*ownerOnly=*/false, &why)) return true;
    error = why + ".";
    return false;
}

std::vector<CptPair> ReadCptListFile(const stdfs::path& file, std::vector<int>* unclosedLines) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseCptList(bytes, unclosedLines);
}

std::string UnclosedQuoteText(const std::string& file, const std::vector<int>& lines) {
    std::string listed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) listed += i + 1 == lines.size() ? " and " : ", ";
        listed += std::to_string(lines[i]);
    }
    return std::string(lines.size() == 1 ? "Line " : "Lines ") + listed + " of " + file +
           (lines.size() == 1 ? " has" : " have") +
           " a double quote out of place or a code without its partner: a quote left open was read up to the end "
           "of its line, and a code without its partner was left out. Please check the pairs of " +
           (lines.size() == 1 ? "that line." : "those lines.");
}

}  // namespace qm::carriers
