// The file-chooser port: open-file and save-file dialogs with a filter in the classic
// form ("Text (*.txt)|*.txt|All Files (*.*)|*.*") and an optional start
// folder. The Qt windows implement it with QFileDialog; tests script it.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace qm::dlg {

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen file's full path; nullopt when the user cancels.
    virtual std::optional<std::string> chooseOpenFile(const std::string& filter,
                                                      const std::string& startFolder = "",
                                                      const std::string& title = "") = 0;
    // A file name to write, which need not exist; no question about
    // replacing an existing file. nullopt when the user cancels.
    virtual std::optional<std::string> chooseSaveFile(const std::string& filter,
                                                      const std::string& startFolder = "",
                                                      const std::string& title = "") = 0;
};

// For tests: answers from a queue (nullopt = Cancel) and records the filters.
class ScriptedFileChooser : public FileChooser {
public:
    ScriptedFileChooser& choose(std::string path) {
        answers_.emplace_back(std::move(path));
        return *this;
    }
    ScriptedFileChooser& cancel() {
        answers_.emplace_back(std::nullopt);
        return *this;
    }
    std::optional<std::string> chooseOpenFile(const std::string& filter, const std::string& = "",
                                              const std::string& = "") override {
        return next(filter);
    }
    std::optional<std::string> chooseSaveFile(const std::string& filter, const std::string& = "",
                                              const std::string& = "") override {
        return next(filter);
    }
    std::vector<std::string> filters;

private:
    std::optional<std::string> next(const std::string& filter) {
        filters.push_back(filter);
        if (answers_.empty()) return std::nullopt;
        auto answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    std::deque<std::optional<std::string>> answers_;
};

}  // namespace qm::dlg
