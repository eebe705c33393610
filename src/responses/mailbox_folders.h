// The report mailbox's folders: three fixed ones (the root "QMAIL", "INBOX"
// and "DELETED", the recycle bin) and the user's own, one CATEGORY row each
// (Key = Name = the folder's name, Parent = the containing folder's key,
// Level = its depth). The folder tree is built from the table; folders are
// added, renamed and deleted here, the table and the reports' RPTS Category
// kept in step.
//
// Names and keys: a report lies in the folder whose key its Category holds
// (an empty Category means the InBox). Folder names are unique without
// regard to letter case, and no user folder may take a fixed key's name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/prompter.h"

namespace qm::responses {

inline constexpr std::string_view kRootKey = "QMAIL";
inline constexpr std::string_view kInBoxKey = "INBOX";
inline constexpr std::string_view kDeletedKey = "DELETED";

// Node images.
inline constexpr std::string_view kImageRoot = "QIcon";
inline constexpr std::string_view kImageInBox = "NewMail";
inline constexpr std::string_view kImageTrash = "trash";
inline constexpr std::string_view kImageClosed = "Closed";
inline constexpr std::string_view kImageOpen = "Open";

// The root, InBox or Deleted Items (exact comparison).
bool isFixedFolder(std::string_view key);
// A name that a user folder cannot take: a fixed key in any letter case.
bool isFixedFolderName(std::string_view name);

struct FolderNode {
    std::string key;
    std::string caption;
    std::string image;
    std::string parent;  // "" for the root
};

// The folder tree in the order its nodes were added; each node's parent
// comes before it.
struct FolderTree {
    std::vector<FolderNode> nodes;
    bool inBoxExpanded = false;  // false when the table was just created or the build was aborted
    bool aborted = false;        // the user chose Abort in an error box

    const FolderNode* find(std::string_view key) const;
    // The node and every node below it, in tree order.
    std::vector<std::string> branch(std::string_view key) const;
};

// Builds the tree from CATEGORY (created, empty, when missing): the root,
// InBox, Deleted Items (unless `withDeleted` is false, as in the new-folder
// dialog), then the rows by Level. A row whose Parent names no node, or whose
// Key is already a node's, shows the error box ("in GetCategories"): Retry
// tries it again, Ignore leaves it out (its sub-folders follow it out), Abort
// ends the build there. A damaged table shows the error box and gives the
// fixed nodes.
FolderTree GetCategories(const std::filesystem::path& dataFolder, dlg::Prompter& prompter, bool withDeleted = true);

// ---- new folder ----

enum class AddFolderResult { Added, EmptyName, AlreadyExists };

// Adds the folder `name` under `parentKey`: Level is the parent row's Level +
// 1, or 2 under the root and InBox. An empty name adds nothing; a name taken
// by any folder, or a fixed key's name, shows "Please choose another name,
// that folder already exists." and adds nothing.
AddFolderResult AddFolder(const std::filesystem::path& dataFolder, const std::string& name,
                          const std::string& parentKey, dlg::Prompter& prompter);

// ---- rename and delete ----

enum class FolderChange { Done, Refused, Cancelled };

// Asks for a new name of the folder `key` and renames it: its row, the
// Parent of its sub-folders and the Category of its reports take the new
// name. A fixed folder cannot be renamed; a name already taken (its own too,
// or a fixed key's) is refused with "A folder with this name already
// exists. Please choose another name."; an empty answer changes nothing.
// `newKey` receives the new name when renamed.
FolderChange RenameFolder(const std::filesystem::path& dataFolder, const FolderTree& tree, const std::string& key,
                          dlg::Prompter& prompter, std::string& newKey);

// Deletes the folder `key` with everything below it, after asking. When any
// folder of the branch holds reports, one question decides for all of them:
// back into the InBox (Yes) or into the recycle bin (No). A fixed folder is
// refused with its message.
FolderChange DeleteFolder(const std::filesystem::path& dataFolder, const FolderTree& tree, const std::string& key,
                          dlg::Prompter& prompter);

}  // namespace qm::responses
