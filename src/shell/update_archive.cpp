/*
 * Applies an update archive found in the data folder by way of a temporary staging folder beside
 * the files it replaces. applyUpdateArchive unpacks into staging, works out a target for each
 * regular file, moves the files and then deletes the archive. The staging object's destructor
 * clears up on every return path. Results travel in UpdateOutcome, which updateFailureText turns
 * into the user's message.
 */
#include "shell/update_archive.h"

#include <cstdlib>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/zip/zip.h"

namespace qm::shell {

namespace stdfs = std::filesystem;

namespace {

// Removes the staging folder when the application leaves.
class StagingFolder {
public:
    explicit StagingFolder(const stdfs::path& dataFolder) {
        // mkdtemp overwrites the six X's in place, so it needs a writable string; on failure path_
        // stays empty, ok() is false and the destructor removes nothing.
        std::string pattern = (dataFolder / ".quillmark-update-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~StagingFolder() {
        if (!path_.empty()) {
            // The error_code overload keeps a failed removal from throwing out of the destructor.
            std::error_code ec;
            stdfs::remove_all(path_, ec);
        }
    }
    bool ok() const { return !path_.empty(); }
    const stdfs::path& path() const { return path_; }

private:
    stdfs::path path_;
};

std::string joinErrors(const std::vector<std::string>& errors) {
    std::string text;
    for (const std::string& e : errors) {
        if (!text.empty())
            text += "\r\n";
        text += e;
    }
    return text;
}

// The place of a staged file in the data folder: each existing folder and the
// file itself found case-blind; missing folders are created.
bool targetFor(const stdfs::path& dataFolder, const stdfs::path& relative, stdfs::path& target,
               std::string& error) {
    stdfs::path at = dataFolder;
    auto part = relative.begin();
    // The last component is the file name, so relative must not be empty.
    const auto last = std::prev(relative.end());
    for (; part != last; ++part) {
        // With FORMS on disk, a staged Forms/New/a.txt goes to FORMS/New/a.txt, and New is created
        // if missing.
        if (auto found = fs::findCaseBlind(at, part->string()); found && fs::isFolder(*found)) {
            at = *found;
        } else {
            at /= *part;
            if (!fs::makeFolders(at, &error))
                return false;
        }
    }
    auto found = fs::findCaseBlind(at, last->string());
    // An existing file keeps its spelling: a staged README.TXT replaces Readme.txt under the
    // latter name.
    target = found ? *found : at / *last;
    return true;
}

}  // namespace

UpdateOutcome applyUpdateArchive(const stdfs::path& dataFolder) {
    UpdateOutcome outcome;
    auto archive = fs::findCaseBlind(dataFolder, kUpdateArchiveName);
    if (!archive || fs::isFolder(*archive))
        return outcome;
    // Set before the first step that can fail: found without applied means failure, neither means
    // there was no archive.
    outcome.found = true;
    outcome.archive = *archive;

    StagingFolder staging(dataFolder);
    if (!staging.ok()) {
        outcome.error = "A working folder could not be made in " + dataFolder.string() + ".";
        return outcome;
    }
    const zip::ExtractResult unpacked = zip::extract(*archive, staging.path(), "*", {}, false);
    // NoMatch is not a failure: with nothing staged, moves stays empty and the archive is still
    // marked applied and deleted.
    if (!unpacked.ok() && unpacked.code != zip::Code::NoMatch) {
        outcome.error = zip::codeText(unpacked.code);
        if (!unpacked.errors.empty())
            outcome.error += "\r\n" + joinErrors(unpacked.errors);
        return outcome;
    }

    // Every target first, so a name that cannot be placed stops the update
    // before any file has moved.
    std::vector<std::pair<stdfs::path, stdfs::path>> moves;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(staging.path(), ec);
         !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        stdfs::path target;
        std::string error;
        if (!targetFor(dataFolder, stdfs::relative(it->path(), staging.path()), target, error)) {
            outcome.error = error;
            return outcome;
        }
        // The case-blind lookup may have matched a folder.
        if (fs::isFolder(target)) {
            outcome.error = target.string() + " is a folder; the update's file of that name cannot replace it.";
            return outcome;
        }
        moves.emplace_back(it->path(), target);
    }
    if (ec) {
        outcome.error = "The unpacked update could not be read: " + ec.message();
        return outcome;
    }
    for (const auto& [from, to] : moves) {
        std::string error;
        if (!fs::moveFile(from, to, true, &error)) {
            outcome.error = error;
            return outcome;
        }
    }
    // Set before the deletion, so an error alongside applied concerns only the leftover archive.
    outcome.applied = true;

    std::string error;
    if (!fs::removeFile(*archive, &error))
        outcome.error = "The update was applied, but " + archive->string() + " could not be deleted: " + error;
    return outcome;
}

std::string updateFailureText(const UpdateOutcome& outcome) {
    // Here the error is already a full sentence, or empty after a complete success.
    if (outcome.applied)
        return outcome.error;
    return "The update archive " + outcome.archive.string() +
           " could not be applied, so it was left in place and nothing was changed:\r\n" + outcome.error;
}

}  // namespace qm::shell
