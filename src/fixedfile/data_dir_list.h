// The AltaPoint data-folder list and the practice remembered per folder, as
// the Tovrel window keeps them in section [Alta] of Quillmark.INI:
// "Dir1".."Dir100" (most recent first) and "PRACTICE-<folder>". The practice
// list itself and the choice among its entries are the claim selection's
// (altapoint/practice_list.h). Nothing here belongs to one window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "altapoint/practice_list.h"
#include "common/ini_file.h"

namespace qm::fixedfile {

inline constexpr std::string_view kAltaSection = "Alta";
using altapoint::kMaxDataDirs;
// The folder list is the claim selection's: the folder in use first, then
// the stored folders, at most 100.
using altapoint::LoadDataDirList;

// The INI key that remembers the practice of a folder.
std::string PracticeKey(const std::string& folder);

// A data file picked with Browse: its folder (with a final slash) and the
// practice prefix its name gives (the name less its last 6 characters; nullopt
// for a name shorter than 6).
struct BrowsedFile {
    std::string folder;
    std::optional<std::string> prefix;
};
BrowsedFile BrowsedDataFile(const std::filesystem::path& file);

}  // namespace qm::fixedfile
