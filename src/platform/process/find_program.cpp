// Looking a program up on PATH.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/process/process.h"

namespace qm::proc {

namespace {
bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string searchPath() {
    if (const char* path = std::getenv("PATH")) return path;
    // No PATH at all: the system's default search path.
    std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return "/bin:/usr/bin";
    std::string path(size, '\0');
    ::confstr(_CS_PATH, path.data(), size);
    path.resize(size - 1);
    return path;
}
}  // namespace

std::string findProgram(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return {};
    std::string wanted(name);
    if (wanted.find('/') != std::string::npos) return isExecutableFile(wanted) ? wanted : std::string();

    const std::string path = searchPath();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string folder = path.substr(start, end - start);
        start = end + 1;
        // An empty entry means the current folder: never run programs from there.
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate = folder.back() == '/' ? folder + wanted : folder + '/' + wanted;
        if (isExecutableFile(candidate)) return candidate;
    }
    return {};
}

}  // namespace qm::proc
