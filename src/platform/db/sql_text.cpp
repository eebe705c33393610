/*
 * Reads SQL text just far enough to tell words, quoted runs and comments apart, and rewrites small
 * pieces of it. quoteKeywordFunctions copies the text through in one pass, while
 * replaceResultColumns first cuts it into tokens and then walks these by index; both lean on the
 * same skip helpers. Tokens hold offsets into the caller's text, so they are of use only beside
 * it. No state is kept between calls. A statement that replaceResultColumns does not recognise
 * gives nullopt, so its caller needs another way to run it.
 */
#include "platform/db/sql_text.h"

#include <initializer_list>
#include <vector>

#include "platform/ascii.h"

namespace qm::db {

namespace {

// Bytes from 0x80 up count as letters, which keeps UTF-8 names in one piece. The parameter is
// unsigned because a signed char would make those bytes negative.
bool isIdentChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c >= 0x80;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Index just past a quoted run starting at `i` (quote char doubled inside).
std::size_t skipQuoted(std::string_view s, std::size_t i, char close) {
    for (std::size_t j = i + 1; j < s.size(); ++j) {
        if (s[j] == close) {
            // Inside ', " and ` a doubled quote stands for one and does not end the run; brackets
            // have no such escape, so the first ] ends them.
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
        // A line comment may end with the text, so a missing newline is no error.
        return nl == std::string_view::npos ? s.size() : nl + 1;
    }
    if (s.compare(i, 2, "/*") == 0) {
        const auto end = s.find("*/", i + 2);
        return end == std::string_view::npos ? s.size() : end + 2;
    }
    return i;
}

// Only `word` is folded, so `upper` must be passed in upper case.
bool equalsUpper(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (ascii::upper(word[i]) != upper[i]) return false;
    }
    return true;
}

enum class Tok { Word, Quoted, String, Number, Punct };

struct Token {
    Tok kind;
    // `end` is one past the last character, so the length is end - begin. Quotes are included in
    // the range.
    std::size_t begin, end;
    // Set for Punct tokens only; the others leave it 0.
    char punct = 0;
};

// The statement's tokens (comments and blanks dropped); nullopt for text
// that does not lex (an unclosed quote or comment).
std::optional<std::vector<Token>> tokens(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (const std::size_t j = skipComment(s, i); j != i) {
            if (s.compare(i, 2, "/*") == 0 && (j < i + 4 || s.compare(j - 2, 2, "*/") != 0)) return std::nullopt;
            i = j;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t j = skipQuoted(s, i, close);
            // A lone quote at the very end gives j == i + 1. The character before `j` is then the
            // opening quote itself and would pass for the closing one.
            if (j > s.size() || s[j - 1] != close || j == i + 1) return std::nullopt;
            out.push_back({c == '\'' ? Tok::String : Tok::Quoted, i, j});
            i = j;
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        if (digit || (c == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
            std::size_t j = i + 1;
            while (j < s.size()) {
                const char d = s[j];
                // Letters are taken along with digits and points, so 0x1F and 1e5 each stay one
                // token. A sign joins only right after an e: 1e-5 is one token, 1-5 is three.
                if (isIdentChar(static_cast<unsigned char>(d)) || d == '.') {
                    ++j;
                } else if ((d == '+' || d == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E')) {
                    ++j;
                } else {
                    break;
                }
            }
            out.push_back({Tok::Number, i, j});
            i = j;
            continue;
        }
        if (isIdentChar(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < s.size() && isIdentChar(static_cast<unsigned char>(s[j]))) ++j;
            out.push_back({Tok::Word, i, j});
            i = j;
            continue;
        }
        out.push_back({Tok::Punct, i, i + 1, c});
        ++i;
    }
    return out;
}

bool isName(const Token& t) { return t.kind == Tok::Word || t.kind == Tok::Quoted; }

}  // namespace

std::string quoteIdent(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // a"b comes out as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Walks the text in runs, copying each quoted run, comment and word whole. Only a LEFT or RIGHT
// that is followed by an opening parenthesis is changed, and its own spelling is kept inside the
// quotes.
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
            // After a point the word is a column name, as in t.left, and is not touched.
            const bool qualified = i > 0 && s[i - 1] == '.';
            if (!qualified && (equalsUpper(word, "LEFT") || equalsUpper(word, "RIGHT"))) {
                std::size_t k = next;
                while (k < s.size() && isBlank(s[k])) ++k;
                if (k < s.size() && s[k] == '(') {
                    out += '"';
                    out += word;
                    out += '"';
                    // Goes on right after the word, so the blanks before the parenthesis are
                    // copied by the next rounds.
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

// Empty text counts as noise too, and so does a comment that runs to the end unclosed.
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

// Walks the tokens with one index `i` in the order of the grammar: column list, FROM, one table,
// then the tail. The helpers test i < n, so looking past the last token simply fails to match.
std::optional<std::string> replaceResultColumns(std::string_view sql, std::string_view columns) {
    const auto toks = tokens(sql);
    if (!toks || toks->empty()) return std::nullopt;
    const std::vector<Token>& t = *toks;
    const std::size_t n = t.size();
    auto word = [&](std::size_t i, std::string_view upper) {
        // Quoted tokens never match, so a column written "from" is not taken for the keyword.
        return i < n && t[i].kind == Tok::Word && equalsUpper(sql.substr(t[i].begin, t[i].end - t[i].begin), upper);
    };
    auto punct = [&](std::size_t i, char c) { return i < n && t[i].kind == Tok::Punct && t[i].punct == c; };
    auto anyWord = [&](std::size_t i, std::initializer_list<std::string_view> words) {
        for (std::string_view w : words)
            if (word(i, w)) return true;
        return false;
    };
    // A name that is not one of the words that can follow it.
    auto plainName = [&](std::size_t i) {
        return i < n && isName(t[i]) &&
               !anyWord(i, {"FROM", "WHERE", "ORDER", "GROUP", "HAVING", "WINDOW", "LIMIT", "UNION", "INTERSECT",
                            "EXCEPT", "JOIN", "NATURAL", "CROSS", "INNER", "OUTER", "LEFT", "RIGHT", "FULL",
                            "INDEXED", "NOT", "ON", "USING", "AS"});
    };

    // DISTINCT works on the result columns; with others in their place it could keep different
    // rows.
    if (!word(0, "SELECT") || word(1, "DISTINCT") || word(1, "ALL")) return std::nullopt;

    // The result columns: *, t.*, col or t.col, the last two with an
    // optional alias.
    std::size_t i = 1;
    for (;;) {
        if (punct(i, '*')) {
            ++i;
        } else if (plainName(i)) {
            ++i;
            bool star = false;
            if (punct(i, '.')) {
                ++i;
                star = punct(i, '*');
                if (!star && !plainName(i)) return std::nullopt;
                ++i;
            }
            // An alias is accepted after a column but not after a star.
            if (!star && word(i, "AS")) {
                if (!plainName(++i)) return std::nullopt;
                ++i;
            } else if (!star && plainName(i)) {
                ++i;
            }
        } else {
            return std::nullopt;
        }
        if (!punct(i, ',')) break;
        ++i;
    }
    if (!word(i, "FROM")) return std::nullopt;
    // Everything from FROM onward is copied from the original text, comments included.
    const std::size_t listEnd = t[i].begin;

    // One table, with an optional alias.
    if (!plainName(++i)) return std::nullopt;
    ++i;
    if (word(i, "AS")) {
        if (!plainName(++i)) return std::nullopt;
        ++i;
    } else if (plainName(i)) {
        ++i;
    }

    // Then WHERE, ORDER BY and LIMIT, in that order. Outside parentheses
    // nothing else is taken.
    enum class Part { Start, Where, Order, Limit } part = Part::Start;
    int depth = 0;
    bool termStart = false;  // an ORDER BY term begins at the next token
    for (; i < n; ++i) {
        // The statement ends at the first semicolon; what follows is checked after the loop.
        if (depth == 0 && punct(i, ';')) break;
        // Right after the table only these three words are accepted, so a comma or JOIN bringing
        // in a second table is refused here.
        if (depth == 0 && (part == Part::Start || termStart) && !word(i, "WHERE") && !word(i, "ORDER") &&
            !word(i, "LIMIT")) {
            // An ORDER BY term starts with a name (a column or a function),
            // never with what could be a position: 1, (1), -1, ?.
            if (part == Part::Start || !isName(t[i])) return std::nullopt;
            termStart = false;
            continue;
        }
        if (punct(i, '(')) {
            ++depth;
            continue;
        }
        if (punct(i, ')')) {
            if (--depth < 0) return std::nullopt;
            continue;
        }
        // Inside parentheses anything is accepted, so a subquery in WHERE may have its own SELECT,
        // FROM and GROUP BY.
        if (depth > 0) continue;
        if (word(i, "WHERE")) {
            if (part != Part::Start) return std::nullopt;
            part = Part::Where;
        } else if (word(i, "ORDER")) {
            if ((part != Part::Start && part != Part::Where) || !word(i + 1, "BY")) return std::nullopt;
            ++i;
            part = Part::Order;
            termStart = true;
        } else if (word(i, "LIMIT")) {
            // termStart still being set means that ORDER BY or a comma had no term after it.
            if (part == Part::Limit || termStart) return std::nullopt;
            part = Part::Limit;
        } else if (anyWord(i, {"GROUP", "HAVING", "WINDOW", "OVER", "UNION", "INTERSECT", "EXCEPT", "JOIN", "FROM",
                               "SELECT", "VALUES"})) {
            return std::nullopt;
        } else if (part == Part::Order && punct(i, ',')) {
            termStart = true;
        }
    }
    if (depth != 0 || termStart) return std::nullopt;
    if (i < n && !onlyTrailingNoise(sql.substr(t[i].begin))) return std::nullopt;

    // With `columns` as rowid, SELECT a, b AS x FROM t WHERE a > 1 becomes SELECT rowid FROM t
    // WHERE a > 1.
    std::string out(sql.substr(0, t[0].end));
    out += ' ';
    out += columns;
    out += ' ';
    out += sql.substr(listEnd);
    return out;
}

}  // namespace qm::db
