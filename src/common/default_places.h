// The program's default folders. Where a setting has no value yet, its
// default is one of a few fixed places; each is a folder below one root,
// which is the user's home folder unless a caller names another:
//
//   DriveRoot         the root itself (the old default of the input folder)
//   AltaPointData     <root>/Alta (the AltaPoint data folder)
//   PracticeForms     <root>/Forms (the practice system's form folder)
//   EarlierProgram    <root>/OA (where an earlier installation lies)
//
// Every default of this kind comes from this one table.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qm::common {

enum class DefaultPlace { DriveRoot, AltaPointData, PracticeForms, EarlierProgram };

// The user's home folder ($HOME), else the file system's root.
std::filesystem::path defaultPlacesRoot();

// The place as a native path (no final '/'), below `root`.
std::string defaultPlace(DefaultPlace place, const std::filesystem::path& root);
std::string defaultPlace(DefaultPlace place);

// The places where the practice system keeps its last-used-path file
// (Lmlocal.dat), in the order they are tried, below `root`.
std::vector<std::string> practiceSystemSettingsFiles(const std::filesystem::path& root);
std::vector<std::string> practiceSystemSettingsFiles();

}  // namespace qm::common
