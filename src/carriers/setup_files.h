// The file commands of the carrier setup window: choosing the input file and
// the form folder (with the AltaPoint data-file prefix), refreshing the form
// files into the form folder, and finding the carrier's rule matrices.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/prompter.h"

namespace qm::carriers {

inline constexpr std::string_view kInputFileFilter = "Uncorrected Claims Files (*.unc)|*.unc|All Files (*.*)|*.*";
inline constexpr std::string_view kFormFileFilter =
    "Lytec NSF Form(*.lns)|*.lns|Lytec Insurance Form(*.lci)|*.lci|All Files(*.*)|*.*";
inline constexpr std::string_view kAltaPointFileFilter = "AltaPoint Database Files(*.dbf)|*.dbf|All Files(*.*)|*.*";

// A chosen input file split at its last '/': the folder without its final
// '/' ("/" for a file in the root) and the file name.
struct ChosenInputFile {
    std::string folder;
    std::string fileName;
};
ChosenInputFile splitChosenInputFile(std::string_view path);

// A chosen form or data file: the folder with its final '/', and in
// AltaPoint mode the data-file prefix (the base name without its last
// extension and last two characters; nullopt when the base name has two
// characters or fewer, or the name has no '.', so the prefix stays).
struct ChosenFormFile {
    std::string folder;
    std::optional<std::string> prefix;
};
ChosenFormFile splitChosenFormFile(std::string_view path, bool altaPoint);

// cmdRefreshFormFiles: copies the selected form file, or after asking all of
// `listed`, from the carrier folder to the form folder (both as typed),
// asking to create a missing form folder and to replace an existing file.
// Throws NumberedError for a copy that fails (a listed file that is gone, a
// target that cannot be written), which the window's error box reports.
void RefreshFormFiles(dlg::Prompter& prompter, const std::optional<std::string>& selected,
                      const std::vector<std::string>& listed, const std::string& carrierFolder,
                      const std::string& formFolder);

// The matrix button's search in the carrier folder: how many of Matrix.dbf,
// <abbr>Matrix.dbf and <abbr>UBMTRX.dbf exist, and the table name of the
// last one found ("MATRIX", "<abbr>Matrix", "<abbr>UBMTRX"; "" for none).
struct MatrixFiles {
    int count = 0;
    std::string tag;
    bool nsf = false, professional = false, institutional = false;
};
MatrixFiles FindMatrixFiles(const std::string& carrierFolder, const std::string& carrierAbbr);

inline constexpr std::string_view kNoMatrixText = "No Matrix files could be found for this carrier.";

}  // namespace qm::carriers
