/*
 * Keeps a non-blocking exclusive flock on a file through one descriptor, which acquire stores and
 * the destructor closes. The lock lasts as long as that descriptor, so the object must live as
 * long as the program.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace qm::shell {

SingleInstance::SingleInstance(std::filesystem::path lockFile) : lockFile_(std::move(lockFile)) {}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0)
        ::close(fd_);  // closing the file releases the lock
}

std::filesystem::path SingleInstance::defaultLockFile() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        std::error_code ec;
        if (std::filesystem::is_directory(runtime, ec))
            return std::filesystem::path(runtime) / "quillmark.lock";
    }
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    // The user id keeps the locks of different users apart in a shared temporary folder.
    return temp / ("quillmark-" + std::to_string(::getuid()) + ".lock");
}

bool SingleInstance::acquire() {
    // flock treats a second open of the file as a rival even within one process, so a lock already
    // held is answered here.
    if (fd_ >= 0)
        return true;
    // Close-on-exec: programs started from here must not inherit the lock.
    const int fd = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

}  // namespace qm::shell
