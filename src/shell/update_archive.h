// The update archive: Update.zip in the data folder is unpacked into the
// data folder at start-up and deleted once applied.
//
// Applied whole or not at all, as far as the file system allows: every member
// is first unpacked into a hidden folder inside the data folder (with the zip
// layer's checks: no absolute names, no "..", no links); only when all of them
// came out whole are they moved into place, each replacing the file of the
// same name in any letter case. A failure leaves Update.zip where it was and
// the data folder unchanged.
#pragma once

#include <filesystem>
#include <string>

namespace qm::shell {

inline constexpr const char* kUpdateArchiveName = "Update.zip";

struct UpdateOutcome {
    bool found = false;    // the data folder holds Update.zip
    bool applied = false;  // its files are in place
    std::filesystem::path archive;
    std::string error;     // why it was not applied, or why it could not be deleted
};

UpdateOutcome applyUpdateArchive(const std::filesystem::path& dataFolder);

// The message the user sees when error is not empty.
std::string updateFailureText(const UpdateOutcome& outcome);

}  // namespace qm::shell
