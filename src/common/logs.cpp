#include "common/logs.h"

#include <string>

#include "common/error_guard.h"
#include "common/routines.h"
#include "common/vbformat.h"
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

}  // namespace

void WriteErrorFile(const SharedValues& shared, dlg::Prompter& prompter, std::string_view message) {
    ErrorGuard guard(prompter, "WriteErrorFile");
    guard.step(10, [&] {
        const std::filesystem::path path = dataFile(shared, kErrorLogName);
        const std::string text = GeneralDate(DateTime::now()) + "\r\n" + std::string(message) + "\r\n" +
                                 shared.LastRawRecord + "\r\n";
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
