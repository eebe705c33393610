/*
 * Builds help page paths from a root folder, a page set and a context number by joining names
 * alone; the disk is not consulted, so a returned path may name no file.
 */
#include "platform/dialogs/help.h"

namespace qm::dlg {

const char* helpSetFolder(HelpSet set) { return set == HelpSet::AltaPoint ? "altapoint" : "general"; }

std::filesystem::path helpPage(const std::filesystem::path& helpFolder, HelpSet set, std::int32_t context) {
    // Context 12 of the general set under "help" gives help/general/12.html.
    return helpFolder / helpSetFolder(set) / (std::to_string(context) + ".html");
}

std::filesystem::path helpContentsPage(const std::filesystem::path& helpFolder, HelpSet set) {
    return helpFolder / helpSetFolder(set) / "contents.html";
}

std::string missingHelpText(std::int32_t context) {
    return "There is no help page for this topic (" + std::to_string(context) + ").";
}

}  // namespace qm::dlg
