#include "fixedfile/data_dir_list.h"

#include <optional>

#include "common/routines.h"
#include "common/table_prefix.h"
#include "errordialogs/trim_blanks.h"
#include "platform/ascii.h"
#include "platform/apdb/connection.h"
#include "platform/fs/fs.h"

namespace qm::fixedfile {

namespace {

bool sameText(std::string_view a, std::string_view b) { return ascii::equalsCaseBlind(a, b); }

std::string_view trimmed(std::string_view text) { return errordialogs::trimBlanks(text); }

int firstEqual(const std::vector<std::string>& entries, const std::string& wanted) {
    const std::string_view w = trimmed(wanted);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (sameText(trimmed(entries[i]), w)) return static_cast<int>(i);
    return -1;
}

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

std::string PracticeEntry(const std::string& prefix, const std::string& name) { return prefix + "  -  " + name; }

std::vector<std::string> ListPractices(apdb::Connection& connection, const std::filesystem::path& folder) {
    std::vector<std::string> entries;
    for (const fs::Entry& file : fs::list(folder, "*11.dbf")) {
        if (file.name.size() < 6) continue;
        const std::string prefix = file.name.substr(0, file.name.size() - 6);
        if (!common::IsUsableTablePrefix(prefix) || !fs::findCaseBlind(folder, prefix + "01.dbf")) continue;
        try {
            const db::RowSet rows = connection.query({"SELECT * FROM " + prefix + "01", {}});
            if (rows.rows.empty()) continue;
            const db::Value& name = rows.at(0, "name");
            const auto* text = std::get_if<std::string>(&name);
            entries.push_back(PracticeEntry(prefix, text ? *text : std::string()));
        } catch (const std::exception&) {
            continue;  // a practice whose record cannot be read is left out
        }
    }
    return entries;
}

int ChoosePractice(const std::vector<std::string>& entries, std::string& browsedPrefix,
                   const std::string& rememberedForFolder, const std::string& practiceSetting) {
    if (entries.empty()) return -1;
    int found = -1;
    if (!browsedPrefix.empty()) {
        for (std::size_t i = 0; i < entries.size() && found < 0; ++i)
            if (entries[i].size() >= browsedPrefix.size() &&
                sameText(std::string_view(entries[i]).substr(0, browsedPrefix.size()), browsedPrefix))
                found = static_cast<int>(i);
        if (found >= 0) browsedPrefix.clear();
    } else if (!rememberedForFolder.empty()) {
        found = firstEqual(entries, rememberedForFolder);
    } else if (!practiceSetting.empty()) {
        found = firstEqual(entries, practiceSetting);
    }
    return found < 0 ? 0 : found;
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
