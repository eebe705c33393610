// Work that runs once when the program ends, after the main window's event
// loop has returned. A window that leaves work for the end of the run (the
// carrier table's compaction after the add or remove carriers window)
// registers it under a name; registering the same name again keeps one.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs/prompter.h"

namespace qm::common {

class ProgramEndTasks {
public:
    // Adds `task` under `procedure` unless a task of that name is waiting.
    void add(const std::string& procedure, std::function<void()> task);
    bool waiting(const std::string& procedure) const;
    // Runs every task once, in the order added, each under the error box
    // "in <procedure>" (Retry runs it again); then forgets them.
    void run(dlg::Prompter& prompter);

private:
    std::vector<std::pair<std::string, std::function<void()>>> tasks_;
};

}  // namespace qm::common
