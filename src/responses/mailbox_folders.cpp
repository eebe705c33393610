/*
 * Keeps the mailbox's report folders as rows of CATEGORY and builds the tree that shows them.
 * GetCategories sorts the rows by level and hangs each one under a node already present;
 * RenameFolder and DeleteFolder look the folder up in such a tree, then change the tables. A
 * folder's name is also its key, and reports point to it through CATEGORY in RPTS, so a rename or
 * a delete has to touch both tables. The tree passed in is never changed, so the caller needs a
 * fresh one from GetCategories afterwards.
 */
#include "responses/mailbox_folders.h"

#include <algorithm>

#include "common/error_guard.h"
#include "common/routines.h"
#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::responses {
namespace {

namespace stdfs = std::filesystem;

// The tree control's refusals.
constexpr int kElementNotFound = 35601;
constexpr int kKeyNotUnique = 35602;

constexpr const char* kFolderExistsText = "Please choose another name, that folder already exists.";
constexpr const char* kFolderExistsTitle = "Folder must be unique!";

struct CategoryRow {
    std::string key, name, parent;
    std::int64_t level = 0;
};

bool hasCategoryTable(const stdfs::path& dataFolder) {
    return fs::findCaseBlind(dataFolder, "Category.dbf").has_value();
}

// Sorting by level puts a folder ahead of its sub-folders, because AddFolder gives a child its
// parent's level plus 1. GetCategories depends on this when it looks up each row's parent.
std::vector<CategoryRow> readCategories(db::Database& db) {
    std::vector<CategoryRow> rows;
    db::Rows r = db.query("SELECT \"KEY\", NAME, PARENT, LEVEL FROM CATEGORY");
    while (r.next()) rows.push_back({r.text("KEY"), r.text("NAME"), r.text("PARENT"), r.integer("LEVEL")});
    // By level; rows of one level keep the order the table gives them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CategoryRow& a, const CategoryRow& b) { return a.level < b.level; });
    return rows;
}

// The fixed folders are nodes made in code, so their names are tested before the table is asked:
// "Inbox" becomes "INBOX" and is taken without a query.
bool nameTaken(db::Database& db, const std::string& name) {
    if (isFixedFolderName(name)) return true;
    db::Rows r = db.query("SELECT \"KEY\" FROM CATEGORY WHERE \"KEY\" = ?", {name});
    return r.next();
}

}  // namespace

bool isFixedFolder(std::string_view key) { return key == kRootKey || key == kInBoxKey || key == kDeletedKey; }

bool isFixedFolderName(std::string_view name) {
    const std::string upper = common::UCase(std::string(name));
    return isFixedFolder(upper);
}

// The pointer leads into `nodes`, so adding a node may leave it dangling; use it before the tree
// grows.
const FolderNode* FolderTree::find(std::string_view key) const {
    for (const FolderNode& node : nodes)
        if (node.key == key) return &node;
    return nullptr;
}

// With A, B under A and C under B, branch("A") collects A, then B because A is in the list, then C
// because B is. An unknown key gives an empty list.
std::vector<std::string> FolderTree::branch(std::string_view key) const {
    std::vector<std::string> keys;
    if (find(key) == nullptr) return keys;
    keys.emplace_back(key);
    // Nodes come after their parents, so one pass in order finds every descendant.
    for (const FolderNode& node : nodes)
        if (std::find(keys.begin(), keys.end(), node.parent) != keys.end() &&
            std::find(keys.begin(), keys.end(), node.key) == keys.end())
            keys.push_back(node.key);
    return keys;
}

FolderTree GetCategories(const stdfs::path& dataFolder, dlg::Prompter& prompter, bool withDeleted) {
    FolderTree tree;
    // The fixed nodes go in before any row is read, so top-level folders find their parent and a
    // row using a fixed key is caught as a duplicate.
    tree.nodes.push_back({std::string(kRootKey), "QMAIL", std::string(kImageRoot), ""});
    tree.nodes.push_back({std::string(kInBoxKey), "InBox", std::string(kImageInBox), std::string(kRootKey)});
    if (withDeleted)
        tree.nodes.push_back({std::string(kDeletedKey), "Deleted Items", std::string(kImageTrash), std::string(kRootKey)});

    common::ErrorGuard guard(prompter, "GetCategories");
    if (!hasCategoryTable(dataFolder)) {
        // Another workstation may make it at the same moment: its table is taken.
        common::ErrorGuard create(prompter, "CreateCategoriesTable");
        create.step(10, [&] { common::tables::EnsureCategoriesTable(dataFolder); });
        // Just made: no folders yet (one another workstation made holds none either).
        return tree;
    }
    std::vector<CategoryRow> rows;
    bool read = guard.step(10, [&] {
        db::Database db(dataFolder);
        rows = readCategories(db);
    });
    // Without the rows the tree still holds the fixed nodes and can be shown; inBoxExpanded stays
    // false.
    if (!read) {
        tree.aborted = guard.aborted();
        return tree;
    }
    for (const CategoryRow& row : rows) {
        const std::string parent = row.parent.empty() ? std::string(kInBoxKey) : row.parent;
        // Both checks come before the push, so a step that fails has added nothing and can be run
        // again without leaving a second node.
        guard.step(20, [&] {
            if (tree.find(parent) == nullptr) throw NumberedError(kElementNotFound, "Element not found");
            if (tree.find(row.key) != nullptr) throw NumberedError(kKeyNotUnique, "Key is not unique in collection");
            tree.nodes.push_back({row.key, row.name, std::string(kImageClosed), parent});
        });
        if (guard.aborted()) {
            tree.aborted = true;
            return tree;
        }
    }
    tree.inBoxExpanded = true;
    return tree;
}

AddFolderResult AddFolder(const stdfs::path& dataFolder, const std::string& name, const std::string& parentKey,
                          dlg::Prompter& prompter) {
    if (name.empty()) return AddFolderResult::EmptyName;
    if (!hasCategoryTable(dataFolder)) common::tables::EnsureCategoriesTable(dataFolder);
    db::Database db(dataFolder);
    // Level 2 stands for a folder directly under a fixed one, and also when the parent has no row.
    // A parent row at level 2 gives the new folder level 3.
    std::int64_t level = 2;
    if (!isFixedFolder(parentKey)) {
        db::Rows parent = db.query("SELECT LEVEL FROM CATEGORY WHERE \"KEY\" = ?", {parentKey});
        if (parent.next()) level = parent.integer("LEVEL") + 1;
    }
    if (nameTaken(db, name)) {
        prompter.messageBox(kFolderExistsText, kFolderExistsTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
        return AddFolderResult::AlreadyExists;
    }
    db.exec("INSERT INTO CATEGORY (\"KEY\", NAME, PARENT, LEVEL) VALUES (?, ?, ?, ?)",
            {name, name, parentKey, level});
    return AddFolderResult::Added;
}

FolderChange RenameFolder(const stdfs::path& dataFolder, const FolderTree& tree, const std::string& key,
                          dlg::Prompter& prompter, std::string& newKey) {
    const FolderNode* node = tree.find(key);
    // A key the tree does not hold ends quietly as Cancelled, with no message box.
    if (node == nullptr) return FolderChange::Cancelled;
    if (isFixedFolder(key)) {
        prompter.messageBox("You cannot rename the " + node->caption + " folder. It is needed by the system.", "",
                            dlg::Buttons::OKOnly, dlg::Icon::None);
        return FolderChange::Refused;
    }
    const std::optional<std::string> answer =
        prompter.inputBox("Please enter a new name for the folder: " + node->caption, "Rename folder", "");
    if (!answer || answer->empty()) return FolderChange::Cancelled;
    db::Database db(dataFolder);
    if (nameTaken(db, *answer)) {
        prompter.messageBox("A folder with this name already exists. Please choose another name.",
                            "Folder Name must be unique", dlg::Buttons::OKOnly, dlg::Icon::None);
        return FolderChange::Refused;
    }
    common::ErrorGuard guard(prompter, "mnuRenameCategory_Click");
    // Reports are found by the old key, so they are moved to the new one here; a data folder
    // without an RPTS table has none to move.
    guard.step(40, [&] {
        if (fs::findCaseBlind(dataFolder, "RPTS.dbf"))
            db.exec("UPDATE RPTS SET CATEGORY = ? WHERE CATEGORY = ?", {*answer, key});
    });
    // NAME and KEY change together because AddFolder writes them equal. LEVEL stays, since the
    // folder keeps its parent.
    guard.step(50, [&] { db.exec("UPDATE CATEGORY SET NAME = ?, \"KEY\" = ? WHERE \"KEY\" = ?", {*answer, *answer, key}); });
    // The sub-folders follow their parent to its new key.
    guard.step(60, [&] { db.exec("UPDATE CATEGORY SET PARENT = ? WHERE PARENT = ?", {*answer, key}); });
    if (guard.aborted()) return FolderChange::Cancelled;
    // Set only on the way to Done; on every other return the caller's string is left as it was.
    newKey = *answer;
    return FolderChange::Done;
}

FolderChange DeleteFolder(const stdfs::path& dataFolder, const FolderTree& tree, const std::string& key,
                          dlg::Prompter& prompter) {
    const FolderNode* node = tree.find(key);
    if (node == nullptr) return FolderChange::Cancelled;
    if (isFixedFolder(key)) {
        prompter.messageBox("You cannot remove the " + node->caption + " folder. It is needed by the system.", "",
                            dlg::Buttons::OKOnly, dlg::Icon::None);
        return FolderChange::Refused;
    }
    if (prompter.messageBox("Are you sure you wish to delete the \"" + node->caption + "\" folder?",
                            "Delete this folder?", dlg::Buttons::YesNo, dlg::Icon::None, 2) != dlg::UserReply::Yes)
        return FolderChange::Cancelled;
    const std::vector<std::string> branch = tree.branch(key);
    common::ErrorGuard guard(prompter, "mnuDeleteCategory_Click");
    db::Database db(dataFolder);
    const bool hasReports = fs::findCaseBlind(dataFolder, "RPTS.dbf").has_value();
    bool anyReport = false;
    // One report anywhere in the branch is enough to ask the question, so the search stops at the
    // first hit.
    guard.step(40, [&] {
        if (!hasReports) return;
        for (const std::string& folder : branch) {
            db::Rows r = db.query("SELECT FILE FROM RPTS WHERE CATEGORY = ?", {folder});
            if (r.next()) {
                anyReport = true;
                break;
            }
        }
    });
    // Up to here the tables have only been read, so an abort leaves folders and reports as they
    // were.
    if (guard.aborted()) return FolderChange::Cancelled;
    if (anyReport) {
        const dlg::UserReply keep = prompter.messageBox(
            "This category contains reports. Would you like the Quillmark to save these reports by moving them back "
            "into the INBOX?",
            "Would you like to save the reports?", dlg::Buttons::YesNo, dlg::Icon::None, 1);
        // Any reply other than Yes files the reports in Deleted Items; their rows are kept either
        // way.
        const std::string target(keep == dlg::UserReply::Yes ? kInBoxKey : kDeletedKey);
        for (const std::string& folder : branch)
            guard.step(41, [&] { db.exec("UPDATE RPTS SET CATEGORY = ? WHERE CATEGORY = ?", {target, folder}); });
    }
    // The rows go last, after the reports have been given their new folder, so that no report is
    // left naming a deleted one.
    for (const std::string& folder : branch)
        guard.step(60, [&] { db.exec("DELETE FROM CATEGORY WHERE \"KEY\" = ?", {folder}); });
    return guard.aborted() ? FolderChange::Cancelled : FolderChange::Done;
}

}  // namespace qm::responses
