/*
 * Builds a practice's key from its folder and splits a browsed file's path into its folder and the
 * name less its last six characters.
 */
#include "fixedfile/data_dir_list.h"

#include "common/routines.h"

namespace qm::fixedfile {

std::string PracticeKey(const std::string& folder) { return "PRACTICE-" + folder; }

BrowsedFile BrowsedDataFile(const std::filesystem::path& file) {
    BrowsedFile out;
    out.folder = common::EndingSlash(file.parent_path().string());
    const std::string title = file.filename().string();
    if (title.size() >= 6) out.prefix = title.substr(0, title.size() - 6);
    return out;
}

}  // namespace qm::fixedfile
