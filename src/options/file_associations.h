// The file-association table FILE_EXT (FILE_EXT.dbf in the data folder) and
// the program's associations of extensions:
//  - per extension, what the start-up does with a file of it (ACTION);
//  - whether the extension is associated with the program: a string value
//    named by the extension under the Extensions key (kExtensionsKey) in our
//    settings store, holding the program's path, and the
//    desktop's entries for it (platform/desktop).
//
// The editor works on rows of cell texts (AssociationRow); loading turns the
// table into texts, applying turns the texts back into the table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop_associations.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::options {

inline constexpr std::string_view kExtensionsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Extensions";

// The texts of the ACTION codes after loading: 0 "Do Nothing", 1 "Process
// The File", 2 "Edit the File", 3 "Transmit the File", 4 "Ask Me"; "" for
// any other code.
std::string actionText(std::int64_t code);

// The action list's items, in order: "Ask Me", "Process The File",
// "Edit The File", "Transmit The File", "Do Nothing".
std::span<const std::string_view> actionListItems();

// The ACTION of a cell text, by its first letters (case counts): "Do" 0,
// "Pro" 1, "Edit" 2, "Tra" 3, anything else 4.
int actionCode(std::string_view cellText);

// One grid row: Extension, Description, Associate ("Yes", "No" or ""),
// Open Action, as texts.
struct AssociationRow {
    std::string extension;
    std::string description;
    std::string associate;
    std::string action;
    friend bool operator==(const AssociationRow&, const AssociationRow&) = default;
};

// Where the associations live.
struct AssociationPlaces {
    std::filesystem::path dataFolder;
    reg::Store* store = nullptr;
    std::string programPath;                   // what the Extensions values hold
    desktop::DesktopAssociations* desktop = nullptr;  // nullptr: no desktop side
};

// Whether the Extensions value of the extension names something (any
// program): the Associate cell shows "Yes" for it.
bool extensionAssociated(const AssociationPlaces& places, std::string_view extension);

// The table's rows in stored order; one empty row when FILE_EXT.dbf is
// missing (the table is not created).
std::vector<AssociationRow> loadAssociations(const AssociationPlaces& places);

// The box that names the extensions whose files keep the desktop's own type
// and default program (one line each follows it).
inline constexpr const char* kKeptDefaultsText =
    "The desktop already gives these files a type of its own, so they keep opening with their usual program:";

// Apply: refuses an extension of more than three characters (a box naming
// the row, nothing written); writes FILE_EXT beside the old file and puts it
// in the old one's place once complete; then per row: "Yes" writes the
// Extensions value (when it is empty) and the desktop entries, anything
// else removes the value and the desktop entries when they name our
// program. A row the table had and the grid no longer has loses its
// association the same way, and the desktop keeps no type of ours that no
// "Yes" row asks for. An extension the desktop already types (*.txt) gets
// no desktop entries of ours; a box names it and its type. Faults show the
// error box of "cmdApply_Click"; a desktop step that fails is reported in a
// box. True when everything was done.
bool applyAssociations(const AssociationPlaces& places, const std::vector<AssociationRow>& rows,
                       dlg::Prompter& prompter);

// The question dialog's stored choice: creates FILE_EXT with its three
// starting rows (UNC, F00, PEF; association 0, action 4) when it is missing,
// then sets the ACTION of the extension's first row, or adds a row for it
// ("Uncorrected Claim File" for an extension beginning with "U", "Finished
// Claim File" for "F", else no description). Errors pass through.
void storeFileAction(const std::filesystem::path& dataFolder, const std::string& extension, int action);

}  // namespace qm::options
