// cIniFile: access to one profile (INI) file, over qm::ini.
//
// The program keeps its per-window choices, recent lists and server
// settings in "Quillmark.INI" in the data folder; forDataFolder() names that
// file. The file's name is found without regard to letter case on every
// call, so a "QUILLMARK.ini" already in the folder is the one read and
// written; a new file is created as "Quillmark.INI".
//
// Reads never fail: a missing file, section or key gives the default.
// Writes answer false (the old Success property) and leave the file as it was
// when the names or the value are refused or the file cannot be written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::common {

inline constexpr std::string_view kIniFileName = "Quillmark.INI";

// The old read buffer held 255 characters with the closing NUL: what a read
// returns is cut to this length.
inline constexpr std::size_t kIniValueMaxLength = 254;

class cIniFile {
public:
    explicit cIniFile(std::filesystem::path path);

    // Quillmark.INI in the data folder.
    static cIniFile forDataFolder(const std::filesystem::path& dataFolder);

    // The path as named; file() is the file actually used (found case-blind).
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file() const;

    // The key's value, or the default when the file, the section or the key
    // is missing; either is cut to kIniValueMaxLength characters.
    std::string getValue(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;

    // Stores the value with its NUL characters removed, creating the file,
    // the section and the key as needed.
    bool setValue(std::string_view section, std::string_view key, std::string_view value) const;

    // Removes the key, or the whole section; true also when there was none.
    bool deleteKey(std::string_view section, std::string_view key) const;
    bool deleteSection(std::string_view section) const;

private:
    std::filesystem::path path_;
};

}  // namespace qm::common
