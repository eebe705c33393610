// What the claim selection window offers before a pull: the remembered
// AltaPoint data folders and the practices of the chosen folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "platform/apdb/connection.h"
#include "platform/dialogs/file_chooser.h"

namespace qm::altapoint {

inline constexpr int kMaxDataDirs = 100;

// The remembered data folders with the current one first: INI [Alta] Dir1,
// Dir2, ... up to the first empty one, a folder equal to the current one
// (case and final '/' aside) left out; an empty current folder is not
// listed. At most 100 entries; the list is written back as Dir1, Dir2, ...
std::vector<std::string> LoadDataDirList(const common::cIniFile& ini, const std::string& apDataFolder);

// "ABC  -  Smith Clinic" for every practice of the folder: a table P11 with
// its table P01 beside it, named by the `NAME` column of P01's first row
// (".dbf" tables for "ADS_CDX", ".adt" otherwise). A practice whose table
// cannot be read, lacks the column or has no row is not listed; neither is a
// prefix of other characters than letters, digits and '_'. Sorted by name.
std::vector<std::string> ListPractices(const std::filesystem::path& folder, const std::string& tableType,
                                       apdb::Connection& connection);

// The entry to select: the first beginning with the pending prefix (case
// aside), else the first equal to the folder's remembered entry, else to the
// last pull's entry (trimmed, case aside), else the first; -1 for no entries.
// `pendingMatched` tells whether the pending prefix found its entry.
// The Browse request for an AltaPoint data file: the table type's own files
// offered first, from the given folder.
dlg::FileRequest DataFileRequest(const std::string& tableType, const std::string& startFolder);

int ChoosePractice(const std::vector<std::string>& entries, const std::string& pendingPrefix,
                   const std::string& folderPractice, const std::string& lastPractice, bool* pendingMatched = nullptr);

}  // namespace qm::altapoint
