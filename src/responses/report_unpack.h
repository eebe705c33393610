// Unpacking a zipped report into a folder of its own beside it, each file
// there (also in its sub-folders) a report of its own. All or nothing: a zip
// that cannot be unpacked whole (a damaged or refused member, more members
// than a payer's archive ever holds, a member past the size limits, a file
// name longer than the report register holds, no report file in it, a row
// that cannot be written) leaves neither the folder nor any row behind, and
// its own row stays with the reason in its type and note. That refusal is
// remembered: the zip is not unpacked again, whichever window asks. A
// folder, file or row that could not be written (a full disk, a folder the
// user cannot write) is no refusal: it is told, and the next try unpacks
// the zip afresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/zip/zip.h"

namespace qm::responses {

// The registry value (key Reports) that limits what one member of a zipped
// report, and all its members together, may unpack to, in megabytes; 200
// when absent or not above 0.
inline constexpr const char* kMaxUnpackedSetting = "MaxUnpackedMB";
inline constexpr std::uint64_t kDefaultMaxUnpackedMegabytes = 200;
// A member, or the members of an archive together, that unpack to more than
// this many times their packed size.
inline constexpr std::uint64_t kMaxUnpackRatio = 200;

// More members than this (files and folders) and a zipped report is refused
// before anything is unpacked: payers' archives hold a few reports, never
// thousands.
inline constexpr std::size_t kMaxUnpackedMembers = 1000;

// The limits a zipped report is unpacked under.
zip::ExtractLimits reportUnpackLimits(reg::Store& settings);
zip::ExtractLimits reportUnpackLimits(std::uint64_t maxMegabytes = kDefaultMaxUnpackedMegabytes);

// The type a zipped report gets when it could not be unpacked; the note
// says why.
inline constexpr const char* kTypeZipNotUnpacked = "ZIP File";
inline constexpr const char* kNoteZipNotUnpacked = "Not unpacked: ";

struct ReportUnpack {
    zip::Code code = zip::Code::Ok;    // Ok: every file was registered
    std::string reason;                // what went wrong, for a message and the note
    std::string folder;                // the unpack folder (gone again on failure)
    std::vector<std::string> files;    // the reports registered now: the folder's own files, then each sub-folder's
    bool remembered = false;           // refused before: nothing was tried now
    bool busy = false;                 // another program is unpacking it now: nothing was tried
    bool gone = false;                 // it has no row any more (unpacked or removed since the
                                       // caller's list was read): nothing was unpacked; show the list anew
    std::size_t leftOut = 0;           // files unpacked but not kept: hidden names, folders too deep
};

// Writes the RPTS rows of a run of unpacked files, adding to `added` each
// file it wrote a row for (also one it may have half written when it throws).
using RegisterReports = std::function<void(const std::vector<std::string>& files, std::vector<std::string>& added)>;

// Unpacks `archive` into UnzipFolderName(archive) and hands every file of
// that folder and its sub-folders (hidden ones and links aside, one listing
// per folder) to `registerReports`, a run of files at a time; then removes
// the archive's RPTS row. What would not be listed (hidden names, folders
// more than 64 deep) is removed after unpacking and counted in `leftOut`.
// `progress` is told the work done and the whole (the bytes unpacked, then
// each file registered), all through. On failure the folder and the rows
// added are removed again and the archive's own RPTS row gets
// kTypeZipNotUnpacked and the note (each only where it is empty). An
// archive whose RPTS row says it was refused before is not tried again: the
// stored reason comes back, `remembered` set. NeedsPassword and
// WrongPassword come back without any mark so the caller can ask for a
// password and call again, and so does Cancelled (the user stopped it
// through `progress`). The archive itself is never changed; it is held
// locked while it is unpacked, and a second program that asks meanwhile is
// told so (WriteFailed, no mark). An unpacking stopped by a kill or a power
// cut before the archive's row was removed leaves a mark in its folder,
// naming the archive by path and identity: the next unpacking of the
// archive registers in that folder the files the stopped one had not
// (`files` then holds only those; a file shorter than its member is
// unpacked again first), or unpacks afresh when the stopped one had not
// unpacked every file. A mark of another archive that stood at the path is
// settled apart (its files registered) and this archive unpacked afresh.
// An archive whose row is gone (unpacked or removed since the caller's list
// was read) is not unpacked: `gone` comes back set.
ReportUnpack unpackReports(const std::filesystem::path& dataFolder, const std::string& archive,
                           const zip::ExtractLimits& limits, const RegisterReports& registerReports,
                           std::string_view password = {}, const zip::ExtractProgress& progress = {},
                           std::size_t maxMembers = kMaxUnpackedMembers);

// The unpack folders that hold any of `reports` whose unpacking was stopped
// after its archive's row went (every file registered, only its mark left):
// the mark goes.
void settleFinishedUnpackings(const std::filesystem::path& dataFolder, const std::vector<std::string>& reports);

// The same with one file at a time: `registerFile` writes its RPTS row
// (true when it added one).
ReportUnpack unpackReport(const std::filesystem::path& dataFolder, const std::string& archive,
                          const zip::ExtractLimits& limits,
                          const std::function<bool(const std::string& file)>& registerFile,
                          std::string_view password = {}, const zip::ExtractProgress& progress = {},
                          std::size_t maxMembers = kMaxUnpackedMembers);

// Whether a report row is a zip that was refused before (its type or its
// note say so): it is not unpacked again.
bool refusedBefore(const std::string& type, const std::string& note);

// The type and note RPTS holds for a report; empty texts when it has no row.
struct StoredKind {
    std::string type;
    std::string note;
};
StoredKind storedKind(const std::filesystem::path& dataFolder, const std::string& file);

// The message text for a failed unpacking: the reason with the code's text.
std::string unpackFailureText(const ReportUnpack& unpack);

}  // namespace qm::responses
