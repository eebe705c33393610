#include "notepad/notepad_text.h"

#include <algorithm>
#include <cmath>

#include "common/vbformat.h"
#include "common/line_ends.h"
#include "platform/ascii.h"

namespace qm::notepad {

std::vector<std::string> recentFilesNewList(const std::vector<std::string>& stored, const std::string& notepadFile) {
    std::vector<std::string> out;
    if (notepadFile.empty()) {
        out = stored;
    } else {
        out.push_back(notepadFile);
        for (const std::string& entry : stored)
            if (entry != notepadFile) out.push_back(entry);
    }
    out.resize(kRecentFiles);
    return out;
}

std::string recentCaption(int position, const std::string& path) {
    std::string shown;
    if (path.size() <= 30) {
        shown = path;
    } else {
        const std::size_t cut = path.find_last_of("/\\");
        shown = cut != std::string::npos ? path.substr(cut + 1) : path.substr(0, 27) + "...";
    }
    return "&" + std::to_string(position) + ". " + shown;
}

bool autoValueChecked(const std::string& value) {
    if (value == "True") return true;
    const auto n = value.find_first_not_of(" \t");
    if (n == std::string::npos) return false;
    char* end = nullptr;
    const double number = std::strtod(value.c_str() + n, &end);
    return end != value.c_str() + n && std::string_view(end).find_first_not_of(" \t") == std::string_view::npos &&
           number == 1.0;
}

std::variant<std::monostate, std::int32_t, std::string> goToLine(const std::optional<std::string>& answer,
                                                                 std::int64_t lineCount) {
    if (!answer || answer->empty()) return std::monostate{};
    // The numeric test: the whole answer (blanks around it allowed) is a number.
    const std::string& a = *answer;
    const auto first = a.find_first_not_of(' ');
    char* end = nullptr;
    const double value = first == std::string::npos ? 0 : std::strtod(a.c_str() + first, &end);
    const bool numeric = first != std::string::npos && end != a.c_str() + first &&
                         std::string_view(end).find_first_not_of(' ') == std::string_view::npos &&
                         std::isfinite(value);
    if (!numeric || value <= 0) return std::string(kPositiveNumberText);
    if (value > 2147483647.0) return std::string(kPositiveNumberText);
    const std::int32_t n = common::CLng(value);
    if (n <= 0) return std::string(kPositiveNumberText);
    if (n > lineCount)
        return "Cannot go to line " + std::to_string(n) + "! There are only " + std::to_string(lineCount) +
               " lines in this file.";
    return n;
}

namespace {

bool wordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0xC0;
}

bool matchesAt(std::string_view text, std::string_view what, std::size_t at, bool matchCase) {
    for (std::size_t i = 0; i < what.size(); ++i) {
        const char a = text[at + i], b = what[i];
        if (a != b && (matchCase || ascii::upper(a) != ascii::upper(b))) return false;
    }
    return true;
}

}  // namespace

std::int64_t findText(std::string_view text, std::string_view what, std::int64_t start, FindOptions options,
                      std::int64_t end) {
    if (what.empty() || start < 0) return -1;
    const std::size_t limit = end < 0 ? text.size() : std::min<std::size_t>(text.size(), static_cast<std::size_t>(end));
    if (what.size() > limit) return -1;
    for (std::size_t at = static_cast<std::size_t>(start); at + what.size() <= limit; ++at) {
        if (!options.matchCase) {
            // Skip quickly to the next place the first letter can match.
            const char f = what[0];
            const char lo = static_cast<char>(std::tolower(static_cast<unsigned char>(f)));
            const char up = ascii::upper(f);
            while (at + what.size() <= limit && text[at] != lo && text[at] != up && text[at] != f) ++at;
            if (at + what.size() > limit) break;
        } else {
            const std::size_t next = text.find(what[0], at);
            if (next == std::string_view::npos) break;
            at = next;
            if (at + what.size() > limit) break;
        }
        if (!matchesAt(text, what, at, options.matchCase)) continue;
        if (options.wholeWord && ((at > 0 && wordChar(text[at - 1])) ||
                                  (at + what.size() < text.size() && wordChar(text[at + what.size()]))))
            continue;
        return static_cast<std::int64_t>(at);
    }
    return -1;
}

std::string noMoreInstancesMessage(std::string_view what) {
    return "No more instances of the text '" + std::string(what) + "' could be found";
}

FindSession::Result FindSession::findNext(std::string_view text, std::string_view what, std::int64_t selectionStart,
                                          bool up, FindOptions options) {
    Result r;
    // The first search starts at the selection start; later ones one past
    // the last occurrence found (also when it was at position 0).
    const std::int64_t start = searched_ ? findPos_ + 1 : findPos_;
    searched_ = true;
    if (what.empty()) {
        findPos_ = start;
        return r;
    }
    if (up) {
        const std::int64_t caret = selectionStart;
        std::int64_t last = -1;
        for (std::int64_t at = findText(text, what, 0, options, caret); at >= 0;
             at = findText(text, what, at + 1, options, caret))
            last = at;
        if (last < 0) {
            r.message = "No instances of the text '" + std::string(what) +
                        "' could be found before your current position of " + std::to_string(caret);
            r.caret = caret;
            findPos_ = 0;
            searched_ = false;
            return r;
        }
        findPos_ = last;
        r.found = last;
        return r;
    }
    findPos_ = findText(text, what, start, options);
    r.found = findPos_;
    if (findPos_ < 0) r.message = noMoreInstancesMessage(what);
    return r;
}

ReplaceAllResult replaceAll(std::string_view text, std::string_view what, std::string_view with, FindOptions options) {
    ReplaceAllResult r;
    if (what.empty()) {
        r.text = std::string(text);
        return r;
    }
    r.text.reserve(text.size());
    std::size_t copied = 0;
    for (std::int64_t at = findText(text, what, 0, options); at >= 0;
         at = findText(text, what, at + static_cast<std::int64_t>(what.size()), options)) {
        r.text.append(text.substr(copied, static_cast<std::size_t>(at) - copied));
        r.text.append(with);
        copied = static_cast<std::size_t>(at) + what.size();
        ++r.count;
    }
    r.text.append(text.substr(copied));
    return r;
}

std::string replaceAllMessage(std::string_view what, std::string_view with, std::int64_t count) {
    return "The text '" + std::string(what) + "' was replaced by the text '" + std::string(with) + "' " +
           std::to_string(count) + " times.";
}

std::optional<std::string> oneSegmentPerLine(std::string_view text) {
    if (text.size() < 200) return std::nullopt;
    const std::string joined = withoutCrLf(text);
    if (joined.size() < 106) return joined;
    const char terminator = joined[105];
    std::string out;
    out.reserve(joined.size() + joined.size() / 20);
    for (char c : joined) {
        out += c;
        if (c == terminator) out += "\r\n";
    }
    return out;
}

std::string savedText(std::string_view editorText) {
    std::string out;
    out.reserve(editorText.size() + 2);
    for (std::size_t i = 0; i < editorText.size(); ++i) {
        const char c = editorText[i];
        if (c == '\r' && i + 1 < editorText.size() && editorText[i + 1] == '\n') continue;
        if (c == '\n') {
            out += "\r\n";
            continue;
        }
        out += c;
    }
    if (out.empty() || out.back() != '\n') out += "\r\n";
    return out;
}

}  // namespace qm::notepad
