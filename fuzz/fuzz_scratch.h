// What the harnesses share: a prompter that answers every box with Ignore,
// and a scratch folder made in /dev/shm (or the temporary folder) and
// removed at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/dialogs/prompter.h"

namespace qm::fuzzing {

// Answers every error box with Ignore.
class IgnoringPrompter : public qm::dlg::Prompter {
public:
    qm::dlg::UserReply messageBox(const std::string&, const std::string&, qm::dlg::Buttons, qm::dlg::Icon,
                                  int) override {
        return qm::dlg::UserReply::Ignore;
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&, bool) override {
        return std::nullopt;
    }
};

// A new empty folder named qm-fuzz-<tag>-XXXXXX, removed with the object.
struct ScratchFolder {
    std::filesystem::path path;
    explicit ScratchFolder(const char* tag) {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / (std::string("qm-fuzz-") + tag + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace qm::fuzzing
