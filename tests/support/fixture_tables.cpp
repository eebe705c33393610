/*
 * Turns CSV text into .dbf tables, one file or a whole folder tree at a time. The header line is
 * split and its cells parsed into field definitions, which then decide how the cells of the later
 * lines become typed values, appended record by record. Header and records go through the same
 * splitter, so quoting works alike in both. Bad input throws, by which time earlier records have
 * been appended.
 */
#include "fixture_tables.h"

#include <fstream>
#include <stdexcept>

#include "platform/dbf/dbf.h"

namespace qm::testsupport {

namespace fsys = std::filesystem;

// Walks the line once, with quoted telling whether a comma is text or a separator. For example,
// a,"b ""c"", d", gives three cells: a, then b "c", d, then an empty one after the last comma. An
// empty line gives one empty cell.
std::vector<std::string> splitCsvLine(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    cur += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (quoted) throw std::runtime_error("unterminated quote in CSV line: " + line);
    out.push_back(cur);
    return out;
}

namespace {

dbf::FieldDef parseFieldSpec(const std::string& spec, const fsys::path& file) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto colon = spec.find(':', start);
        parts.push_back(spec.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() < 2 || parts[1].size() != 1)
        throw std::runtime_error(file.string() + ": bad field definition '" + spec + "'");
    dbf::FieldDef f;
    f.name = parts[0];
    f.type = static_cast<dbf::FieldType>(parts[1][0]);
    switch (f.type) {
        case dbf::FieldType::Date: f.length = 8; break;
        case dbf::FieldType::Logical: f.length = 1; break;
        case dbf::FieldType::Memo: f.length = 10; break;
        default:
            if (parts.size() < 3)
                throw std::runtime_error(file.string() + ": field '" + spec + "' needs a length");
            f.length = std::stoi(parts[2]);
            // Decimals left out count as 0, which makes parseValue read whole numbers: under
            // AMT:N:8 the text 12 becomes an integer, under AMT:N:8:2 the double 12.0.
            f.decimals = parts.size() > 3 ? std::stoi(parts[3]) : 0;
    }
    return f;
}

dbf::Value parseValue(const std::string& text, const dbf::FieldDef& f) {
    // Comes before the switch because stoll and stod throw on empty text.
    if (text.empty()) return std::monostate{};
    switch (f.type) {
        case dbf::FieldType::Numeric:
        case dbf::FieldType::Float:
            if (f.decimals == 0) return static_cast<std::int64_t>(std::stoll(text));
            return std::stod(text);
        case dbf::FieldType::Logical: return text == "T" || text == "t" || text == "Y" || text == "y";
        default: return text;
    }
}

}  // namespace

void makeTableFromCsv(const fsys::path& csvFile, const fsys::path& folder, const std::string& tableName) {
    std::ifstream in(csvFile, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + csvFile.string());
    std::string line;
    if (!std::getline(in, line)) throw std::runtime_error(csvFile.string() + ": empty");
    // Binary mode can leave the carriage return of a CRLF line end, which would otherwise join the
    // last cell.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<dbf::FieldDef> fields;
    for (const auto& spec : splitCsvLine(line)) fields.push_back(parseFieldSpec(spec, csvFile));

    auto table = dbf::Table::create(folder / (tableName + ".dbf"), fields);
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A blank line is no record, though lineNo counts it. In a one-column table a blank record
        // is written as a pair of quotes.
        if (line.empty()) continue;
        auto cells = splitCsvLine(line);
        // Fewer cells than fields are let through as a shorter list; more would index past the end
        // of fields below.
        if (cells.size() > fields.size())
            throw std::runtime_error(csvFile.string() + ":" + std::to_string(lineNo) + ": too many values");
        std::vector<dbf::Value> values;
        for (std::size_t i = 0; i < cells.size(); ++i) values.push_back(parseValue(cells[i], fields[i]));
        table.append(values);
    }
}

std::vector<std::string> makeTablesFromFolder(const fsys::path& csvFolder, const fsys::path& folder) {
    std::vector<std::string> made;
    fsys::create_directories(folder);
    for (const auto& entry : fsys::directory_iterator(csvFolder)) {
        const auto name = entry.path().filename();
        if (entry.is_directory()) {
            // Names from sub-folders come back without their folder, so equal base names in two
            // folders appear twice.
            auto sub = makeTablesFromFolder(entry.path(), folder / name);
            made.insert(made.end(), sub.begin(), sub.end());
        } else if (entry.path().extension() == ".csv") {
            const std::string base = entry.path().stem().string();
            makeTableFromCsv(entry.path(), folder, base);
            made.push_back(base);
        } else {
            fsys::copy_file(entry.path(), folder / name, fsys::copy_options::overwrite_existing);
        }
    }
    return made;
}

}  // namespace qm::testsupport
