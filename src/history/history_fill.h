// A fill of the history list run on a thread of its own, so the window keeps
// drawing, shows its progress and can be closed while a large HISTORY table
// is read. The thread reads and sorts the rows; the window takes them when
// the fill has finished, with the keys a header click sorts by. Destroying the fill cancels it and waits for its
// thread, which stops at the next row.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "batch/pick_sort.h"
#include "history/history_filter.h"
#include "history/history_list.h"

namespace qm::history {

class BackgroundFill {
public:
    // Starts reading the rows of `condition` (the whole table without one),
    // to be put in `sort`'s order.
    BackgroundFill(std::filesystem::path dataFolder, std::optional<HistoryCondition> condition,
                   batch::ListSort sort);
    ~BackgroundFill();
    BackgroundFill(const BackgroundFill&) = delete;
    BackgroundFill& operator=(const BackgroundFill&) = delete;

    void cancel() { cancel_.store(true, std::memory_order_relaxed); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // The number of rows the fill will list (-1 until known) and how many it
    // has read so far.
    std::int64_t total() const { return total_.load(std::memory_order_relaxed); }
    std::int64_t read() const { return read_.load(std::memory_order_relaxed); }

    // Once finished: the outcome, the rows (in the order of sort()) with
    // their sort keys, and the error that ended it (null when none).
    FillResult result() const { return result_; }
    std::vector<HistoryRow>& rows() { return rows_.rows; }
    KeyedHistoryRows& keyedRows() { return rows_; }
    std::exception_ptr error() const { return error_; }
    const std::optional<HistoryCondition>& condition() const { return condition_; }
    const batch::ListSort& sort() const { return sort_; }

    // Waits for the thread to end (for callers without an event loop).
    void wait();

private:
    void run(const std::filesystem::path& dataFolder);

    std::optional<HistoryCondition> condition_;
    batch::ListSort sort_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::int64_t> total_{-1};
    std::atomic<std::int64_t> read_{0};
    FillResult result_ = FillResult::Cancelled;
    KeyedHistoryRows rows_;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace qm::history
