/*
 * Turns a flat list of folder nodes into a tree widget and ties each item to its folder. The
 * folder key and the image key are stored as item data, so other code can go from an item back to
 * its folder without relying on the caption.
 */
#include "responses/ui/mailbox_tree.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>
#include <map>

#include "platform/ui/cp1252.h"

namespace qm::responses {
namespace {

QIcon pictureOf(const std::string& image) {
    QStyle* style = QApplication::style();
    if (image == kImageRoot) return style->standardIcon(QStyle::SP_DriveHDIcon);
    if (image == kImageInBox) return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    if (image == kImageTrash) return style->standardIcon(QStyle::SP_TrashIcon);
    if (image == kImageOpen) return style->standardIcon(QStyle::SP_DirOpenIcon);
    // Any other image key gets the closed folder.
    return style->standardIcon(QStyle::SP_DirClosedIcon);
}

}  // namespace

std::string folderKeyOf(const QTreeWidgetItem* item) {
    return item == nullptr ? std::string() : ui::toCp1252(item->data(0, kFolderKeyRole).toString());
}

void setFolderImage(QTreeWidgetItem* item, const std::string& image) {
    // The key is stored beside the icon because it cannot be read back from a QIcon.
    item->setData(0, kFolderImageRole, ui::fromCp1252(image));
    item->setIcon(0, pictureOf(image));
}

QTreeWidgetItem* fillFolderTree(QTreeWidget* tree, const FolderTree& folders) {
    tree->clear();
    std::map<std::string, QTreeWidgetItem*> items;
    for (const FolderNode& node : folders.nodes) {
        // A parent has to come before its children in the nodes; a node whose parent is not found
        // yet becomes a top-level item.
        auto parent = items.find(node.parent);
        auto* item = parent == items.end() ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(parent->second);
        item->setText(0, ui::fromCp1252(node.caption));
        item->setData(0, kFolderKeyRole, ui::fromCp1252(node.key));
        setFolderImage(item, node.image);
        items[node.key] = item;
    }
    QTreeWidgetItem* inBox = items.count(std::string(kInBoxKey)) ? items[std::string(kInBoxKey)] : nullptr;
    if (auto root = items.find(std::string(kRootKey)); root != items.end()) root->second->setExpanded(true);
    if (inBox != nullptr) {
        if (folders.inBoxExpanded) inBox->setExpanded(true);
        // An aborted build selects nothing, yet InBox is still returned.
        if (!folders.aborted) tree->setCurrentItem(inBox);
    }
    return inBox;
}

}  // namespace qm::responses
