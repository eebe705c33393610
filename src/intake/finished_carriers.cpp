/*
 * Keeps a small text list beside a working copy that records which carriers are finished and into
 * which file. Reading turns the list into entries, and MadeCarriers narrows them to those that
 * count. A change reads the whole list, alters it in memory and writes it back through
 * KeepFinishedCarriers, so the disk holds the only state between calls. MarkSavedEditsTakenUp
 * joins the parts: it goes from folders to lists to entries and rewrites matching entries through
 * AddFinishedCarrier.
 */
#include "intake/finished_carriers.h"

#include <optional>
#include <set>
#include <string_view>

#include "platform/ascii.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::intake {

namespace stdfs = std::filesystem;

namespace {
// Not ".F??" nor ".U??": the pick list of earlier claim files must not take
// a list for a finished or untouched claim file.
constexpr std::string_view kListExtension = ".done";
}

stdfs::path FinishedCarriersList(const stdfs::path& workingCopy) {
    return stdfs::path(workingCopy.string() + std::string(kListExtension));
}

// An unreadable list looks like an absent one here. Code that goes on to rewrite the list needs
// ReadFinishedCarrierList, or it would drop the entries it could not see.
std::vector<FinishedCarrier> ReadFinishedCarriers(const stdfs::path& workingCopy) {
    return ReadFinishedCarrierList(workingCopy).value_or(std::vector<FinishedCarrier>{});
}

std::optional<std::vector<FinishedCarrier>> ReadFinishedCarrierList(const stdfs::path& workingCopy) {
    std::vector<FinishedCarrier> out;
    const stdfs::path list = FinishedCarriersList(workingCopy);
    const auto text = fs::readFileIfThere(list);
    if (!text) return std::nullopt;
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(at, end - at);
        // On a last line without a line break, end is the text's size, so this steps past it and
        // the loop ends.
        at = end + 1;
        // With tabs at 2 and 5 the abbreviation is characters 0-1, the batch 3-4 and the path
        // everything from 6 on, later tabs included. When the first tab is missing, b takes over
        // npos and the line is skipped.
        const std::size_t a = line.find('\t');
        const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos || b + 1 >= line.size()) continue;  // not a whole line
        out.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), stdfs::path(line.substr(b + 1))});
    }
    return out;
}

std::vector<FinishedCarrier> MadeCarriers(const stdfs::path& workingCopy) {
    return MadeCarriers(ReadFinishedCarriers(workingCopy));
}

std::vector<FinishedCarrier> MadeCarriers(std::vector<FinishedCarrier> entries) {
    std::vector<FinishedCarrier> out;
    // Saved edits already taken up count without a look at the disk, since their file may since
    // have been moved or removed. For the others a folder of that name does not count as the file.
    for (auto& entry : entries)
        if (entry.batch == kSavedEditsTakenUp || (fs::exists(entry.file) && !fs::isFolder(entry.file)))
            out.push_back(std::move(entry));
    return out;
}

void AddFinishedCarrier(const stdfs::path& workingCopy, const FinishedCarrier& entry) {
    // A list that cannot be read is not written anew without its entries.
    std::optional<std::vector<FinishedCarrier>> listed = ReadFinishedCarrierList(workingCopy);
    if (!listed)
        throw NumberedError(75, "Path/File access error: " + FinishedCarriersList(workingCopy).string());
    // The carrier's old entry is dropped and the new one goes last, so a replaced carrier changes
    // its place while the others keep their order.
    std::vector<FinishedCarrier> entries;
    for (auto& old : *listed)
        if (!ascii::equalsCaseBlind(old.carrierAbbr, entry.carrierAbbr)) entries.push_back(std::move(old));
    entries.push_back(entry);
    // The settling stamps the claims of a listed carrier that the run table
    // holds as not excluded and not yet stamped: the run table's exclusions
    // and earlier stamps are on the disk before an entry counts on them.
    dbf::flushWrittenTables();
    KeepFinishedCarriers(workingCopy, entries);
}

bool ForgetFinishedCarriers(const stdfs::path& workingCopy) {
    const stdfs::path list = FinishedCarriersList(workingCopy);
    // Having no list to remove is success, so keeping an empty set of entries twice raises no
    // error.
    if (!fs::exists(list)) return true;
    return fs::removeFile(list);
}

void KeepFinishedCarriers(const stdfs::path& workingCopy, const std::vector<FinishedCarrier>& entries) {
    const stdfs::path list = FinishedCarriersList(workingCopy);
    if (entries.empty()) {
        if (!ForgetFinishedCarriers(workingCopy))
            throw NumberedError(75, "Path/File access error: " + list.string());
        return;
    }
    std::string text;
    // Nothing is escaped: the abbreviation and batch must hold no tab, and no value may hold a
    // line break. An empty batch gives two tabs in a row, which reads back as an empty batch.
    for (const auto& entry : entries)
        text += entry.carrierAbbr + "\t" + entry.batch + "\t" + entry.file.string() + "\n";
    std::string error;
    if (!fs::writeFile(list, text, true, &error))
        throw NumberedError(75, "Path/File access error: " + list.string() + " " + error);
}

std::vector<stdfs::path> ListedWorkingCopies(const stdfs::path& folder) {
    std::vector<stdfs::path> out;
    if (folder.empty() || !fs::isFolder(folder)) return out;
    for (const fs::Entry& e : fs::list(folder, "*" + std::string(kListExtension), fs::ListKind::Files)) {
        const std::string name = e.name;
        // A file named just ".done" would leave an empty name; "MC01.wrk.done" gives "MC01.wrk".
        if (name.size() <= kListExtension.size()) continue;
        out.push_back(folder / name.substr(0, name.size() - kListExtension.size()));
    }
    return out;
}

bool IsSavedEdits(const FinishedCarrier& entry) {
    return entry.batch.empty() || entry.batch == kSavedEditsTakenUp;
}

std::vector<stdfs::path> WorkingCopyFolders(const stdfs::path& data) {
    std::vector<stdfs::path> out;
    std::set<std::string> seen;
    const auto add = [&](const stdfs::path& folder) {
        if (folder.empty() || !fs::isFolder(folder))
            return;
        // Two spellings of one folder share this key, so its lists are not gone through twice. The
        // spelling met first is the one returned.
        const std::string key = stdfs::weakly_canonical(folder).string();
        if (seen.insert(key).second)
            out.push_back(folder);
    };
    db::Database db(data);
    std::optional<db::RowSet> carriers;
    try {
        if (db.tableExists("CARRIER"))
            carriers = db.queryAll("SELECT CAR_PATH FROM CARRIER");
    } catch (const db::DbError&) {
        // A carrier table of an older layout (the start-up upgrades it) names no folders.
    }
    if (carriers) {
        const db::RowSet& rows = *carriers;
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            // A CAR_PATH that is not text becomes an empty path, and one of blanks alone is
            // emptied below; neither adds a folder.
            const auto* text = std::get_if<std::string>(&rows.at(r, "CAR_PATH"));
            std::string path = text ? *text : std::string();
            while (!path.empty() && path.back() == ' ')
                path.pop_back();
            if (!path.empty())
                add(path);
        }
    }
    if (const auto mixed = fs::findCaseBlind(data, "Mixed"))
        add(*mixed);
    return out;
}

void MarkSavedEditsTakenUp(const stdfs::path& dataFolder, const stdfs::path& savedFile) {
    const auto sameFile = [&](const stdfs::path& named) {
        // The comparison by name needs no file on the disk. The file system is asked next, for one
        // file reached by two different paths; an error there means no match.
        if (named.lexically_normal() == savedFile.lexically_normal())
            return true;
        std::error_code ec;
        return stdfs::equivalent(named, savedFile, ec) && !ec;
    };
    // The inner loop runs over entries already read into memory, so rewriting the list inside it
    // does not disturb it. An entry once marked has a batch, so a second call for the same file
    // passes it over.
    for (const auto& folder : WorkingCopyFolders(dataFolder))
        for (const auto& copy : ListedWorkingCopies(folder))
            for (const FinishedCarrier& entry : ReadFinishedCarriers(copy))
                if (entry.batch.empty() && sameFile(entry.file))
                    AddFinishedCarrier(copy, {entry.carrierAbbr, kSavedEditsTakenUp, entry.file});
}

}  // namespace qm::intake
