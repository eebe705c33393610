// The work tables of one report run (the EOB's ERADATA and ERAFOOTE, the 997
// detail report's RAW997D and 997RPT) live in a folder of that run alone, in
// the computer's temporary folder: two workstations (or two windows) making
// the same report at once never fill, delete or show each other's rows. The
// folder is removed when the run is done with it; one a killed run left is
// removed by the next report run of this user on this computer, once no
// program holds it.
#pragma once

#include <filesystem>
#include <memory>

namespace qm::responses {

inline constexpr const char* kReportWorkPrefix = "qm-report-";

class ReportWorkFolder {
public:
    // Makes the run's folder (owner-only) and holds it; throws NumberedError
    // 75 when it cannot be made. Folders earlier runs left and no program
    // holds are removed first.
    static std::shared_ptr<ReportWorkFolder> make();
    // Removes the folder with what is in it.
    ~ReportWorkFolder();
    ReportWorkFolder(const ReportWorkFolder&) = delete;
    ReportWorkFolder& operator=(const ReportWorkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    ReportWorkFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}
    std::filesystem::path path_;
    int lock_ = -1;  // the held lock file: the folder is in use while it is open
};

// Removes the report folders (kReportWorkPrefix) in `temp` that runs of this
// user left: those whose lock no program holds, and those without a lock
// file made more than an hour ago. Returns how many went.
int removeLeftReportFolders(const std::filesystem::path& temp);

// The temporary folder report runs make their folders in (TMPDIR, else
// /tmp); NumberedError 75 when it is no folder.
std::filesystem::path reportWorkParent();

}  // namespace qm::responses
