#include "fixedfile/data_dir_list.h"

#include "common/routines.h"
#include "platform/ascii.h"

namespace qm::fixedfile {

namespace {

bool sameText(std::string_view a, std::string_view b) { return ascii::equalsCaseBlind(a, b); }

}  // namespace

std::vector<std::string> LoadDataDirList(const common::cIniFile& ini, const std::string& folderInUse) {
    std::vector<std::string> list;
    if (!folderInUse.empty()) list.push_back(folderInUse);
    const std::string inUse = common::EndingSlash(folderInUse);
    for (int n = 1; n <= kMaxDataDirs; ++n) {
        const std::string value = ini.getValue(kAltaSection, "Dir" + std::to_string(n));
        if (value.empty()) break;
        if (!folderInUse.empty() && sameText(common::EndingSlash(value), inUse)) continue;
        list.push_back(value);
    }
    if (list.size() > static_cast<std::size_t>(kMaxDataDirs)) list.resize(kMaxDataDirs);
    for (std::size_t i = 0; i < list.size(); ++i) ini.setValue(kAltaSection, "Dir" + std::to_string(i + 1), list[i]);
    return list;
}

std::string PracticeKey(const std::string& folder) { return "PRACTICE-" + folder; }

BrowsedFile BrowsedDataFile(const std::filesystem::path& file) {
    BrowsedFile out;
    out.folder = common::EndingSlash(file.parent_path().string());
    const std::string title = file.filename().string();
    if (title.size() >= 6) out.prefix = title.substr(0, title.size() - 6);
    return out;
}

}  // namespace qm::fixedfile
