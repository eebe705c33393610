// Feeds bytes as what the modem line and the carrier table deliver to the
// terminal: line settings text, the texts a wait looks for, a sender's file
// name and the received stream, in chunks of varying size, through the wait
// matcher, the screen model in every emulation and the capture filter.
// Checks that a found text really ends the consumed part, that the screen
// keeps its size, that filtered text holds no escape character and that a
// sender's name never leads out of its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/serial/comm.h"
#include "platform/serial/control_filter.h"
#include "platform/serial/line_settings.h"
#include "platform/serial/screen.h"
#include "platform/serial/wait_matcher.h"
#include "transmission/terminal/filing.h"
#include "transmission/web/web_upload.h"

namespace {

std::string_view takeLine(std::string_view& rest) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string_view settings = takeLine(rest);
    std::string_view waits = takeLine(rest);
    std::string_view sender = takeLine(rest);

    if (auto s = qm::serial::parseCommSettings(settings)) {
        if (s->dataBits < 5 || s->dataBits > 8 || (s->stopBits != 1 && s->stopBits != 2)) std::abort();
    }
    (void)qm::serial::isDialable(settings);
    (void)qm::transmission::browserAddress(settings);

    std::string name = qm::transmission::senderBaseName(sender);
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        std::abort();

    auto alternatives = qm::serial::splitAlternatives(waits, "|");
    qm::serial::WaitMatcher matcher;
    matcher.begin(alternatives);
    qm::serial::ControlFilter filter;
    qm::serial::Screen screen(8, 20);
    screen.setEmulation(data[0] % 5);
    for (std::size_t at = 0; at < rest.size(); at += chunk) {
        std::string_view piece = rest.substr(at, chunk);
        matcher.append(piece);
        if (auto found = matcher.find()) {
            const std::string& alt = alternatives.at(static_cast<std::size_t>(*found));
            const std::string& consumed = matcher.consumed();
            if (alt.empty() || consumed.size() < alt.size() ||
                consumed.compare(consumed.size() - alt.size(), alt.size(), alt) != 0)
                std::abort();
            matcher.begin(alternatives);
        }
        if (filter.strip(piece).find('\x1b') != std::string::npos) std::abort();
        screen.feed(piece);
    }
    for (int row = 0; row < screen.rows(); ++row)
        if (screen.rowText(row).size() != static_cast<std::size_t>(screen.cols())) std::abort();
    return 0;
}
