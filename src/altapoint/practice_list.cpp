/*
 * Prepares the choices shown before a pull: which data folders are remembered, which practices a
 * folder holds and which of them is selected at first. The folder list is read from the INI,
 * reordered and written straight back, so loading it also changes the settings. ListPractices
 * returns sorted entries of the form prefix, dash, name, and ChoosePractice compares against those
 * same texts and returns an index into them, so the order must not change between the two calls.
 */
#include "altapoint/practice_list.h"

#include <algorithm>

#include "common/routines.h"
#include "common/table_prefix.h"
#include "platform/text/blanks.h"
#include "platform/fs/fs.h"

namespace qm::altapoint {

namespace {

// Used for comparison only; the folder is stored as it was written. "C:\AP\" and "c:\ap" give the
// same key, and a lone "/" is kept rather than cut to nothing.
std::string folderKey(const std::string& folder) {
    std::string k = common::UCase(folder);
    while (k.size() > 1 && (k.back() == '/' || k.back() == '\\'))
        k.pop_back();
    return k;
}

bool sameText(std::string_view a, std::string_view b) { return common::UCase(a) == common::UCase(b); }

}  // namespace

std::vector<std::string> LoadDataDirList(const common::cIniFile& ini, const std::string& apDataFolder) {
    std::vector<std::string> list;
    if (!apDataFolder.empty())
        list.push_back(apDataFolder);
    for (int i = 1; i <= kMaxDataDirs; ++i) {
        const std::string dir = ini.getValue("Alta", "Dir" + std::to_string(i));
        if (dir.empty())
            break;
        if (apDataFolder.empty() || folderKey(dir) != folderKey(apDataFolder))
            list.push_back(dir);
    }
    // The folder in use joins at the front: the oldest stored folder gives way
    // so that no more than 100 keys are written.
    if (list.size() > static_cast<std::size_t>(kMaxDataDirs))
        list.resize(kMaxDataDirs);
    // Writing waits until every old key has been read, because the entries shift: with B in use
    // and A stored as Dir1, Dir1 becomes B and Dir2 becomes A.
    for (std::size_t k = 0; k < list.size(); ++k)
        ini.setValue("Alta", "Dir" + std::to_string(k + 1), list[k]);
    return list;
}

dlg::FileRequest DataFileRequest(const std::string& tableType, const std::string& startFolder) {
    const bool five = tableType == "ADS_CDX";
    dlg::FileRequest request;
    request.title = "Please Select any AltaPoint Data File...";
    request.filter = five ? "Alta Point 5 Data Files  (*.dbf)|*.dbf|Alta Point 6 Data Files  (*.adt)|*.adt|All Files "
                            "(*.*)|*.*"
                          : "Alta Point 6 Data Files  (*.adt)|*.adt|Alta Point 5 Data Files  (*.dbf)|*.dbf|All Files "
                            "(*.*)|*.*";
    request.startFolder = startFolder;
    return request;
}

std::vector<std::string> ListPractices(const std::filesystem::path& folder, const std::string& tableType,
                                       apdb::Connection& connection) {
    const std::string ext = tableType == "ADS_CDX" ? ".dbf" : ".adt";
    std::vector<std::string> entries;
    for (const fs::Entry& e : fs::list(folder, "*11" + ext)) {
        const std::string name = e.path.filename().string();
        if (name.size() < 6)
            continue;
        // The six characters cut off are "11" and the extension, so "ABC11.dbf" gives "ABC". The
        // prefix check has to come before the query below, which joins the prefix into its text.
        const std::string prefix = name.substr(0, name.size() - 6);
        if (!common::IsUsableTablePrefix(prefix) || !fs::findCaseBlind(folder, prefix + "01" + ext))
            continue;
        try {
            const db::RowSet rows = connection.query({"SELECT * FROM " + prefix + "01", {}});
            const int at = rows.columnIndex("NAME");
            if (at < 0 || rows.rows.empty())
                continue;
            // A NAME that is not text still lists the practice, with nothing after the dash.
            const auto* text = std::get_if<std::string>(&rows.rows[0][static_cast<std::size_t>(at)]);
            entries.push_back(prefix + "  -  " + (text ? *text : std::string()));
        } catch (const std::exception&) {
            // not listed
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The three wishes are ranked, not tried in turn: the first one that is not empty decides alone. A
// pending prefix without a match gives entry 0 and does not fall back to the folder's or the last
// practice; pendingMatched stays false, which tells that case from a real match at 0.
int ChoosePractice(const std::vector<std::string>& entries, const std::string& pendingPrefix,
                   const std::string& folderPractice, const std::string& lastPractice, bool* pendingMatched) {
    if (pendingMatched)
        *pendingMatched = false;
    if (entries.empty())
        return -1;
    auto equalTo = [&](const std::string& wanted) {
        const std::string w(text::trimBlanks(wanted));
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (sameText(text::trimBlanks(entries[i]), w))
                return static_cast<int>(i);
        return 0;
    };
    if (!pendingPrefix.empty()) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].size() >= pendingPrefix.size() &&
                sameText(std::string_view(entries[i]).substr(0, pendingPrefix.size()), pendingPrefix)) {
                if (pendingMatched)
                    *pendingMatched = true;
                return static_cast<int>(i);
            }
        return 0;
    }
    if (!folderPractice.empty())
        return equalTo(folderPractice);
    if (!lastPractice.empty())
        return equalTo(lastPractice);
    return 0;
}

}  // namespace qm::altapoint
