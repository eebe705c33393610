// The carrier's output format (frmDefineANSISeperators): its separators,
// line layout, output name and zip archive, loaded from the CARRIER row,
// reset to the master list's recommended values, checked and stored.
//
// The dialog's controls are held in OutputFormatState so that the rules
// (which fields are enabled, what loading and reset select, what Apply
// stores) are plain functions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::carriers {

// "42=*": the code, "=", and the character with that code (bytes).
std::string SeparatorEntry(int code);
// The 255 entries of the separator lists, codes 0 to 254.
const std::vector<std::string>& SeparatorEntries();

// The code a separator box gives: the list position when an entry is
// chosen; else the typed text read as a number (rounded half to even, 0 to
// 255), or a single character's own code. nullopt for anything else,
// negative numbers included.
std::optional<int> SeparatorCode(std::optional<int> listPosition, std::string_view typed);

enum class LineBreaks { Unset, None, Block, Wrap };  // optDoNotAddCRLF, optBlockData, optWrap

struct SeparatorBox {
    std::optional<int> position;  // the chosen entry (the code), when one is chosen
    std::string text;             // the text shown (an entry, or typed)
};

struct OutputFormatState {
    SeparatorBox element, subElement, segment;
    LineBreaks layout = LineBreaks::Unset;
    std::string blockSize;
    bool dontRename = false;  // optDontRename
    bool rename = false;      // ckRename
    bool zip = false;         // ckZip
    bool encrypt = false;     // ckEncrypt
    std::string renameText, zipName, zipPassword;
    // Enabled states that UpdateOutputFileOptions sets.
    bool zipFieldsEnabled = true;     // ckEncrypt, txtZipPW, txtZipName, cmdBrowseZip
    bool renameFieldsEnabled = true;  // txtRename, cmdBrowseRename
};

// The enabling rule run by a click of ckZip, ckRename or optDontRename.
void UpdateOutputFileOptions(OutputFormatState& state);

// The recommended values of the master list (label captions); all empty
// when the carrier has no MCARRIER row.
struct RecommendedFormat {
    std::string element, segment, subElement, block, crlf;
    bool present() const { return !element.empty(); }
};
RecommendedFormat LoadRecommendedFormat(const std::filesystem::path& dataFolder, const std::string& carrierAbbr);

// The dialog's controls for the carrier's stored row. A code without a list
// entry (255, a negative one) shows as typed text.
OutputFormatState LoadOutputFormat(const std::filesystem::path& dataFolder, const std::string& carrierAbbr);

// Reset: the recommended codes and line layout, mapped as loading maps
// stored values (UNWRAP -1 first, then a block size, else no line breaks).
// Without recommended values nothing changes (false).
bool ResetToRecommended(OutputFormatState& state, const RecommendedFormat& recommended);

// What Apply stores, after its checks.
struct OutputFormatValues {
    int element = 0, subElement = 0, segment = 0;
    std::int64_t block = 0;
    int unwrap = 1;
    std::string outputName, zipFile, zipPassword;
};

struct OutputFormatRefusal {
    std::string text;
    std::string title;
};

// The checks of Apply in order; the first refusal, or the values to store.
// Names go through the finishing's placement rule (inside the carrier or
// data folder), separators through its usability rule.
std::variant<OutputFormatValues, OutputFormatRefusal> CheckOutputFormat(const OutputFormatState& state,
                                                                        const std::filesystem::path& carrierFolder,
                                                                        const std::filesystem::path& dataFolder);

// The refusal of separators that values the carrier has stored hold (its
// claim values and the fixed values of its rule matrices), naming them;
// nullopt when none does.
std::optional<OutputFormatRefusal> SeparatorsInStoredValues(const std::filesystem::path& dataFolder,
                                                            const std::string& carrierAbbr,
                                                            const std::filesystem::path& carrierFolder,
                                                            const OutputFormatValues& values);

// Writes the values into the carrier's row.
void StoreOutputFormat(const std::filesystem::path& dataFolder, const std::string& carrierAbbr,
                       const OutputFormatValues& values);

inline constexpr std::string_view kLastWarningTitle = "ARE YOU SURE?";
inline constexpr std::string_view kLastWarningText =
    "LAST WARNING: Are you absolutely sure you wish to change these values. Doing so without express instructions "
    "from an authorized representative WILL VOID YOUR WARRANTY!";
inline constexpr std::string_view kRenameFilter = "Claim Files (*.clm)|*.clm|All Files(*.*)|*.*";
inline constexpr std::string_view kZipFilter = "Zip Files (*.zip)|*.zip|All Files(*.*)|*.*";

}  // namespace qm::carriers
