/*
 * Reads and writes one INI file by section and key. The object keeps only the path: each call
 * resolves the file's name anew without regard to case and goes to the file through the ini
 * functions, so no value is cached between calls.
 */
#include "common/ini_file.h"

#include <algorithm>
#include <optional>

#include "platform/fs/fs.h"
#include "platform/ini/ini.h"

namespace qm::common {

cIniFile::cIniFile(std::filesystem::path path) : path_(std::move(path)) {}

cIniFile cIniFile::forDataFolder(const std::filesystem::path& dataFolder) {
    return cIniFile(dataFolder / kIniFileName);
}

std::filesystem::path cIniFile::file() const { return fs::resolveCaseBlind(path_); }

std::string cIniFile::getValue(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    // The old read went through a buffer of 255 characters, default included.
    std::string value = ini::getString(file(), section, key, defaultValue);
    // Cuts a default that is too long as well as a stored value, since both arrive in the same
    // string.
    if (value.size() > kIniValueMaxLength) value.resize(kIniValueMaxLength);
    return value;
}

bool cIniFile::setValue(std::string_view section, std::string_view key, std::string_view value) const {
    std::string clean(value);
    // NUL characters are dropped from anywhere in the value, and the text around them is joined.
    clean.erase(std::remove(clean.begin(), clean.end(), '\0'), clean.end());
    // An empty value is still passed as a value; nullopt is what deleteKey passes to remove the
    // key.
    return ini::writeString(file(), section, key, std::optional<std::string_view>(clean));
}

bool cIniFile::deleteKey(std::string_view section, std::string_view key) const {
    return ini::writeString(file(), section, key, std::nullopt);
}

bool cIniFile::deleteSection(std::string_view section) const { return ini::deleteSection(file(), section); }

}  // namespace qm::common
