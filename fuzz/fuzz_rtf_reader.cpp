// Feeds bytes to the RTF reader, as a saved report opened in the notepad.
// Checks that the text comes out as well-formed UTF-8 no longer than three
// bytes per input byte, that no run is empty, that neighbouring runs differ
// in format, and that font sizes stay in range.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/rtf_reader.h"

namespace {

void fail(int line) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}
#define check(ok) ((ok) ? void() : fail(__LINE__))

bool wellFormedUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using namespace qm::text;
    const RtfText doc = readRtf(bytes);
    const std::string plain = doc.plainText();
    check(plain.size() <= 3 * size);
    check(wellFormedUtf8(plain));
    for (std::size_t i = 0; i < doc.runs.size(); ++i) {
        const RtfRun& run = doc.runs[i];
        check(!run.text.empty());
        check(run.halfPoints >= 0 && run.halfPoints <= 3276);
        if (run.color) {
            check(run.color->red >= 0 && run.color->red <= 255);
            check(run.color->green >= 0 && run.color->green <= 255);
            check(run.color->blue >= 0 && run.color->blue <= 255);
        }
        if (i > 0) {
            RtfRun a = doc.runs[i - 1];
            RtfRun b = run;
            a.text.clear();
            b.text.clear();
            check(!(a == b));
        }
    }
    (void)looksLikeRtf(bytes);
    return 0;
}
