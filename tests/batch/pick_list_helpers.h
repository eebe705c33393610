// What the pick list tests and the pick window tests share: claim files with
// a chosen size and date, and a run starter that records its starts.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "batch/pick_ports.h"

namespace qm::batch::testing {

// A file of `bytes` bytes last written at the given local time (folders made
// as needed); answers its path.
inline std::string makeFile(const std::filesystem::path& path, std::size_t bytes, int y, int mo, int d, int h = 12,
                            int mi = 0, int s = 0) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    std::tm when{};
    when.tm_year = y - 1900;
    when.tm_mon = mo - 1;
    when.tm_mday = d;
    when.tm_hour = h;
    when.tm_min = mi;
    when.tm_sec = s;
    when.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path.string();
}

// Counts the progress windows asked for; `busy` says a run is going on.
class RecordingRuns : public RunStarter {
public:
    bool runInProgress() const override { return busy; }
    void showProgressWindow() override { ++started; }
    bool busy = false;
    int started = 0;
};

}  // namespace qm::batch::testing
