// Copying groups of settings from one CARRIER row to another
// (frmCopyCarrierSettings): the carriers offered, the columns of each group,
// the checks and the copy itself, one bound UPDATE of the target row.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::carriers {

struct CopyGroups {
    bool testProd = false;      // ckTestProd
    bool submitterId = false;   // ckSubID
    bool contact = false;       // ckContact
    bool transmission = false;  // ckXmission
    bool output = false;        // ckOutput
};

// The columns copied, in order: PROG_PATH, LASTFILE and SYS_TITLE always,
// then each ticked group's. The output group carries BLOCK with UNWRAP, so
// the target's line layout is the source's.
std::vector<std::string> CopyColumns(const CopyGroups& groups);

// "<abbr>     <name>     Submitter ID: <sub id>" for every carrier but "ZZ",
// in stored order.
std::vector<std::string> CopyEntries(const std::filesystem::path& dataFolder);

// A list text split at its runs of five blanks: abbreviation and name.
struct CopyEntry {
    std::string abbr;
    std::string name;
};
CopyEntry SplitCopyEntry(std::string_view text);

inline constexpr std::string_view kCopyFromMissing = "You must choose a carrier to copy from.";
inline constexpr std::string_view kCopyToMissing = "You must choose a carrier to copy to.";
inline constexpr std::string_view kCopySame =
    "The carrier you copy to should not be the same as the carrier you copy from.";
inline constexpr std::string_view kCopyComplete = "Copy Complete";

// The refusal for a pair of list texts, or nullopt. A text whose
// abbreviation names no carrier row counts as no choice.
std::optional<std::string> CopyRefusal(const std::filesystem::path& dataFolder, const CopyEntry& from,
                                       const CopyEntry& to);

// The refusal of a copy after which values of the target carrier would hold
// the separators of its claim files, naming them: with the output group
// ticked, the source's separators against the target's values the copy
// keeps (its matrices' fixed values included); always, the values the copy
// brings against the separators the target has after it. nullopt when none
// does.
std::optional<std::string> CopySeparatorRefusal(const std::filesystem::path& dataFolder, const std::string& fromAbbr,
                                                const std::string& toAbbr, const CopyGroups& groups);

// The confirmation text.
std::string CopyQuestion(const CopyEntry& from, const CopyEntry& to);

// Copies the groups' columns of the row `fromAbbr` into the row `toAbbr`,
// Null included, in one update.
void CopyCarrierSettings(const std::filesystem::path& dataFolder, const std::string& fromAbbr,
                         const std::string& toAbbr, const CopyGroups& groups);

}  // namespace qm::carriers
