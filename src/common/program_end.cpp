/*
 * Holds named tasks in the order added and runs each under its own error guard.
 */
#include "common/program_end.h"

#include "common/error_guard.h"

namespace qm::common {

void ProgramEndTasks::add(const std::string& procedure, std::function<void()> task) {
    if (waiting(procedure)) return;
    tasks_.emplace_back(procedure, std::move(task));
}

bool ProgramEndTasks::waiting(const std::string& procedure) const {
    for (const auto& [name, task] : tasks_)
        if (name == procedure) return true;
    return false;
}

void ProgramEndTasks::run(dlg::Prompter& prompter) {
    // Taking the list out first lets a task call add() safely; what it adds waits for another
    // run().
    auto tasks = std::move(tasks_);
    tasks_.clear();
    for (const auto& [name, task] : tasks) {
        ErrorGuard guard(prompter, name);
        guard.step(1, task);
    }
}

}  // namespace qm::common
