#include "platform/serial/transfer_report.h"

#include <cctype>
#include <cstdlib>

namespace qm::serial {

namespace {

constexpr std::string_view kReceiving = "Receiving: ";
constexpr std::string_view kBlocks = "Blocks received: ";
constexpr std::string_view kBytes = "Bytes received: ";
constexpr std::size_t kLongest = 4096;  // a piece longer than any report is cut

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "N/ M ..." -> N and M; false without both numbers.
bool byteCounts(std::string_view text, std::uint64_t& received, std::uint64_t& size) {
    std::string rest(text);
    char* end = nullptr;
    received = std::strtoull(rest.c_str(), &end, 10);
    if (end == rest.c_str()) return false;
    while (*end == ' ') ++end;
    if (*end != '/') return false;
    const char* sizeAt = end + 1;
    size = std::strtoull(sizeAt, &end, 10);
    return end != sizeAt;
}

}  // namespace

void TransferReport::take(std::string_view bytes) {
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            segment(piece_, c == '\n');
            piece_.clear();
        } else if (piece_.size() < kLongest) {
            piece_ += c;
        }
    }
}

void TransferReport::segment(std::string_view raw, bool lineEnd) {
    const std::string_view text = trimmed(raw);
    if (!text.empty()) {
        lastSegment_ = std::string(text);
        if (startsWith(text, kReceiving)) {
            file_ = std::string(trimmed(text.substr(kReceiving.size())));
            lastCount_.clear();
            ++steps_;
        } else if (startsWith(text, kBlocks) || startsWith(text, kBytes)) {
            // The count is the first number after the label.
            const std::size_t label = startsWith(text, kBlocks) ? kBlocks.size() : kBytes.size();
            std::string_view rest = trimmed(text.substr(label));
            std::size_t digits = 0;
            while (digits < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[digits])) ||
                                           (digits == 0 && rest[0] == '-')))
                ++digits;
            const std::string count = std::string(text.substr(0, 1)) + std::string(rest.substr(0, digits));
            if (digits > 0 && count != lastCount_) {
                lastCount_ = count;
                ++steps_;
            }
        }
    }
    if (!lineEnd) return;
    // A line ends: its last report closes the file when it is the byte count.
    const std::string last = std::move(lastSegment_);
    lastSegment_.clear();
    std::uint64_t received = 0, size = 0;
    if (!file_.empty() && startsWith(last, kBytes) &&
        byteCounts(std::string_view(last).substr(kBytes.size()), received, size) && received == size) {
        whole_[file_] = size;
        file_.clear();
        ++steps_;
    }
}

bool TransferReport::isWhole(const std::string& name, std::uint64_t size) const {
    auto found = whole_.find(name);
    return found != whole_.end() && found->second == size;
}

}  // namespace qm::serial
