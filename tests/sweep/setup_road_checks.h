// What the setup roads lay out and what they check beyond the shared rules:
// the carrier table names exactly the carriers whose files are whole, nothing
// of a cut-short run is left (its unpacking folders, temporary files,
// templates not yet renamed), and a road's folders hold the files its clean
// run left, no more and no fewer.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/technician_login.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "support/fixture_tables.h"
#include "support/sample_data_folder.h"
#include "support/support_archive.h"
#include "support/sweep/road_sweep.h"

namespace qm::sweep::setup_roads {

inline constexpr const char* kCarriersWhole = "the carrier table names exactly the carriers whose files are whole";
inline constexpr const char* kNothingLeft = "nothing of a cut-short setup is left";
inline constexpr const char* kFoldersAsClean = "the road's folders hold what its clean run leaves";

inline const std::vector<std::pair<std::string, std::string>>& members() {
    static const auto all = testsupport::supportArchiveMembers(QM_FIXTURES_DIR);
    return all;
}

// The support archive in `data`, with the password the settings of `root` give.
inline void layArchive(const stdfs::path& root, const stdfs::path& data) {
    reg::Store store(root / "registry");
    testsupport::makeSupportArchive(data, common::supportArchivePassword(store), members());
}

// The files a carrier's folder holds once whole: its members of the archive
// without their suffix (a custom carrier: the templates under its name).
inline std::map<std::string, std::string> wholeCarrierFiles(const std::string& abbr, bool custom) {
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : members()) {
        const auto dot = name.rfind('.');
        const std::string suffix = name.substr(dot + 1), plain = name.substr(0, dot);
        if (!custom && suffix == abbr) out[plain] = bytes;
        // A custom carrier's rule table is patched: its name is checked.
        if (custom && suffix == "New")
            out[plain.rfind("XX", 0) == 0 ? abbr + plain.substr(2) : plain] = plain.rfind("XXMATRIX", 0) == 0 ? "" : bytes;
    }
    return out;
}

// The carriers of the table other than the mixed payers, and their folders.
inline std::map<std::string, std::string> carrierFolders(const stdfs::path& data) {
    std::map<std::string, std::string> out;
    for (const auto& line : tableRows(data, "CARRIER", {"CAR_ABBR", "CAR_PATH"})) {
        const auto bar = line.find('|');
        if (line.substr(0, bar) != "ZZ") out[line.substr(0, bar)] = line.substr(bar + 1);
    }
    return out;
}

// Each carrier of the table has a folder holding its files whole; a carrier
// named in `expected` with files whole has its row.
inline void checkCarriersWhole(const stdfs::path& data, const std::map<std::string, bool>& expected, Findings& f) {
    const auto rows = carrierFolders(data);
    for (const auto& [abbr, custom] : expected) {
        auto it = rows.find(abbr);
        if (it == rows.end()) {
            f.add(kCarriersWhole, "no row for " + abbr);
            continue;
        }
        if (!fs::isFolder(it->second)) {
            f.add(kCarriersWhole, abbr + "'s folder " + it->second + " is missing");
            continue;
        }
        for (const auto& [name, bytes] : wholeCarrierFiles(abbr, custom)) {
            const stdfs::path file = stdfs::path(it->second) / name;
            if (!stdfs::exists(file)) f.add(kCarriersWhole, abbr + ": " + name + " is missing");
            else if (!bytes.empty() && testsupport::readBytes(file) != bytes)
                f.add(kCarriersWhole, abbr + ": " + name + " is not whole");
        }
    }
    for (const auto& [abbr, folder] : rows)
        if (!expected.count(abbr) && abbr != "MC" && abbr != "BS")
            f.add(kCarriersWhole, "a row for " + abbr + " the road does not make");
}

// No unpacking folder, temporary file, half table or unrenamed template is
// left anywhere under `folder`.
inline void checkNothingLeft(const stdfs::path& folder, Findings& f) {
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(folder, ec); it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        auto ends = [&](const std::string& tail) {
            return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        // The mark a write that found the disk full leaves is for the next
        // claim run's start to tell, not a setup's left-over.
        if (name == ".qm-full-disk") continue;
        if (name.rfind(".qm-", 0) == 0 || name == ".setup-carriers" || ends(".unpacking") || ends(".tmp") ||
            ends(".New") || ends(".new") || name.rfind("XX", 0) == 0)
            f.add(kNothingLeft, stdfs::relative(it->path(), folder.parent_path()).string() + " is left");
    }
}

// The files under `folder` (their names, and with `bytes` their digests),
// lock files left out: a lock holds who holds it.
inline std::map<std::string, std::size_t> filesOf(const stdfs::path& folder, bool bytes) {
    std::map<std::string, std::size_t> out = folderDigest(folder);
    if (!bytes)
        for (auto& [name, digest] : out) digest = 0;
    return out;
}

// The first look at a folder (the clean run's) is what later looks compare
// with. Work tables are left out, as the table rules leave them out: the
// clean run's look follows its everyday start, which makes them anew (a look
// after the road's doings alone would otherwise always differ by them).
class AsClean {
public:
    AsClean(std::string sub, bool bytes) : sub_(std::move(sub)), bytes_(bytes) {}
    void check(const stdfs::path& data, Findings& f) {
        const stdfs::path folder = sub_.empty() ? data : data.parent_path() / sub_;
        auto now = filesOf(folder, bytes_);
        for (auto it = now.begin(); it != now.end();) {
            const stdfs::path file(it->first);
            const std::string ext = file.extension().string();
            const bool table = ext == ".dbf" || ext == ".DBF";
            const bool fullDiskMark = file.filename() == ".qm-full-disk";
            it = (table && file.parent_path().empty() && workTable(file.stem().string())) || fullDiskMark
                     ? now.erase(it)
                     : std::next(it);
        }
        if (!clean_) {
            clean_ = std::make_unique<std::map<std::string, std::size_t>>(now);
            return;
        }
        const std::string changes = digestChanges(*clean_, now);
        if (!changes.empty()) f.add(kFoldersAsClean, (sub_.empty() ? "data" : sub_) + ":" + changes);
    }

private:
    std::string sub_;
    bool bytes_;
    std::unique_ptr<std::map<std::string, std::size_t>> clean_;
};

}  // namespace qm::sweep::setup_roads
