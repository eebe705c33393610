/*
 * Unpacks a carrier's members of the support archive into a folder, strips their carrier suffix,
 * and clears away what an interrupted or failed unpacking left. The full path is extraction by
 * suffix mask, renaming, then copying form files, and errors in one stage keep the next from
 * running. Extraction errors are shown where they occur and returned as a count, so a caller acts
 * on the number without a second message. An UnpackedFiles object has to be built before the
 * unpacking, because its constructor takes the snapshot that the later removal compares with.
 */
#include "carriers/carrier_install_files.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "carriers/carrier_setup.h"
#include "common/carrier_abbr.h"
#include "common/default_places.h"
#include "common/registry_routines.h"
#include "common/technician_login.h"
#include "platform/fs/fs.h"
#include "platform/zip/zip.h"

namespace qm::carriers {

namespace stdfs = std::filesystem;

// The process id keeps two running programs apart: process 4711 unpacking for carrier AB gets
// ".qm-setup-4711-AB". The prefix stands first so that removeUnpackingFolders finds the folder
// whichever process made it.
std::string unpackingFolderName(const std::string& abbr) {
    return std::string(kSetupUnpackPrefix) + std::to_string(::getpid()) + "-" + abbr;
}

void removeUnpackingFolders(const stdfs::path& dataFolder) {
    std::error_code ec;
    for (auto it = stdfs::directory_iterator(dataFolder, ec); !ec && it != stdfs::directory_iterator();
         it.increment(ec))
        if (it->path().filename().string().rfind(kSetupUnpackPrefix, 0) == 0) {
            // A separate error code, because the loop ends when ec is set: one folder that cannot
            // be deleted must not stop the search for the others.
            std::error_code ignored;
            stdfs::remove_all(it->path(), ignored);
        }
}

void removeUnpackLeftovers(const stdfs::path& folder) {
    // The name the unpacker gives a member while it writes it.
    constexpr std::string_view kUnpackTemporary = ".qm-unzip-";
    std::error_code ec;
    // Collected first and deleted after the walk, so that no entry disappears under the running
    // iterator.
    std::vector<stdfs::path> left;
    for (auto it = stdfs::recursive_directory_iterator(folder, ec); !ec && it != stdfs::end(it); it.increment(ec))
        if (it->path().filename().string().rfind(kUnpackTemporary, 0) == 0 && it->is_regular_file(ec))
            left.push_back(it->path());
    for (const stdfs::path& file : left) stdfs::remove(file, ec);
}

UnpackedFiles::UnpackedFiles(stdfs::path folder) : folder_(std::move(folder)) {
    std::error_code ec;
    // A folder that does not exist yet leaves the snapshot empty, so removeNew later counts its
    // whole content as added.
    existed_ = stdfs::is_directory(folder_, ec);
    if (!existed_) return;
    for (auto it = stdfs::recursive_directory_iterator(folder_, ec); !ec && it != stdfs::end(it); it.increment(ec))
        before_.insert(it->path());
}

void UnpackedFiles::removeNew() const {
    std::error_code ec;
    if (!stdfs::is_directory(folder_, ec)) return;
    std::vector<stdfs::path> added;
    // A file that was there before and was replaced by the unpacking is in the snapshot, so it
    // stays with its new content.
    for (auto it = stdfs::recursive_directory_iterator(folder_, ec); !ec && it != stdfs::end(it); it.increment(ec))
        if (!before_.count(it->path())) added.push_back(it->path());
    // Deepest first, so a folder is empty when its turn comes.
    std::sort(added.begin(), added.end(),
              [](const stdfs::path& a, const stdfs::path& b) { return a.native().size() > b.native().size(); });
    for (const stdfs::path& path : added) stdfs::remove(path, ec);
    if (!existed_) stdfs::remove(folder_, ec);  // only when empty
}

std::string UnpackFailedText(std::string_view what, std::string_view folder, std::string_view again) {
    return "The support files of " + std::string(what) + " could not all be unpacked into " + std::string(folder) +
           ". Nothing of them was kept; free some space on the disk and " + std::string(again) + ".";
}

int ExtractSupportMembers(reg::Store& store, dlg::Prompter& prompter, const std::string& dataFolder,
                          std::string_view mask, const stdfs::path& target, const std::string& tail) {
    const stdfs::path archive = fs::resolveCaseBlind(fs::EndingSlash(dataFolder) + std::string(kSupportArchive));
    const zip::ExtractResult result =
        zip::extract(archive, target, mask, common::supportArchivePassword(store), true);
    // Tested before the error count, so a mask without members returns 0 and shows no box whatever
    // the count says.
    if (result.code == zip::Code::NoMatch) return 0;  // nothing of this kind in the archive
    const int n = result.errorCount;
    if (n == 0) return 0;
    const std::string number = std::to_string(n);
    // The last error stands for them all; when errors were counted but no text was kept, the text
    // of the result code fills the message.
    const std::string detail = result.errors.empty() ? zip::codeText(result.code) : result.errors.back();
    prompter.messageBox("Error " + number + tail + "\r\n" + detail, "Error: " + number, dlg::Buttons::OKOnly,
                        dlg::Icon::None);
    return n;
}

std::string OverwriteQuestion(const std::string& plainName, const std::string& folder) {
    return "The file '" + plainName + " already exists in the destination folder: (" + folder +
           "). Do you wish to overwrite the existing file?";
}

int unpackCarrierFiles(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                        const stdfs::path& placesRoot, const std::string& folder, const std::string& abbr) {
    const std::string formFolder =
        common::RegistryRoutines::at(store, common::kApplicationSettings)
            .getText(kFormPathValue, common::defaultPlace(common::DefaultPlace::PracticeForms, placesRoot));
    if (!common::IsUsableCarrierAbbr(abbr)) return 0;  // never forms a mask or a file name

    const int errors =
        ExtractSupportMembers(store, prompter, shared.DataFolder, "*." + abbr, folder,
                              " decompressing your carrier's support files into: " + folder + " (" + abbr + ") ");
    if (errors > 0) return errors;

    // A member that cannot take its plain name leaves the carrier without
    // that file: it is told like an extraction error, and counted.
    int renameErrors = 0;
    std::string lastRenameError;
    const std::string suffix = "." + abbr;
    for (const fs::Entry& file : fs::list(folder, "*" + suffix)) {
        // With the suffix ".AB", "FORM.LNS.AB" becomes "FORM.LNS". A file called just ".AB" is
        // passed over, since its plain name would be empty.
        if (file.name.size() <= suffix.size() ||
            file.name.compare(file.name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;  // the suffix differs in letter case
        const std::string plainName = file.name.substr(0, file.name.size() - suffix.size());
        const stdfs::path plain = file.path.parent_path() / plainName;
        if (fs::exists(plain)) {
            if (prompter.messageBox(OverwriteQuestion(plainName, folder), std::string(kOverwriteTitle),
                                    dlg::Buttons::YesNo, dlg::Icon::None, 2) != dlg::UserReply::Yes)
                continue;
            std::string error;
            // The old file goes before the rename. If it cannot be removed, the member keeps its
            // suffix and the loop moves on, so one member is not counted twice.
            if (!fs::removeFile(fs::resolveCaseBlind(plain), &error)) {
                ++renameErrors, lastRenameError = error;
                continue;
            }
        }
        std::string error;
        if (!fs::renameFile(file.path, plain, &error)) ++renameErrors, lastRenameError = error;
    }
    if (renameErrors > 0) {
        const std::string number = std::to_string(renameErrors);
        prompter.messageBox("Error " + number + " naming your carrier's support files in: " + folder + " (" + abbr +
                                ")\r\n" + lastRenameError,
                            "Error: " + number, dlg::Buttons::OKOnly, dlg::Icon::None);
        return renameErrors;
    }

    // A replacement answered with No is not an error, so the form files are still copied after it.
    if (shared.IsAltaPoint) return 0;
    for (const fs::Entry& form : fs::list(folder, "*.lns"))
        fs::copyFile(form.path, fs::EndingSlash(formFolder) + form.name, true);
    return 0;
}

}  // namespace qm::carriers
