// The mailbox's folder trees (the window's and the new-folder dialog's):
// nodes from a FolderTree, each carrying its key and image key, with the
// pictures for the image keys.
#pragma once

#include <string>

#include "responses/mailbox_folders.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qm::responses {

// Item data roles of a folder node.
inline constexpr int kFolderKeyRole = 0x0100;     // Qt::UserRole
inline constexpr int kFolderImageRole = 0x0101;   // Qt::UserRole + 1

// Rebuilds `tree` from `folders`; InBox is selected (and expanded when the
// build says so). Returns the InBox item.
QTreeWidgetItem* fillFolderTree(QTreeWidget* tree, const FolderTree& folders);

std::string folderKeyOf(const QTreeWidgetItem* item);
void setFolderImage(QTreeWidgetItem* item, const std::string& image);

}  // namespace qm::responses
