/*
 * Turns a tree of registry keys into the text of the settings store and back. serializeStore
 * writes the header, then lets writeKey walk every root depth first, appending to one output
 * string. parseStore goes line by line, reading each through its own LineReader and remembering
 * the key selected last, so a value line depends on the key line before it. Both directions rely
 * on the same type tokens and escapes, so a change on one side needs its match on the other. The
 * first fault ends parsing with an exception, and no partial tree is returned.
 */
#include "platform/registry/store_format.h"

#include <cstdint>
#include <optional>

namespace qm::reg {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Accepts both letter cases, although the writer produces lower case. Callers must test for -1
// before they combine two digits into a byte.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        // Plain char may be signed. Without the cast the byte 0xE9 could be negative, and the
        // shift below would index kHex before its start.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                // An escape has exactly two digits, so a digit that follows stays separate: byte
                // 0x01 and then the character 2 become \x012, which quoted() reads back as the
                // same two bytes.
                if (c < 0x20 || c >= 0x7F) {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void appendHex(std::string& out, std::string_view bytes) {
    out += '"';
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    out += '"';
}

// A file text as an error message shows it: escaped, and cut when long.
std::string shown(std::string_view text) {
    std::string out;
    appendQuoted(out, text.substr(0, 60));
    // The cut is made on the raw text, so no escape is split. The dots go in before the closing
    // quote.
    if (text.size() > 60) out.insert(out.size() - 1, "...");
    return out;
}

std::string_view typeToken(ValueType type) {
    switch (type) {
        case ValueType::String: return "sz";
        case ValueType::ExpandString: return "expand_sz";
        case ValueType::Binary: return "binary";
        case ValueType::DWord: return "dword";
        case ValueType::MultiString: return "multi_sz";
    }
    // Reached only by a value outside the enumeration; such a type is written as sz.
    return "sz";
}

// Must know every token typeToken can write, or a saved file could not be loaded again. The match
// is exact, including case.
std::optional<ValueType> typeFromToken(std::string_view token) {
    if (token == "sz") return ValueType::String;
    if (token == "expand_sz") return ValueType::ExpandString;
    if (token == "binary") return ValueType::Binary;
    if (token == "dword") return ValueType::DWord;
    if (token == "multi_sz") return ValueType::MultiString;
    return std::nullopt;
}

void writeKey(std::string& out, std::string& path, const KeyTree::Key& key, bool isRoot) {
    // A root without values gets no key line, but its subkeys are still visited below. Any other
    // key is written even when empty, so that it exists after loading.
    if (!isRoot || !key.values.empty()) {
        out += "\nkey ";
        appendQuoted(out, path);
        out += '\n';
        for (const auto& [name, value] : key.values) {
            out += "  value ";
            appendQuoted(out, name);
            out += ' ';
            out += typeToken(value.type);
            switch (value.type) {
                case ValueType::String:
                case ValueType::ExpandString:
                    out += ' ';
                    appendQuoted(out, value.data);
                    break;
                case ValueType::Binary:
                    out += ' ';
                    appendHex(out, value.data);
                    break;
                case ValueType::DWord:
                    out += ' ';
                    out += std::to_string(value.number);
                    break;
                case ValueType::MultiString:
                    // With no items the line ends right after multi_sz, which the parser reads as
                    // an empty list.
                    for (const std::string& item : value.strings) {
                        out += ' ';
                        appendQuoted(out, item);
                    }
                    break;
            }
            out += '\n';
        }
    }
    for (const auto& [name, sub] : key.subKeys) {
        // One path buffer serves the whole recursion. Cutting it back to this length keeps
        // siblings apart: from R it grows to R\A, returns to R, then grows to R\B. Without the cut
        // the second would come out as R\A\B.
        std::size_t mark = path.size();
        path += '\\';
        path += name;
        writeKey(out, path, *sub, false);
        path.resize(mark);
    }
}

// Reads the tokens of one line; every fault throws Error{Damaged}.
class LineReader {
public:
    LineReader(std::string_view line, const std::filesystem::path& file, int number)
        : line_(line), file_(file), number_(number) {}

    // Never returns, so callers use it as a plain check and carry on without a dummy result.
    [[noreturn]] void fail(const std::string& why) const {
        throw Error(ErrorKind::Damaged, file_, number_,
                    "The settings file \"" + file_.string() + "\" is damaged at line " +
                        std::to_string(number_) + ": " + why + ".");
    }

    bool atEnd() {
        skipBlanks();
        return pos_ == line_.size();
    }

    // A run of characters up to the next blank.
    std::string_view word() {
        // At the end of the line the result is an empty view, which callers must handle. The view
        // points into the line's text and copies nothing.
        skipBlanks();
        std::size_t start = pos_;
        while (pos_ < line_.size() && !isBlank(line_[pos_])) ++pos_;
        return line_.substr(start, pos_ - start);
    }

    // Returns the unescaped text and leaves the position just after the closing quote. Empty
    // quotes give an empty string; a missing quote at either end is a fault.
    std::string quoted(std::string_view what) {
        skipBlanks();
        if (pos_ == line_.size() || line_[pos_] != '"') fail("expected a quoted " + std::string(what));
        ++pos_;
        std::string out;
        while (true) {
            if (pos_ == line_.size()) fail("the quoted " + std::string(what) + " is not closed");
            char c = line_[pos_++];
            if (c == '"') break;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ == line_.size()) fail("the quoted " + std::string(what) + " is not closed");
            char e = line_[pos_++];
            switch (e) {
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case 't': out += '\t'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 'x': {
                    // Both positions are checked against the line's length before they are read,
                    // so an escape cut off by the line end fails like one with a bad digit. For
                    // \xe9 the digits 14 and 9 give 14 * 16 + 9 = 233.
                    int hi = pos_ < line_.size() ? hexDigit(line_[pos_]) : -1;
                    int lo = pos_ + 1 < line_.size() ? hexDigit(line_[pos_ + 1]) : -1;
                    if (hi < 0 || lo < 0) fail("bad escape \\x in the " + std::string(what));
                    out += static_cast<char>(hi * 16 + lo);
                    pos_ += 2;
                    break;
                }
                default: fail("bad escape in the " + std::string(what));
            }
        }
        // Tokens must be separated by a blank, so "one""two" is refused instead of being read as
        // two texts.
        if (pos_ < line_.size() && !isBlank(line_[pos_])) fail("text after the quoted " + std::string(what));
        return out;
    }

    void expectEnd() {
        if (!atEnd()) fail("unexpected text at the end of the line");
    }

private:
    void skipBlanks() {
        while (pos_ < line_.size() && isBlank(line_[pos_])) ++pos_;
    }

    std::string_view line_;
    // Held by reference: the path must outlive the reader.
    const std::filesystem::path& file_;
    int number_;
    // Never exceeds the line's length, which keeps the substr call in word() in range.
    std::size_t pos_ = 0;
};

std::uint32_t parseNumber(LineReader& reader) {
    std::string_view digits = reader.word();
    if (digits.empty()) reader.fail("expected a number");
    std::uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') reader.fail("bad number " + shown(digits));
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so n is at most 0xFFFFFFFF before the next multiplication and
        // cannot overflow 64 bits. 4294967295 passes; 4294967296 fails on its last digit.
        if (n > 0xFFFFFFFFull) reader.fail("the number " + shown(digits) + " is too large");
    }
    return static_cast<std::uint32_t>(n);
}

std::string parseHex(LineReader& reader) {
    std::string hex = reader.quoted("hex data");
    // An even length guarantees that hex[i + 1] exists in the loop. "00ff7f" yields three bytes,
    // and empty quotes yield none.
    if (hex.size() % 2 != 0) reader.fail("the hex data has an odd number of digits");
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = hexDigit(hex[i]);
        int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) reader.fail("bad hex digit in the data");
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

}  // namespace

KeyTree parseStore(std::string_view bytes, const std::filesystem::path& file) {
    KeyTree tree;
    // Only a file of zero bytes counts as an empty store. One holding just a line break fails the
    // header check.
    if (bytes.empty()) return tree;
    KeyTree::Key* current = nullptr;
    std::size_t pos = 0;
    int number = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        // When the last line has no line break, this moves pos past the end and the loop stops.
        pos = end + 1;
        ++number;
        // Done before the header comparison, so files with CR LF line ends pass it too.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        LineReader reader(line, file, number);
        if (number == 1) {
            // The header must match exactly and stand on the first line; blanks around it or an
            // empty line above it are faults.
            if (line != kStoreHeader) {
                reader.fail(line.starts_with("QUILLMARK-REGISTRY ")
                                ? "unsupported format version"
                                : "the first line is not \"" + std::string(kStoreHeader) + "\"");
            }
            continue;
        }
        if (reader.atEnd()) continue;
        std::string_view keyword = reader.word();
        if (keyword == "key") {
            std::string path = reader.quoted("key path");
            reader.expectEnd();
            // A null result means the path was refused. Later value lines go to this key until
            // another key line replaces it.
            current = tree.create(path);
            if (!current) reader.fail("bad key path " + shown(path));
        } else if (keyword == "value") {
            if (!current) reader.fail("a value before the first key");
            std::string name = reader.quoted("value name");
            std::string_view token = reader.word();
            auto type = typeFromToken(token);
            if (!type) reader.fail("unknown value type " + shown(token));
            Value value;
            switch (*type) {
                case ValueType::String: value = Value::string(reader.quoted("text")); break;
                case ValueType::ExpandString: value = Value::expandString(reader.quoted("text")); break;
                case ValueType::Binary: value = Value::binary(parseHex(reader)); break;
                case ValueType::DWord: value = Value::dword(parseNumber(reader)); break;
                case ValueType::MultiString: {
                    std::vector<std::string> items;
                    while (!reader.atEnd()) items.push_back(reader.quoted("text"));
                    value = Value::multiString(std::move(items));
                    break;
                }
            }
            reader.expectEnd();
            // emplace_back would accept a second entry of the same name, so duplicates have to be
            // caught first.
            if (current->findValue(name)) reader.fail("the value " + shown(name) + " appears twice in its key");
            current->values.emplace_back(std::move(name), std::move(value));
        } else {
            reader.fail("unknown line starting " + shown(keyword));
        }
    }
    return tree;
}

std::string serializeStore(const KeyTree& tree) {
    std::string out(kStoreHeader);
    out += '\n';
    for (const auto& [name, root] : tree.roots()) {
        // A copy, because writeKey extends and shortens the path in place.
        std::string path = name;
        writeKey(out, path, *root, true);
    }
    return out;
}

}  // namespace qm::reg
