/*
 * Runs one history fill on a member thread: `run` publishes its counts through relaxed atomics
 * while it reads, then hands over result, rows and error by setting `finished_`.
 */
#include "history/history_fill.h"

namespace qm::history {

BackgroundFill::BackgroundFill(std::filesystem::path dataFolder, std::optional<HistoryCondition> condition,
                               batch::ListSort sort)
    : condition_(std::move(condition)), sort_(sort) {
    // Started in the body, when every member is initialised, because `run` uses them at once.
    thread_ = std::thread([this, folder = std::move(dataFolder)] { run(folder); });
}

BackgroundFill::~BackgroundFill() {
    cancel();
    wait();
}

void BackgroundFill::wait() {
    if (thread_.joinable()) thread_.join();
}

void BackgroundFill::run(const std::filesystem::path& dataFolder) {
    try {
        FillProgress progress;
        progress.start = [this](std::int64_t total) { total_.store(total, std::memory_order_relaxed); };
        progress.step = [this](std::int64_t value) { read_.store(value, std::memory_order_relaxed); };
        result_ = fillHistoryList(dataFolder, condition_ ? &*condition_ : nullptr, rows_.rows, progress, &cancel_);
        if (result_ == FillResult::Filled) sortHistoryRows(rows_, sort_);
    } catch (...) {
        // An exception leaving a thread's function would end the program, so it is kept for
        // `error()`.
        error_ = std::current_exception();
    }
    // Comes last, on failure too: the release pairs with the acquire in `finished()`, making the
    // plain members written above visible to the window.
    finished_.store(true, std::memory_order_release);
}

}  // namespace qm::history
