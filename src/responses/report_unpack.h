// Unpacking a zipped report into a folder of its own beside it, each plain
// file there a report of its own. All or nothing: a zip that cannot be
// unpacked whole (a damaged or refused member, a member past the size
// limits, a file name longer than the report register holds, a row that
// cannot be written) leaves neither the folder nor any row behind, and its
// own row stays with the reason in its type and note.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
    std::vector<std::string> files;    // the unpacked reports, in folder order
};

// Unpacks `archive` into UnzipFolderName(archive) and hands each plain file
// of that folder to `registerFile`, which writes its RPTS row (true when it
// added one). On failure the folder and the rows added are removed again and the archive's own
// RPTS row gets kTypeZipNotUnpacked and the note (each only where it is
// empty). NeedsPassword comes back without any mark so the caller can ask
// for a password and call again, and so does Cancelled (the user stopped it
// through `progress`). The archive itself is never touched.
ReportUnpack unpackReport(const std::filesystem::path& dataFolder, const std::string& archive,
                          const zip::ExtractLimits& limits,
                          const std::function<bool(const std::string& file)>& registerFile,
                          std::string_view password = {}, const zip::ExtractProgress& progress = {});

// Whether a report row is a zip that was refused before (its type and note
// say so): it is not unpacked again when it is clicked.
bool refusedBefore(const std::string& type, const std::string& note);

// The message text for a failed unpacking: the reason with the code's text.
std::string unpackFailureText(const ReportUnpack& unpack);

}  // namespace qm::responses
