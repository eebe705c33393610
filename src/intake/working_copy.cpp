#include "intake/working_copy.h"

#include <filesystem>
#include <optional>

#include "common/error_guard.h"
#include "common/routines.h"
#include "common/vbformat.h"
#include "intake/finished_carriers.h"
#include "platform/ascii.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::intake {
namespace {

constexpr int kFileAccessError = 75;  // "Path/File access error"
constexpr int kUntouchedCopies = 100;

void require(bool ok, const std::string& error) {
    if (!ok) throw NumberedError(kFileAccessError, error);
}

std::string_view fileNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isNewInputFile(std::string_view path) {
    return path.size() >= 3 && ascii::equalsCaseBlind(path.substr(path.size() - 3), "UNC");
}

std::string partiallyEditedText(const std::string& workingCopy) {
    const std::string withoutExtension = workingCopy.substr(0, workingCopy.size() - 4);
    std::string fileDate;
    if (auto when = fs::lastWriteTime(workingCopy))
        fileDate = common::GeneralDate(common::DateTime::fromTimePoint(*when));
    return "A previously edited file, '" + withoutExtension + ".pef', was found in your carrier directory.\r\n" +
           "The file's date of creation was: " + fileDate + "\r\n" +
           "This occurs if the last file you processed for this carrier did not get sent off. "
           "Would you like to process this last file?\r\n"
           "Choose <YES> to process the partially edited file\r\n"
           "Choose <NO> to continue processing the file you selected. "
           "WARNING: THIS MAY OVERWRITE THE PARTIALLY EDITED FILE";
}

// A working copy a run of an earlier day left in the carrier's folder
// (Last File's take-up of it), as against any other input file.
bool isEarlierWorkingCopy(const std::string& input, const std::string& folder) {
    const std::filesystem::path path(input);
    std::error_code ec;
    return ascii::equalsCaseBlind(path.extension().string(), ".pef") &&
           std::filesystem::equivalent(path.parent_path(), std::filesystem::path(folder), ec);
}

std::string folderMissingText(std::string_view abbr, const std::string& folder, std::string_view claimFile) {
    return "The folder of carrier " + std::string(abbr) + ", '" + folder +
           "', does not exist, so the claim file cannot be processed.\r\n"
           "The claim file '" + std::string(claimFile) +
           "' was left where it is. Please correct the carrier's folder in the carrier setup and process "
           "the file again.";
}

}  // namespace

std::string ClaimFileTakenText(std::string_view claimFile) {
    return "The claim file '" + std::string(claimFile) +
           "' is no longer in its folder: another workstation has taken it into its own run since the list of "
           "files was made (or it was moved or deleted). Its claims are processed there; nothing was done with it "
           "here.\r\nChoose New File again to see the claim files that are waiting.";
}

std::string WorkingCopyStem(std::string_view claimFile, const common::DateTime& day) {
    std::string_view name = fileNameOf(claimFile);
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name.substr(0, 2)) + common::FormatDate(day, "yymmdd");
}

std::string UntouchedCopyExtension(int number) {
    return number < 10 ? ".UN" + std::to_string(number) : ".U" + std::to_string(number);
}

std::vector<EmptyWorkingCopy> RestoreEmptyWorkingCopies(const std::string& folder) {
    std::vector<EmptyWorkingCopy> found;
    for (const fs::Entry& entry : fs::list(folder, "*.pef")) {
        if (entry.isFolder || entry.isLink || entry.size != 0 || !ascii::equalsCaseBlind(
                                                                      std::filesystem::path(entry.name).extension().string(), ".pef"))
            continue;
        const std::string stem = entry.name.substr(0, entry.name.size() - 4);
        EmptyWorkingCopy empty;
        empty.workingCopy = entry.path.string();
        // The untouched copies are numbered in the order they were made: the
        // last one that holds bytes is the one of this working copy.
        std::optional<std::filesystem::path> kept;
        for (int i = 0; i < kUntouchedCopies; ++i) {
            const auto copy = fs::findCaseBlind(folder, stem + UntouchedCopyExtension(i));
            if (!copy) continue;
            empty.keptCopy = copy->string();
            if (const auto size = fs::fileSize(*copy); size && *size > 0) kept = *copy;
        }
        if (empty.keptCopy.empty()) continue;  // an empty claim file taken in as it was
        if (kept) {
            empty.keptCopy = kept->string();
            empty.restored = fs::copyFileOwnerOnly(*kept, entry.path, /*overwrite=*/true);
        }
        found.push_back(std::move(empty));
    }
    return found;
}

std::string EmptyWorkingCopiesText(const std::vector<EmptyWorkingCopy>& found) {
    std::string restored, named;
    for (const EmptyWorkingCopy& copy : found) {
        if (copy.restored)
            restored += "\r\n    " + copy.workingCopy + " (from " + copy.keptCopy + ")";
        else
            named += "\r\n    " + copy.workingCopy + ": its kept copy " + copy.keptCopy +
                     (fs::fileSize(copy.keptCopy).value_or(0) > 0 ? " could not be copied to it" : " is empty too");
    }
    if (restored.empty() && named.empty()) return {};
    std::string text = "Quillmark was stopped (a power failure, for example) while it was checking a claim file, "
                       "before the file's checked copy reached the disk: the copy was found empty.";
    if (!restored.empty())
        text += "\r\n\r\nThese claim files were taken again from the copies kept when they were taken in; choose "
                "Last File to process their claims:" + restored;
    if (!named.empty())
        text += "\r\n\r\nThese claim files are empty and could not be taken again; take them again from "
                "the kept copy named, or make their claims again in the practice system:" + named;
    return text;
}

void MoveClaimsFile(common::SharedValues& shared, dlg::Prompter& prompter, std::string_view claimFile,
                    std::string_view carrierAbbr) {
    MoveClaimsFile(shared, prompter, claimFile, carrierAbbr, common::DateTime::now());
}

void MoveClaimsFile(common::SharedValues& shared, dlg::Prompter& prompter, std::string_view claimFile,
                    std::string_view carrierAbbr, const common::DateTime& today) {
    common::ErrorGuard guard(prompter, "MoveClaimsFile");
    const std::string input(claimFile);
    auto stopped = [&] {
        shared.CurrentClaimFile = std::string(kStopText);
    };

    // The rest of a claim file whose working copy's name a carrier's saved
    // edits took is its own working copy.
    if (input.size() > 4 && ascii::equalsCaseBlind(std::string_view(input).substr(input.size() - 4), ".wrk") &&
        fs::exists(input)) {
        shared.CurrentClaimFile = input;
        return;
    }

    // The folder the file belongs in.
    std::string folder;
    guard.step(10, [&] {
        db::Database db(shared.DataFolder);
        db::RowSet rows = db.queryAll("SELECT CAR_PATH FROM CARRIER WHERE CAR_ABBR = ?", {std::string(carrierAbbr)});
        if (rows.rows.empty()) {
            folder = common::EndingSlash(shared.DataFolder) + "Mixed/";
        } else {
            const db::Value& v = rows.at(0, "CAR_PATH");
            const auto* path = std::get_if<std::string>(&v);
            folder = common::EndingSlash(path ? *path : std::string());
        }
    });
    if (guard.aborted()) return stopped();
    if (folder.empty() || !fs::isFolder(folder)) {
        prompter.messageBox(folderMissingText(carrierAbbr, folder, input), std::string(kCarrierFolderMissingTitle),
                            dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return stopped();
    }

    // The names: the stem, and the untouched copy's first free extension.
    const std::string stem = WorkingCopyStem(input, today);
    std::string untouched;
    bool reuseFirst = false;  // every untouched-copy name is taken: .UN0 is replaced when the file moves in
    guard.step(30, [&] {
        for (int i = 0; i < kUntouchedCopies; ++i) {
            const std::string candidate = folder + stem + UntouchedCopyExtension(i);
            if (!fs::exists(candidate)) {
                untouched = candidate;
                return;
            }
        }
        untouched = folder + stem + UntouchedCopyExtension(0);
        reuseFirst = true;
    });
    if (guard.aborted()) return stopped();

    // A new input file leaves its folder in one rename, onto the working
    // copy: at every moment it is either still waiting in its folder (New
    // File finds it) or the working copy (Last File finds it), never both
    // and never neither. The untouched copy is made before, whole; one made
    // by a run that ended before the rename stays as a spare copy.
    // Both copies hold the claims: private to the workstations of their
    // folder, whatever the input file's mode.
    // Another workstation's run may take the input file between the list
    // and the move (a rename: the file is wholly here or wholly there): this
    // run then leaves it to that one and removes the copy it made of it.
    bool taken = false;
    bool copied = false;
    const auto inputGone = [&] {
        std::error_code ec;
        return !std::filesystem::exists(std::filesystem::symlink_status(input, ec));
    };
    auto copyToUntouched = [&] {
        std::string error;
        if (fs::copyFileOwnerOnly(input, untouched, reuseFirst, &error)) {
            copied = !reuseFirst;
            return;
        }
        if (inputGone()) {
            taken = true;
            return;
        }
        require(false, error);
    };
    auto moveToWorkingCopy = [&](const std::string& workingCopy) {
        if (taken) return;
        std::string error;
        // Private before it moves (a file another account wrote becomes
        // this user's own), then open to the carrier folder's workstations
        // as its folder says.
        if (!fs::makeOwnerOnly(input, &error) || !fs::moveFile(input, workingCopy, false, &error)) {
            if (inputGone() && !fs::exists(workingCopy)) {
                taken = true;
                return;
            }
            require(false, error);
        }
        require(fs::makeOwnerOnly(workingCopy, &error), error);
    };
    const auto leaveTaken = [&] {
        if (copied) fs::removeFile(untouched);
        prompter.messageBox(ClaimFileTakenText(input), std::string(kClaimFileTakenTitle), dlg::Buttons::OKOnly,
                            dlg::Icon::Exclamation);
        stopped();
    };
    // A new claim file's working copy starts with no list of finished
    // carriers: a list left at its name (the earlier working copy the user
    // chose to overwrite, or one a run removed before its list) belongs to
    // another claim file, whose carriers are not this one's. It goes before
    // the new file takes the name.
    const auto forgetEarlierList = [&](const std::string& workingCopy) {
        require(ForgetFinishedCarriers(workingCopy), "Cannot remove " + FinishedCarriersList(workingCopy).string());
    };
    auto copyToWorkingCopy = [&](const std::string& source, const std::string& workingCopy) {
        std::string error;
        require(fs::copyFileOwnerOnly(source, workingCopy, false, &error), error);
    };

    // An earlier working copy of the same name.
    std::string workingCopy = folder + stem + ".pef";
    if (auto existing = fs::findCaseBlind(folder, stem + ".pef"); existing && !fs::isFolder(*existing))
        workingCopy = folder + existing->filename().string();
    const bool earlierCopy = fs::exists(workingCopy) && workingCopy != input;

    if (earlierCopy) {
        // The user chooses between the earlier working copy and the new file.
        const dlg::UserReply answer = prompter.messageBox(partiallyEditedText(workingCopy),
                                                          std::string(kPartiallyEditedTitle),
                                                          dlg::Buttons::YesNoCancel, dlg::Icon::None);
        if (answer == dlg::UserReply::Yes) {
            // An earlier file taken up as it is may be a carrier's saved
            // edits that another working copy lists: from here on its
            // claims are this run's.
            guard.step(40, [&] { MarkSavedEditsTakenUp(shared.DataFolder, workingCopy); });
            if (guard.aborted()) return stopped();
            shared.CurrentClaimFile = workingCopy;
            return;
        }
        if (answer != dlg::UserReply::No) return stopped();

        guard.step(50, [&] {
            std::string error;
            require(fs::removeFile(workingCopy, &error), error);
        });
        workingCopy = folder + stem + ".pef";
        prompter.messageBox(input + ";" + untouched, std::string(kApplicationTitle), dlg::Buttons::OKOnly,
                            dlg::Icon::None);
        guard.step(60, copyToUntouched);
        guard.step(70, [&] {
            forgetEarlierList(workingCopy);
            moveToWorkingCopy(workingCopy);
        });
        if (taken) return leaveTaken();
        if (guard.aborted()) return stopped();
        shared.CurrentClaimFile = workingCopy;
        return;
    }

    // No earlier working copy, or the working copy itself was picked.
    if (isNewInputFile(input)) {
        guard.step(80, copyToUntouched);
        guard.step(90, [&] {
            forgetEarlierList(workingCopy);
            moveToWorkingCopy(workingCopy);
        });
        if (taken) return leaveTaken();
    } else if (input != workingCopy && isEarlierWorkingCopy(input, folder)) {
        // An earlier day's working copy goes on under today's name with its
        // list of finished carriers, listed first: the carriers whose files
        // were made from it are passed over, whatever ends this run. It is
        // moved, not copied: left at its old name with its old list, a later
        // Last File would take it up again and make the files of the
        // carriers this run finishes a second time.
        guard.step(90, [&] {
            MarkSavedEditsTakenUp(shared.DataFolder, input);
            const std::vector<FinishedCarrier> finished = ReadFinishedCarriers(input);
            require(ForgetFinishedCarriers(workingCopy), "Cannot remove " + FinishedCarriersList(workingCopy).string());
            for (const FinishedCarrier& entry : finished) AddFinishedCarrier(workingCopy, entry);
            std::string error;
            require(fs::moveFile(input, workingCopy, false, &error), error);
            // Its old list names no working copy any more (a list that stays
            // is never read: Last File looks for working copies).
            ForgetFinishedCarriers(input);
        });
    } else if (input != workingCopy) {
        guard.step(90, [&] {
            forgetEarlierList(workingCopy);
            copyToWorkingCopy(input, workingCopy);
        });
    } else {
        guard.step(90, [&] { MarkSavedEditsTakenUp(shared.DataFolder, workingCopy); });
    }
    if (guard.aborted()) return stopped();
    shared.CurrentClaimFile = workingCopy;
}

}  // namespace qm::intake
