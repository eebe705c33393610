// One running copy of the program per user: the first copy holds an
// exclusive lock on a lock file for as long as it runs; a second start finds
// the lock taken and is refused. The lock belongs to the open file, so it
// goes away with the process however the process ends: a copy that crashed
// leaves nothing that blocks the next start.
#pragma once

#include <filesystem>

namespace qm::shell {

inline constexpr const char* kAlreadyRunningText = "Quillmark is already running on this machine.";

class SingleInstance {
public:
    explicit SingleInstance(std::filesystem::path lockFile);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // $XDG_RUNTIME_DIR/quillmark.lock, or quillmark-<uid>.lock in the
    // temporary folder when there is no runtime folder.
    static std::filesystem::path defaultLockFile();

    // True when this process now holds the lock (also when it held it
    // already); false when another process holds it or the file cannot be
    // opened.
    bool acquire();
    bool held() const { return fd_ >= 0; }
    const std::filesystem::path& lockFile() const { return lockFile_; }

private:
    std::filesystem::path lockFile_;
    int fd_ = -1;
};

}  // namespace qm::shell
