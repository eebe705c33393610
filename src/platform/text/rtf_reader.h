// Reads a rich-text (RTF) document into runs of text that share one character
// format. Understands what the report writer saves and the common words of
// other writers: paragraphs and line breaks, bold, italic, underline, colours
// through the colour table, font sizes, tabs, table cells and rows, \'hh
// bytes (Windows-1252) and \u characters. Header, footer, font table, style
// sheet, pictures and other destinations are left out. Any byte sequence is
// accepted; what is not understood is skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::text {

struct RtfColor {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const RtfColor&) const = default;
};

struct RtfRun {
    std::string text;  // UTF-8; '\n' ends a paragraph, '\t' a tab or a table cell
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<RtfColor> color;  // none: the default colour
    int halfPoints = 0;             // font size in half points; 0: the default size
    bool operator==(const RtfRun&) const = default;
};

struct RtfText {
    std::vector<RtfRun> runs;  // neighbours never share a format; no run is empty
    std::string plainText() const;
};

// True when the bytes start as an RTF document does ("{\rtf", after any
// blanks).
bool looksLikeRtf(std::string_view bytes);

RtfText readRtf(std::string_view bytes);

}  // namespace qm::text
