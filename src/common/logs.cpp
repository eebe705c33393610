#include "common/logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/error_guard.h"
#include "common/routines.h"
#include "common/vbformat.h"
#include "platform/dbf/written_files.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::common {

namespace {

// The runtime's numbers for a file that cannot be written.
constexpr int kPathNotFound = 76;
constexpr int kPathFileAccessError = 75;

std::filesystem::path dataFile(const SharedValues& shared, const char* name) {
    return qm::fs::resolveCaseBlind(EndingSlash(shared.DataFolder) + name);
}

// The log written anew in place, without a flush of its own: a run writes
// it at every box, and the run's next durable point puts it on the disk
// (the table layer's flush of what was written). False when it cannot be
// opened so (another user's file, a link): it is then replaced whole.
bool rewriteInPlace(const std::filesystem::path& path, const std::string& text) {
    struct stat before {};
    const bool made = ::lstat(path.c_str(), &before) != 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_uid == ::geteuid()) ok = qm::fs::givePrivateAccess(fd, path.parent_path()) == 0;
    for (std::size_t at = 0; ok && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else at += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    if (ok) dbf::flushWithWrittenTables(path, made);
    return ok;
}

}  // namespace

void WriteErrorFile(const SharedValues& shared, dlg::Prompter& prompter, std::string_view message) {
    ErrorGuard guard(prompter, "WriteErrorFile");
    guard.step(10, [&] {
        const std::filesystem::path path = dataFile(shared, kErrorLogName);
        const std::string text = GeneralDate(DateTime::now()) + "\r\n" + std::string(message) + "\r\n" +
                                 shared.LastRawRecord + "\r\n";
        if (rewriteInPlace(path, text))
            return;
        std::string error;
        if (qm::fs::writeFile(path, text, /*ownerOnly=*/true, &error))
            return;
        const std::filesystem::path folder = path.parent_path();
        if (!folder.empty() && !qm::fs::isFolder(folder))
            throw NumberedError(kPathNotFound, "Path not found");
        throw NumberedError(kPathFileAccessError, "Path/File access error");
    });
}

void TLog(const SharedValues& shared, std::string_view text) {
    if (!shared.TroubleshooterLogOn)
        return;
    try {
        qm::fs::appendFile(dataFile(shared, kTraceLogName), std::string(text) + "\r\n", /*ownerOnly=*/true);
    } catch (...) {
        // the trace log never stops its caller
    }
}

}  // namespace qm::common
