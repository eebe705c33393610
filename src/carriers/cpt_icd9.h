// A carrier's CPT/ICD9 cross-check table <abbr>CPT (CPT and ICD9, ten
// characters each) as its editor reads, replaces and deletes it, and the
// plain-text list file the editor exports and imports: one pair per line,
// each field in double quotes, separated by a comma, lines ended by CR LF,
// text as bytes (Windows-1252).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/prompter.h"

namespace qm::carriers {

struct CptPair {
    std::string cpt, icd9;
    bool operator==(const CptPair&) const = default;
};

inline constexpr std::string_view kCptListFileName = "CPTList.txt";
inline constexpr std::string_view kCptListFilter = "Text Files (*.txt)|*.txt|All Files(*.*)|*.*";

// The table's file in the carrier folder (any letter case), or the name it
// gets ("<abbr>CPT.dbf") when it does not exist.
std::filesystem::path cptTablePath(const std::filesystem::path& carrierFolder, const std::string& carrierAbbr);
bool cptTableExists(const std::filesystem::path& carrierFolder, const std::string& carrierAbbr);

// The table's pairs ordered by CPT, then ICD9; rows with a blank CPT or ICD9
// are left out. A missing table gives no pairs.
std::vector<CptPair> ReadCptPairs(const std::filesystem::path& carrierFolder, const std::string& carrierAbbr);

// Deletes the table's file when there is one (NumberedError 70 when it
// cannot be deleted).
void DeleteCptTable(const std::filesystem::path& carrierFolder, const std::string& carrierAbbr);

enum class CptReplaceOutcome {
    Declined,   // the overwrite question was not answered Yes: nothing changed
    EmptyList,  // the list has no pairs: nothing changed, nothing said
    Replaced,   // the table now holds the list's distinct filtered pairs
};

// Makes the list the carrier's table: asks before overwriting an existing
// table, filters each code (RemoveNANChar), stores each distinct filtered
// pair once in the list's order sorted by CPT, and says so. A filtered code
// longer than ten characters is named (NumberedError 3163) before anything is
// touched; the new table is built beside the old one and takes its place
// only when complete, so a failure leaves the old table as it was.
CptReplaceOutcome ReplaceCptTableFromList(dlg::Prompter& prompter, const std::filesystem::path& carrierFolder,
                                          const std::string& carrierAbbr, std::vector<CptPair> list);

// The list file's bytes for the pairs, as they stand (no escaping).
std::string FormatCptList(const std::vector<CptPair>& pairs);
// The pairs of a list file's bytes: one line (CR LF, LF or CR) holds pairs of
// fields separated by commas, a field in double quotes taken without them
// (it may hold commas), blanks around an unquoted field dropped, blank lines
// skipped. A pair never reaches past its line: a code left without its
// partner at the line end is left out, the pairs before it stay. A quote
// left open ends its field at the line end. The numbers of the lines
// (counted from 1) with a quote left open, text after a closing quote, or a
// code without its partner go to `unclosedLines` when given.
std::vector<CptPair> ParseCptList(std::string_view bytes, std::vector<int>* unclosedLines = nullptr);

// Writes the list file; false with `error` set when it cannot be written
// (nothing is left half written under the chosen name).
bool WriteCptListFile(const std::filesystem::path& file, const std::vector<CptPair>& pairs, std::string& error);
// Reads a list file; an unreadable file gives no pairs.
std::vector<CptPair> ReadCptListFile(const std::filesystem::path& file, std::vector<int>* unclosedLines = nullptr);
// The message naming those lines of `file`.
std::string UnclosedQuoteText(const std::string& file, const std::vector<int>& lines);

}  // namespace qm::carriers
