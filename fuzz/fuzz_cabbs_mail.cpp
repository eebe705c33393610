// Feeds bytes as a captured CABBS mailbox listing: every item names a small
// letter and its number 1 to 26, every item and skipped line holds "*" and
// no line end, and the items come in the order of their lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transmission/dialogues/cabbs_mail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto listing = qm::transmission::dialogues::readCabbsMailListing(text);
    std::size_t stars = 0;
    for (char c : text) stars += c == '*';
    if (listing.items.size() + listing.skipped.size() > stars) std::abort();
    // The items, in order, are the star lines that begin with a small letter.
    std::size_t next = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        if (line.find('*') == std::string::npos || line[0] < 'a' || line[0] > 'z') continue;
        if (next >= listing.items.size() || listing.items[next].letter != line[0]) std::abort();
        ++next;
    }
    if (next != listing.items.size()) std::abort();
    for (const auto& item : listing.items)
        if (item.number < 1 || item.number > 26 || item.number != item.letter - 96) std::abort();
    for (const auto& line : listing.skipped) {
        if (line.find('*') == std::string::npos || line.find_first_of("\r\n") != std::string::npos) std::abort();
        if (line[0] >= 'a' && line[0] <= 'z') std::abort();
    }
    return 0;
}
