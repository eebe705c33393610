// The settings import file: RegImport.ini in the data folder sets registry
// values and CARRIER fields at start-up and is deleted once imported.
//
// Format (our own; lines end in LF or CR LF):
//
//     ; a comment
//     [Application Settings]
//     PMS=AltaPoint
//     AutoSearch=dword:1
//     [Transmission]
//     Retries=5
//     [CARRIER MC]
//     SUB_ID=123456
//     CONTACT_NM="ANN SMITH"
//
// - A section named after one of the five settings keys ("Application
//   Settings", "Transmission", "Reports", "Troubleshooting", "QMAIL", any
//   letter case) holds values of that key. A value is stored as a 32-bit
//   number when its text is "dword:<n>" (n decimal, may be negative) or when
//   the value it replaces is a number (the text must then be a whole
//   number); otherwise as text.
// - A section "[CARRIER <abbr>]" sets fields of the CARRIER row whose
//   CAR_ABBR is <abbr>. Each name must be a field of the table; a text is
//   cut to the field's width; numbers, dates (YYYYMMDD or YYYY-MM-DD) and
//   yes/no fields (Y, N, T, F, 1, 0) must be valid; an empty value empties
//   the field.
// - Blanks around names and values are ignored; a value in double quotes
//   loses them. Blank lines and lines beginning with ';' are skipped. Any
//   other line, a name outside a section, or an unknown section makes the
//   file unusable.
//
// All or nothing: the whole file is read and checked before anything is
// written; the carrier table is copied aside before its rows change and
// put back when a later write fails; the registry values are then written in
// one change of the settings store (a missing key is made), so the store
// holds all of them or none. The copy is then deleted, and the file. Until
// the file is deleted, the next start imports it again.
// A file that fails stays where it is, with nothing changed. A copy or a file
// that cannot be deleted after a whole import, and a copy that cannot be put
// back, are told (ImportOutcome::error); such a copy stays.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace qm::shell {

inline constexpr const char* kSettingsImportName = "RegImport.ini";

struct ImportEntry {
    std::string name;
    std::string value;
    int line = 0;
};

struct ImportSection {
    std::string name;  // as written between the brackets
    int line = 0;
    std::vector<ImportEntry> entries;
};

// Parses the file's text; throws ImportError on a line that is not blank, a
// comment, a section header or name=value, and on a name before any section.
std::vector<ImportSection> parseSettingsImport(std::string_view text);

class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ImportOutcome {
    bool found = false;
    bool imported = false;
    std::filesystem::path file;
    std::string error;  // why nothing was imported, or why the file could not be deleted
    int registryValues = 0;
    int carrierFields = 0;
};

ImportOutcome importSettings(reg::Store& store, const std::filesystem::path& dataFolder);

std::string importFailureText(const ImportOutcome& outcome);

}  // namespace qm::shell
