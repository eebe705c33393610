// The names of a finished claim file and of the files kept beside it: the
// finished name <AB><yymmdd>.F00 to .F99 in the carrier folder, the "#" runs
// of the carrier's output name and zip archive name, and where such a name
// may put a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/date_time.h"

namespace qm::finishing {

// GetFileName: the full path of the first free finished name of the day in
// `folder`: the first two characters of the abbreviation and the date as
// "yymmdd", then ".F00" to ".F09", then ".F10" to ".F99" (a name is taken
// when a file of that name exists, in any letter case). When all 100 are
// taken, the day's .F00 file is deleted and its name returned. `letter` is
// accepted and not used (callers pass "F"). A failed deletion throws
// NumberedError 75.
std::string GetFileName(std::string_view carrierAbbr, std::string_view folder, std::string_view letter,
                        const common::DateTime& today);
std::string GetFileName(std::string_view carrierAbbr, std::string_view folder, std::string_view letter);

// The carrier's output name with its "#" run filled from the batch number:
// the first of "####", "###", "##", "#" that occurs is replaced, every
// occurrence of it, by the last 4, 3, 2 or 1 digits of the batch number
// written without leading zeros. Batch 57: CLM####.837 -> CLM57.837,
// A##B# -> A57B#, X#.TXT -> X7.TXT. A name without "#" is kept.
std::string OutputNameFor(std::string_view pattern, std::int32_t batchNumber);

// The carrier's zip archive name with its "#" run filled from the two
// sequence digits d1d2 of the finished name (its last two characters):
// "####" -> "00" d1d2, "###" -> "0" d1d2, "##" -> d1d2, "#" -> d2.
// CLAIMS##.ZIP for AB261212.F03 -> CLAIMS03.ZIP.
std::string ZipNameFor(std::string_view pattern, std::string_view finishedName);

// Where a name from the carrier's settings (output name, zip archive) puts
// its file. A bare name lands in the carrier folder. A name with a folder
// ("/" or "\" both separate folders) must be a full path that stays inside
// the carrier folder or the data folder, through an existing folder, and
// holds no ".." part. A name that ends in a folder, names a table file
// (.dbf, .dbt) or an existing entry that is not a plain file is refused too.
struct Placement {
    std::filesystem::path path;  // where the file goes, when allowed
    std::string refusal;         // why not, else empty
    bool allowed() const { return refusal.empty(); }
};
Placement PlaceCarrierFile(std::string_view name, const std::filesystem::path& carrierFolder,
                           const std::filesystem::path& dataFolder);

}  // namespace qm::finishing
