/*
 * Splits a profile text into lines, each with its kind, its byte offsets and views of its name and
 * value. The lines cover the text without gaps, each beginning where the one before ends, so a
 * caller can rebuild the text from their ranges. Nothing is copied: the text must outlive the
 * lines.
 */
#include "platform/ini/profile_lines.h"

namespace qm::ini {

namespace {

// CR counts as a blank, so a stray one at the edge of a name or value is trimmed too.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view unquoted(std::string_view value) {
    // The size test keeps a lone quote from serving as both ends of a pair. Only the outer pair
    // goes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::vector<ProfileLine> scanProfile(std::string_view text) {
    std::vector<ProfileLine> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        ProfileLine line;
        line.begin = pos;
        std::size_t lf = text.find('\n', pos);
        line.next = lf == std::string_view::npos ? text.size() : lf + 1;
        line.ended = lf != std::string_view::npos;
        line.contentEnd = line.ended ? lf : text.size();
        // One CR before the LF belongs to the line ending; in a last line without LF, a CR stays
        // part of the content.
        if (line.ended && line.contentEnd > line.begin && text[line.contentEnd - 1] == '\r') --line.contentEnd;
        pos = line.next;

        std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
        std::string_view trimmed = trimBlanks(content);
        if (trimmed.empty()) {
            line.kind = ProfileLine::Kind::Blank;
        } else if (trimmed.front() == ';') {
            line.kind = ProfileLine::Kind::Comment;
        } else if (trimmed.front() == '[') {
            // The name ends at the first ']' and the rest of the line is ignored: "[a] x" names
            // "a". Without a ']' the line keeps the kind a new ProfileLine starts with.
            std::size_t close = trimmed.find(']');
            if (close != std::string_view::npos) {
                line.kind = ProfileLine::Kind::Section;
                line.name = trimBlanks(trimmed.substr(1, close - 1));
            }
        } else if (std::size_t eq = content.find('='); eq != std::string_view::npos) {
            line.kind = ProfileLine::Kind::Entry;
            line.name = trimBlanks(content.substr(0, eq));
            std::size_t v = eq + 1;
            while (v < content.size() && (content[v] == ' ' || content[v] == '\t')) ++v;
            // Counted in `content`, not in the trimmed text, so that it is a true offset into the
            // file: for "k = 5" beginning at 10, `v` is 4 and the value begins at 14.
            line.valueBegin = line.begin + v;
            line.value = trimBlanks(content.substr(v));
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace qm::ini
