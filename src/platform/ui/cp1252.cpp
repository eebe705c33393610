/*
 * Converts text one character at a time in both directions through one 32-entry table: decoding
 * indexes it by byte minus 0x80, encoding searches it for the character.
 */
#include "platform/ui/cp1252.h"

namespace qm::ui {

namespace {

// Unicode for bytes 0x80-0x9F; an unassigned byte keeps its own number.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char encode(char16_t c) {
    // U+0080-U+009F must go through the search: U+0081 finds itself at index 1, but U+0080, whose
    // slot holds 0x20AC, ends as '?'.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

QString fromCp1252(std::string_view bytes) {
    QString text;
    text.resize(static_cast<qsizetype>(bytes.size()));
    QChar* out = text.data();
    // Unsigned, because where plain char is signed a byte such as 0x80 would be negative and miss
    // the range test.
    for (unsigned char b : bytes) {
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(kHighControls[b - 0x80]) : QChar(static_cast<char16_t>(b));
    }
    return text;
}

std::string toCp1252(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate without its partner falls through to encode, which also gives '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;  // one character outside the basic plane: one '?'
            bytes.push_back('?');
            continue;
        }
        bytes.push_back(encode(c.unicode()));
    }
    return bytes;
}

}  // namespace qm::ui
