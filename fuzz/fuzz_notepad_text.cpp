// Feeds bytes as a text opened in the notepad and as typed filter values:
// the one-segment-per-line view, find and Replace All, what Save writes, Go
// To Line's answer, the character set and line end a file is saved in, and
// the history lookup's condition. Checks that the split view adds a line
// break after each terminator, that Replace All resumes after its insertions
// and counts what it replaced (on bytes and on UTF-16 text), and that Save's
// text ends in the file's own line break, and that a one-line text shown
// one segment per line is saved back as it was read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "history/history_filter.h"
#include "notepad/notepad_text.h"

namespace {

void fail(int line) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}
#define check(ok) ((ok) ? void() : fail(__LINE__))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first bytes choose the search and replacement texts; the rest is the file.
    const std::size_t cut1 = size > 0 ? data[0] % 8 : 0;
    const std::size_t cut2 = size > 1 ? data[1] % 8 : 0;
    const std::string_view rest = bytes.substr(std::min<std::size_t>(2, size));
    const std::string_view what = rest.substr(0, std::min(cut1, rest.size()));
    const std::string_view with = rest.substr(what.size(), std::min(cut2, rest.size() - what.size()));
    const std::string_view text = rest.substr(what.size() + with.size());
    using namespace qm::notepad;

    if (const auto split = oneSegmentPerLine(text)) {
        // The text loses its CR LF pairs and gains one after each terminator.
        const std::string joined = withoutCrLf(text);
        if (joined.size() < 106) {
            check(*split == joined);
        } else {
            const auto terminators = std::count(joined.begin(), joined.end(), joined[105]);
            check(split->size() == joined.size() + 2 * static_cast<std::size_t>(terminators));
            // A one-line text shown split is written back as it was read.
            if (text.find_first_of("\r\n") == std::string_view::npos) {
                std::string shown;
                for (std::size_t i = 0; i < split->size(); ++i) {
                    if ((*split)[i] == '\r' && i + 1 < split->size() && (*split)[i + 1] == '\n') continue;
                    shown += (*split)[i];
                }
                const auto form = readFormOf(text, shown, "\r\n");
                check(form.has_value());
                check(savedInReadForm(*form, shown) == text);
            }
        }
    } else {
        check(text.size() < 200);
    }

    const FindOptions options{size > 2 && (data[2] & 1), size > 2 && (data[2] & 2)};
    const auto replaced = replaceAll(text, what, with, options);
    if (what.empty()) check(replaced.count == 0 && replaced.text == text);
    check(replaced.text.size() + replaced.count * what.size() == text.size() + replaced.count * with.size());
    const std::int64_t at = findText(text, what, 0, options);
    check(at < 0 ? (replaced.count == 0) : (replaced.count > 0));

    FindSession session(0);
    for (int i = 0; i < 3; ++i) {
        const auto r = session.findNext(text, what, static_cast<std::int64_t>(text.size()), i == 1, options);
        check(r.found < 0 || static_cast<std::size_t>(r.found) + what.size() <= text.size());
    }

    const std::string saved = savedText(text);
    check(saved.size() >= 2 && saved.substr(saved.size() - 2) == "\r\n");

    const TextForm form = textFormOf(text);
    check(form.lineEnd == "\r\n" || form.lineEnd == "\n" || form.lineEnd == "\r");
    if (form.encoding != TextEncoding::Windows1252) check(isUtf8(text.substr(form.encoding == TextEncoding::Utf8WithBom ? 3 : 0)));
    const std::string resaved = savedText(text, form.lineEnd);
    check(resaved.size() >= form.lineEnd.size() &&
          resaved.compare(resaved.size() - form.lineEnd.size(), form.lineEnd.size(), form.lineEnd) == 0);

    // The same texts as UTF-16 units, two bytes each.
    const auto units = [](std::string_view b) {
        std::u16string u;
        for (std::size_t i = 0; i + 1 < b.size(); i += 2)
            u.push_back(static_cast<char16_t>(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8)));
        return u;
    };
    const std::u16string text16 = units(text), what16 = units(what), with16 = units(with);
    const auto replaced16 = replaceAll(text16, what16, with16, options);
    check(replaced16.text.size() + replaced16.count * what16.size() ==
          text16.size() + replaced16.count * with16.size());
    check((findText(text16, what16, 0, options) >= 0) == (replaced16.count > 0));

    (void)goToLine(std::string(what), 10);
    (void)recentCaption(1, std::string(text.substr(0, 300)));

    qm::history::HistoryFilter filter;
    filter.kind = what.size() % 2 ? qm::history::FilterKind::Contains : qm::history::FilterKind::Date;
    filter.dateField = "Date Sent";
    filter.dateSign = "Before";
    filter.dateValue = std::string(text.substr(0, 40));
    filter.containsField = "Last Name";
    filter.containsValue = std::string(text.substr(0, 40));
    const auto built = qm::history::buildCondition(filter);
    if (const auto* c = std::get_if<qm::history::HistoryCondition>(&built)) check(c->params.size() == 1);
    return 0;
}
