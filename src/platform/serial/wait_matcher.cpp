#include "platform/serial/wait_matcher.h"

namespace qm::serial {

std::vector<std::string> splitAlternatives(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> out;
    if (delimiter.empty()) {
        out.emplace_back(text);
        return out;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(delimiter, start);
        if (at == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
}

void WaitMatcher::clear() {
    buffer_.clear();
    scanned_ = 0;
}

void WaitMatcher::append(std::string_view bytes) {
    buffer_.append(bytes);
    trim();
}

// The buffer may grow to twice the kept size before its front is dropped, so
// dropping costs little per received byte.
void WaitMatcher::trim() {
    if (buffer_.size() <= 2 * kKeep) return;
    std::size_t drop = buffer_.size() - kKeep;
    buffer_.erase(0, drop);
    scanned_ = scanned_ > drop ? scanned_ - drop : 0;
}

void WaitMatcher::begin(std::vector<std::string> alternatives) {
    alternatives_ = std::move(alternatives);
    scanned_ = 0;
    ++generation_;
}

std::optional<int> WaitMatcher::find() {
    std::size_t bestEnd = std::string::npos;
    int best = -1;
    for (std::size_t i = 0; i < alternatives_.size(); ++i) {
        const std::string& alt = alternatives_[i];
        if (alt.empty() || alt.size() > buffer_.size()) continue;
        // A match not found before ended at or before scanned_; one that ends
        // later may start up to size()-1 bytes earlier.
        std::size_t from = scanned_ >= alt.size() - 1 ? scanned_ - (alt.size() - 1) : 0;
        std::size_t at = buffer_.find(alt, from);
        if (at == std::string::npos) continue;
        std::size_t end = at + alt.size();
        if (end < bestEnd) {
            bestEnd = end;
            best = static_cast<int>(i);
        }
    }
    if (best < 0) {
        scanned_ = buffer_.size();
        return std::nullopt;
    }
    consumed_.assign(buffer_, 0, bestEnd);
    buffer_.erase(0, bestEnd);
    scanned_ = 0;
    return best;
}

}  // namespace qm::serial
