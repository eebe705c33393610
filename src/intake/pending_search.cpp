#include "intake/pending_search.h"

#include <optional>

#include "common/error_guard.h"
#include "common/routines.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"

namespace qm::intake {
namespace {

std::string textOf(const db::RowSet& rows, std::size_t row, std::string_view column) {
    const db::Value& v = rows.at(row, column);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

}  // namespace

void DAOGetClaimsPendingList(common::SharedValues& shared, dlg::Prompter& prompter, std::string_view mode) {
    shared.FoundFileList.clear();
    common::ErrorGuard guard(prompter, "DAOGetClaimsPendingList");
    const bool newFiles = mode == kSearchNew;

    std::optional<db::RowSet> carriers;
    guard.step(10, [&] {
        db::Database db(shared.DataFolder);
        carriers = db.queryAll(
            "SELECT CONTRACTOR, CAR_PATH, CAR_NAME, CAR_ABBR, MED_PATH, FILE_IN, FILE_IN_EX FROM CARRIER");
    });
    if (guard.aborted()) return;

    if (carriers) {
        for (std::size_t r = 0; r < carriers->rows.size() && !guard.aborted(); ++r) {
            guard.step(20, [&] {
                const std::string name = textOf(*carriers, r, "CAR_NAME");
                const std::string abbr = textOf(*carriers, r, "CAR_ABBR");
                const std::string carPath = textOf(*carriers, r, "CAR_PATH");
                std::string folder;
                std::string pattern;
                if (newFiles) {
                    folder = common::EndingSlash(textOf(*carriers, r, "MED_PATH"));
                    pattern = textOf(*carriers, r, "FILE_IN") + "." + textOf(*carriers, r, "FILE_IN_EX");
                } else {
                    folder = common::EndingSlash(carPath);
                    pattern = abbr + "*.pef";
                }
                // An empty location would mean the program's own working folder.
                if (folder.empty()) return;
                // The rest of a claim file whose working copy's name a
                // carrier's saved edits took, left by a run that ended,
                // comes before those saved edits: it passes over their
                // carrier only while they are there.
                std::vector<fs::Entry> files;
                if (!newFiles) files = fs::list(folder, abbr + "*.wrk", fs::ListKind::Files);
                for (fs::Entry& file : fs::list(folder, pattern, fs::ListKind::Files)) files.push_back(std::move(file));
                for (const fs::Entry& file : files) {
                    common::ClaimFileRow& row = shared.FoundFileList.add();
                    row.carrierName = name;
                    row.carrierAbbr = abbr;
                    row.carrierFolder = carPath;
                    row.fullPath = folder + file.name;
                }
            });
        }
    }
    if (guard.aborted()) return;

    guard.step(30, [&] {
        if (shared.DataFolder.empty()) return;
        const auto found = fs::findCaseBlind(shared.DataFolder, kMixedPayerFileName);
        if (!found || fs::isFolder(*found)) return;
        common::ClaimFileRow& row = shared.FoundFileList.add();
        row.carrierName = "Mixed";
        row.carrierAbbr = "ZZ";
        row.folder = shared.DataFolder;
        // The name as on disk, so that later steps open the very file.
        row.fullPath = common::EndingSlash(shared.DataFolder) + found->filename().string();
    });
}

}  // namespace qm::intake
