// Profile (INI) files with the classic Windows profile semantics.
//
// Reading: lines "[section]" and "key=value"; a line whose first non-blank
// character is ';' is a comment; other lines are ignored. Section and key
// names compare without regard to ASCII letter case; spaces and tabs around
// names and values are trimmed; a value enclosed in a matching pair of double
// (or single) quotes loses them. Sections of the same name are searched in
// file order and the first matching key wins. A missing file, section or key
// gives the default. Lines end in LF or CR LF.
//
// Writing changes only the bytes it must: a replaced value keeps its line's
// text up to and including the '=' and the blanks after it; a new key goes
// after the last non-blank, non-comment line of the first section of that
// name; a new section goes at the end of the file, after a blank line unless
// the file is empty or already ends with a blank line. New lines take the
// file's line ending (that of its first line; CR LF for new files). Writes are
// atomic (temporary file beside it, fsync, rename) and keep the file's mode;
// a new file is created owner-only (0600), as it may hold passwords.
//
// Bytes throughout (Windows-1252); nothing is transcoded. Names and values
// must not contain CR, LF or NUL, a key must not contain '=' nor begin with
// ';' or '[', a section must not contain ']'; empty section or key names are
// refused. Such writes fail and change nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ini {

std::string getString(const std::filesystem::path& file, std::string_view section,
                      std::string_view key, std::string_view defaultValue = {});

// Sets the key's value, creating the file, the section and the key as needed.
// A nullopt value deletes the key (every line of that name in the sections of
// that name); deleting from a missing file or section succeeds and creates
// nothing. False (with `error` filled when given) when the names or the value
// are refused or the file cannot be read or written; the file is then as it
// was.
bool writeString(const std::filesystem::path& file, std::string_view section,
                 std::string_view key, const std::optional<std::string_view>& value,
                 std::string* error = nullptr);

// Deletes every section of that name: its header and all lines up to the next
// section header. Succeeds (writing nothing) when there is no such section.
bool deleteSection(const std::filesystem::path& file, std::string_view section,
                   std::string* error = nullptr);

// Section names in file order, each name once (as first written); empty when
// the file is missing.
std::vector<std::string> sectionNames(const std::filesystem::path& file);
// Key names of the section(s) in file order, each name once.
std::vector<std::string> keyNames(const std::filesystem::path& file, std::string_view section);

}  // namespace qm::ini
