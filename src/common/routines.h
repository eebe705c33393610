// The small shared routines: joining folders and names, reading X12 dates,
// cleaning texts, zero filling, finding a file in a folder tree, and the
// clean-up of temporary files. Texts are bytes (Windows-1252).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"

namespace qm::common {

struct SharedValues;

// The folder with one '/' at its end, added only when it is not there yet.
// Every file name joined to the data folder, a carrier folder or the
// AltaPoint folder goes through it. (An empty folder stays empty, so that a
// name joined to it stays relative rather than landing in '/'.)
std::string EndingSlash(std::string_view folder);

// A date written in an X12 element: 8 characters CCYYMMDD; 16 or 17
// characters (a range "CCYYMMDD-CCYYMMDD") give the date of their first 8;
// 6 characters YYMMDD (years 00-29 are 2000-2029, 30-99 are 1930-1999).
// Any other length, a character that is not a digit, or an impossible date
// (20260231) gives the zero date, DateTime{}, which means "no date".
DateTime DateFromString(std::string_view text);

// The runtime's UCase for Windows-1252 text: a-z and the accented small
// letters (à..þ, š, œ, ž, ÿ) become capitals; every other byte is kept.
std::string UCase(std::string_view text);
// Its LCase: the capitals UCase makes become small letters again.
std::string LCase(std::string_view text);

// The parts of the text between separators, empty ones included: "a**b"
// split at '*' is {"a", "", "b"}, an empty text gives {""}.
std::vector<std::string> SplitAt(std::string_view text, char separator);

// The digits 0-9 of the text, in their order; everything else dropped.
std::string RemoveNonNumeric(std::string_view text);
// The same, and the caller's variable is turned to upper case in place (the
// alternate phone dialog relies on both effects).
std::string RemoveNonNumeric(std::string* text);

// The text upper-cased, keeping only A-Z and 0-9, in their order.
std::string RemoveNANChar(std::string_view text);
// The same, and the caller's variable is turned to upper case in place.
std::string RemoveNANChar(std::string* text);

// Right-justified, zero-filled to `width`: the value with blanks trimmed;
// when that has `width` characters or more, its last `width` characters;
// else as many "0" as are missing in front of it (RJZF("42", 4) "0042",
// RJZF("123456", 4) "3456").
std::string RJZF(std::string_view value, int width);
std::string RJZF(long long value, int width);

// Called for every carrier of a run whose work table holds NSF data, which
// is not checked. It does nothing.
void SkipNonANSICarrier();

// The full path of the first file named `name` (letter case ignored) in the
// folder tree under `root`: the root's own files first, then each sub-folder
// in name order, depth first. Symbolic links to folders are not followed.
// Empty when there is none or the root cannot be read.
std::string FindFileInTree(const std::filesystem::path& root, std::string_view name);

// Deletes every file listed in TempFileList that still exists (failures are
// ignored) and empties the list.
void DeleteTempFiles(SharedValues& shared);

}  // namespace qm::common
