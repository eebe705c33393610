// The carrier support files of the data folder's archive Support.zip: one
// extraction routine for every place that unpacks from it (a carrier's own
// members, the custom-carrier templates, the AltaPoint tables), and the
// installation of one carrier's members into its folder.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::carriers {

inline constexpr std::string_view kSupportArchive = "Support.zip";

// The lock file of a setup in the data folder: one setup at a time (the
// setup wizard's, a custom carrier's Finish, a new carrier folder's save).
inline constexpr std::string_view kSetupLockName = ".Setup.lock";
// The folders in the data folder where a setup unpacks a carrier's files
// before they go into place: the prefix, then the program and the carrier.
inline constexpr std::string_view kSetupUnpackPrefix = ".qm-setup-";

// The unpacking folder of this program for the carrier `abbr`.
std::string unpackingFolderName(const std::string& abbr);
// Removes every unpacking folder of the data folder: what killed setups
// left. Only while holding the setup lock, when no other setup runs.
void removeUnpackingFolders(const std::filesystem::path& dataFolder);
// Removes the unpacker's temporary files (".qm-unzip-...") that a killed
// unpacking left in `folder` and its sub-folders. Only while holding the
// setup lock: every road that unpacks into a carrier folder holds it, so
// none of them is another program's file being written.
void removeUnpackLeftovers(const std::filesystem::path& folder);

// Extracts the members of <dataFolder>/Support.zip that match `mask` into
// `target`, replacing files of the same name, with the support archive's
// password. When errors occur (a missing or unreadable archive among them)
// shows "Error <n>" + tail + CR LF + the last error's text, titled
// "Error: <n>", and returns n. An archive holding no member of the mask is
// no error.
int ExtractSupportMembers(reg::Store& store, dlg::Prompter& prompter, const std::string& dataFolder,
                          std::string_view mask, const std::filesystem::path& target, const std::string& tail);

// What a folder held before a carrier's files were unpacked into it, so that
// an unpacking that cannot complete takes away what it added: the files and
// folders that were not there, and the folder itself when it was made for
// them. Every road that unpacks a carrier's files keeps one while it works
// and writes the carrier's rows only once the files are whole.
class UnpackedFiles {
public:
    explicit UnpackedFiles(std::filesystem::path folder);
    // Removes what was added since; the folder too when it is new and left
    // empty. Never throws.
    void removeNew() const;

private:
    std::filesystem::path folder_;
    bool existed_ = false;
    std::set<std::filesystem::path> before_;
};

// The message of an unpacking that could not complete: "The support files
// of <what> could not all be unpacked into <folder>. Nothing of them was
// kept; free some space on the disk and <again>."
std::string UnpackFailedText(std::string_view what, std::string_view folder, std::string_view again);

// unpackCarrierFiles: extracts the carrier's members ("*.<abbr>") into
// `folder` (as given, with or without a final '/'), strips the ".<abbr>"
// suffix of each (asking "Overwrite file?" before replacing a file of the
// plain name; No leaves both), and in the general mode copies every "*.lns"
// form file of the folder into the form folder (setting FormPath, else the
// practice forms place below `placesRoot`), replacing files there; a failed
// copy passes without a message. A member that cannot take its plain name
// (the rename, or the removal of the file a Yes replaces, fails) is shown
// once for all in "Error <n> naming your carrier's support files in: ..."
// with the last reason, and counted. An abbreviation that is not two
// letters or digits forms no mask and unpacks nothing. Returns the number of
// extraction errors (shown already; nothing is then renamed or copied), or
// of members left without their names (no form is then copied); the caller
// decides what becomes of the members written.
int unpackCarrierFiles(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                        const std::filesystem::path& placesRoot, const std::string& folder, const std::string& abbr);

// The question before a suffix is stripped onto an existing file.
std::string OverwriteQuestion(const std::string& plainName, const std::string& folder);
inline constexpr std::string_view kOverwriteTitle = "Overwrite file?";

}  // namespace qm::carriers
