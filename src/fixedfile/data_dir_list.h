// The AltaPoint data-folder list and the practice remembered per folder, as
// the AltaPoint windows keep them in section [Alta] of Quillmark.INI:
// "Dir1".."Dir100" (most recent first) and "PRACTICE-<folder>". Nothing here
// belongs to one window: any window that lets the user pick an AltaPoint
// folder and practice can keep its lists with these routines.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini_file.h"

namespace qm::apdb {
class Connection;
}

namespace qm::fixedfile {

inline constexpr std::string_view kAltaSection = "Alta";
inline constexpr int kMaxDataDirs = 100;

// LoadDataDirList: the folder in use first, then the stored folders of
// Dir1, Dir2, ... up to the first missing or empty key (a stored folder that
// is the folder in use, compared with a final slash and ignoring case, is
// left out); at most 100 entries. The list is written back to Dir1..DirN and
// returned. An empty folder in use is not listed.
std::vector<std::string> LoadDataDirList(const common::cIniFile& ini, const std::string& folderInUse);

// A practice entry: "<prefix>  -  <name>".
std::string PracticeEntry(const std::string& prefix, const std::string& name);

// The practices of an AltaPoint 5 folder: one entry per "*11.dbf" file whose
// prefix is a usable table prefix and whose "<prefix>01.dbf" has a first row
// (its "name" column names the practice), in the folder's order.
std::vector<std::string> ListPractices(apdb::Connection& connection, const std::filesystem::path& folder);

// Which entry to select after the list was filled (-1 for an empty list):
//  a) a browsed prefix: the first entry beginning with it, ignoring case
//     (the prefix is then emptied);
//  b) else a practice remembered for the folder: the first entry equal to
//     it (trimmed, ignoring case);
//  c) else the practice setting (registry PRACTICE), compared the same way;
//  d) else, or when the rule that applied found nothing, the first entry.
int ChoosePractice(const std::vector<std::string>& entries, std::string& browsedPrefix,
                   const std::string& rememberedForFolder, const std::string& practiceSetting);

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
