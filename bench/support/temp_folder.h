// A folder of the benchmark's own under the system's temporary folder.
#pragma once

#include <filesystem>
#include <string>

namespace qm::bench {

// A new folder <temp>/<prefix>XXXXXX, removed with all it holds when the
// object goes. Throws std::runtime_error when it cannot be made.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path path;
};

}  // namespace qm::bench
