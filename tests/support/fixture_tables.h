// Sample tables for tests and the demo, kept as readable text and turned
// into real .dbf files on demand.
//
// A table file is CSV (comma separated, fields in double quotes may hold
// commas, "" is a quote). The first line defines the fields, one per
// column, as NAME:TYPE:LENGTH[:DECIMALS] (TYPE is C, N, F, D, L or M; D,
// L and M need no length). Each further line is a record: N/F values are
// numbers, D values YYYYMMDD, L values T or F; an empty value is blank.
// Text is taken as bytes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qm::testsupport {

// Writes <folder>/<tableName>.dbf from the CSV text. Throws on malformed CSV.
void makeTableFromCsv(const std::filesystem::path& csvFile, const std::filesystem::path& folder,
                      const std::string& tableName);

// Every *.csv in `csvFolder` becomes a table of the same base name in
// `folder`; other files are copied as they are. Sub-folders are copied
// recursively the same way. Returns the names of the tables made.
std::vector<std::string> makeTablesFromFolder(const std::filesystem::path& csvFolder,
                                              const std::filesystem::path& folder);

// Splits one CSV line (no line breaks inside fields).
std::vector<std::string> splitCsvLine(const std::string& line);

}  // namespace qm::testsupport
