#include "platform/db/sql_text.h"

namespace qm::db {

namespace {

bool isIdentChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c >= 0x80;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Index just past a quoted run starting at `i` (quote char doubled inside).
std::size_t skipQuoted(std::string_view s, std::size_t i, char close) {
    for (std::size_t j = i + 1; j < s.size(); ++j) {
        if (s[j] == close) {
            if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
                ++j;
                continue;
            }
            return j + 1;
        }
    }
    return s.size();
}

// Index just past a comment starting at `i`, or `i` when none starts there.
std::size_t skipComment(std::string_view s, std::size_t i) {
    if (s.compare(i, 2, "--") == 0) {
        const auto nl = s.find('\n', i);
        return nl == std::string_view::npos ? s.size() : nl + 1;
    }
    if (s.compare(i, 2, "/*") == 0) {
        const auto end = s.find("*/", i + 2);
        return end == std::string_view::npos ? s.size() : end + 2;
    }
    return i;
}

bool equalsUpper(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

}  // namespace

std::string quoteIdent(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string quoteKeywordFunctions(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        std::size_t next = i;
        if (c == '\'' || c == '"' || c == '`') {
            next = skipQuoted(s, i, c);
        } else if (c == '[') {
            next = skipQuoted(s, i, ']');
        } else if ((next = skipComment(s, i)) != i) {
            // comment copied as is
        } else if (isIdentChar(static_cast<unsigned char>(c))) {
            next = i;
            while (next < s.size() && isIdentChar(static_cast<unsigned char>(s[next]))) ++next;
            const std::string_view word = s.substr(i, next - i);
            const bool qualified = i > 0 && s[i - 1] == '.';
            if (!qualified && (equalsUpper(word, "LEFT") || equalsUpper(word, "RIGHT"))) {
                std::size_t k = next;
                while (k < s.size() && isBlank(s[k])) ++k;
                if (k < s.size() && s[k] == '(') {
                    out += '"';
                    out += word;
                    out += '"';
                    i = next;
                    continue;
                }
            }
        } else {
            next = i + 1;
        }
        out.append(s.substr(i, next - i));
        i = next;
    }
    return out;
}

bool onlyTrailingNoise(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (isBlank(s[i]) || s[i] == ';') {
            ++i;
            continue;
        }
        const std::size_t j = skipComment(s, i);
        if (j == i) return false;
        i = j;
    }
    return true;
}

}  // namespace qm::db
