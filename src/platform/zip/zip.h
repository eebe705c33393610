// Zip archives: pack files (optionally with the classic zip password, the
// encryption payers' tools read), list an archive, and unpack the members
// that match a wildcard mask into a folder.
//
// Nothing here throws. Failures come back as an error count with one text
// per error; extraction also answers a result code that callers branch on
// (no member matched the mask, the archive needs a password).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::zip {

// ---- Packing -------------------------------------------------------------

enum class AddMode {
    Replace,  // the archive is written anew; an existing one is replaced
    Add,      // members join an existing archive (one of the same name is replaced)
};

struct AddOptions {
    std::string password;     // empty: no encryption; else the classic zip password
    AddMode mode = AddMode::Replace;
    bool storePaths = false;  // false: members are named by file name only
};

struct AddResult {
    int errorCount = 0;
    std::vector<std::string> errors;
    bool ok() const { return errorCount == 0; }
};

// Packs `files` into `zipPath`. The archive is either written completely or
// left as it was: a missing input file, a clash of member names or a write
// failure leaves no half archive. With a password the archive is created
// readable by the owner only (0600).
// With storePaths the member name is the file's path without its root
// ("/home/a/x.txt" -> "home/a/x.txt"); a path that climbs out with ".." is
// refused.
AddResult addFiles(const std::filesystem::path& zipPath,
                   const std::vector<std::filesystem::path>& files,
                   const AddOptions& options = {});

// ---- Listing -------------------------------------------------------------

struct Entry {
    std::string name;  // as stored, '/' between folders; folders end in '/'
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    bool encrypted = false;
    std::chrono::system_clock::time_point modified{};
};

// The members of an archive in stored order; nullopt (and `error`) when the
// archive is missing or unreadable.
std::optional<std::vector<Entry>> list(const std::filesystem::path& zipPath,
                                       std::string* error = nullptr);

// ---- Unpacking -----------------------------------------------------------

enum class Code : int {
    Ok = 0,
    ArchiveUnreadable = 1,  // missing, not a zip archive, or its directory is damaged
    UnsafeMember = 2,       // absolute name, "..", a link, or a path leaving the folder
    WriteFailed = 3,        // the destination could not be written
    Exists = 4,             // a file of that name exists and overwrite is off
    DamagedMember = 5,      // a member's data is damaged or uses an unknown method
    TooLarge = 6,           // a member or the archive unpacks past its size limit, or to an absurd multiple of its packed size
    Cancelled = 7,          // the progress report asked to stop
    NoMatch = 11,           // no member matches the mask
    NeedsPassword = 82,     // a member is encrypted and no password was given
    WrongPassword = 83,     // the password given does not open a member
};

// The describing text of a result code.
std::string codeText(Code code);

// Limits on what one member and the whole archive may unpack to; 0
// switches a limit off. The bytes written count, as they are written (the
// sizes an archive records may lie). A member past a limit is refused with a
// message naming it and its size, and the extraction stops there (the
// members before it stay written). The ratio limit applies to a member of
// more than `ratioFloor` bytes, and to the archive once all it has unpacked
// comes to more than `ratioFloor` bytes: the bytes written so far against
// the packed bytes of the members read so far, so that many small members
// are held to it as one large one is.
struct ExtractLimits {
    std::uint64_t maxMemberSize = 0;
    std::uint64_t maxRatio = 0;  // unpacked bytes per packed byte
    std::uint64_t ratioFloor = 1024 * 1024;
    std::uint64_t maxTotalSize = 0;  // every member together
};

// Told the bytes written so far and the bytes the matching members say they
// hold (at most the total limit); false stops the extraction (Cancelled).
using ExtractProgress = std::function<bool(std::uint64_t written, std::uint64_t expected)>;

struct ExtractResult {
    // NeedsPassword when any member asked for a password (so the caller can
    // ask for one and try again); otherwise the code of the first error;
    // NoMatch when nothing matched the mask; Ok when all went well.
    Code code = Code::Ok;
    int errorCount = 0;
    std::vector<std::string> errors;     // one text per error, naming the member
    std::vector<std::string> extracted;  // paths of the files written
    bool ok() const { return errorCount == 0; }
};

// Writes every file member whose name matches `memberMask` (Windows
// wildcards, case-blind) into `destFolder` (created when missing), keeping
// the members' sub-folders. A mask without '/' is matched against the
// member's file name, one with '/' against the whole stored name. A file that exists under the same name in another
// letter case is the one replaced. Each member goes to a temporary file
// that is renamed into place, so a failed member leaves nothing behind.
// Member names that are absolute, hold a ".." part, pass through a link
// below `destFolder`, or are links themselves are refused.
ExtractResult extract(const std::filesystem::path& zipPath,
                      const std::filesystem::path& destFolder,
                      std::string_view memberMask = "*.*",
                      std::string_view password = {},
                      bool overwrite = false,
                      const ExtractLimits& limits = {},
                      const ExtractProgress& progress = {});

}  // namespace qm::zip
