// A fresh folder under the system temporary folder, removed afterwards, with
// small helpers for the archive tests.
#pragma once

#include "../../support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/process.h"

namespace qm::zip::test {

class TempFolder : public qm::testsupport::TempFolderTest {
protected:
    // Every entry below `folder`, relative and sorted, folders ending in '/'.
    static std::vector<std::string> tree(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::string name = it->path().lexically_relative(folder).generic_string();
            if (it->is_directory() && !it->is_symlink()) name += '/';
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs the system's unzip quietly; its exit status (0 = all good).
    static int unzip(std::vector<std::string> args) {
        args.insert(args.begin(), "-qq");
        auto run = qm::proc::start("/usr/bin/unzip", args, qm::proc::Wait::Yes);
        EXPECT_TRUE(run.started) << run.error;
        return run.exitCode;
    }

};

}  // namespace qm::zip::test
