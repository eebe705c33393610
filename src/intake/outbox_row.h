// The out-box list (lsvReadyFiles) as data: the rows every writer of the
// list shares (the split, the validation engine, the finishing step, the
// AltaPoint generators, the eligibility wizard, the out-box window itself),
// and the small port through which a writer shows the out-box window.
//
// A row created during a run has the key "BATCH" followed by the batch
// number as Str writes it (a blank, then the digits: "BATCH 7"); rows loaded
// from STATUS have no key. Keys are unique in the list.
//
// Fields, by number (0 is the row text):
//   0 batch number           1 payer name           2 carrier abbreviation
//   3 status text            4 claim file path      5 claim count
//   6 "$" and the amount     7 AUTOSEND             8 BBSPHONE
//   9 PROTOCOL              10 EMULATION           11 sent / discarded
//  12 "ANSI" or "NSF"
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::intake {

inline constexpr std::string_view kOutboxKeyPrefix = "BATCH";

// Status texts the intake writes.
inline constexpr std::string_view kStatusPreFormatting = "Pre-Formatting";
inline constexpr std::string_view kStatusReadyToBeChecked = "Ready to be checked";

// "BATCH" followed by the batch-number text (" 7" gives "BATCH 7").
inline std::string outboxKey(std::string_view batchText) {
    return std::string(kOutboxKeyPrefix) + std::string(batchText);
}

struct OutboxRow {
    static constexpr int kLastField = 12;

    std::string key;  // "" for rows loaded from STATUS
    std::array<std::string, kLastField + 1> fields{};  // [0] is the row text

    std::string& text() { return fields[0]; }
    const std::string& text() const { return fields[0]; }
    // std::out_of_range outside 0..12.
    std::string& field(int number) { return fields.at(static_cast<std::size_t>(number)); }
    const std::string& field(int number) const { return fields.at(static_cast<std::size_t>(number)); }

    friend bool operator==(const OutboxRow&, const OutboxRow&) = default;
};

// Adding a row whose key is already in the list.
class DuplicateOutboxKey : public std::runtime_error {
public:
    explicit DuplicateOutboxKey(const std::string& key)
        : std::runtime_error("The key '" + key + "' is already in the out-box list.") {}
};

// The rows in list order.
class OutboxList {
public:
    // Appends the row and returns it; DuplicateOutboxKey when a row with the
    // same non-empty key is there.
    OutboxRow& add(OutboxRow row) {
        if (!row.key.empty() && find(row.key)) throw DuplicateOutboxKey(row.key);
        rows_.push_back(std::move(row));
        return rows_.back();
    }
    // nullptr when no row has the key (an empty key finds nothing).
    OutboxRow* find(std::string_view key) {
        if (key.empty()) return nullptr;
        for (auto& r : rows_)
            if (r.key == key) return &r;
        return nullptr;
    }
    // True when a row was removed.
    bool remove(std::string_view key) {
        for (auto it = rows_.begin(); it != rows_.end(); ++it)
            if (!key.empty() && it->key == key) {
                rows_.erase(it);
                return true;
            }
        return false;
    }
    void clear() { rows_.clear(); }
    bool empty() const { return rows_.empty(); }
    std::size_t size() const { return rows_.size(); }
    std::vector<OutboxRow>& rows() { return rows_; }
    const std::vector<OutboxRow>& rows() const { return rows_; }

private:
    std::vector<OutboxRow> rows_;
};

// The out-box window as the run's writers use it. The window implements it;
// tests use a plain list.
class OutboxView {
public:
    virtual ~OutboxView() = default;
    // Shows the window (modeless) when it is not visible; loading it lists
    // the pending STATUS rows first.
    virtual void showIfHidden() = 0;
    virtual OutboxList& list() = 0;
    // Repaints the list after a change.
    virtual void refresh() {}
};

}  // namespace qm::intake
