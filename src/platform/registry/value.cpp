/*
 * Builds registry values and expands environment references in text. Each factory sets the type
 * together with the one payload member that belongs to it: data, number or strings.
 */
#include <cstdlib>

#include "platform/registry/registry.h"

namespace qm::reg {

Value Value::string(std::string text) {
    Value v;
    v.type = ValueType::String;
    v.data = std::move(text);
    return v;
}

Value Value::expandString(std::string text) {
    Value v;
    v.type = ValueType::ExpandString;
    v.data = std::move(text);
    return v;
}

Value Value::binary(std::string bytes) {
    Value v;
    v.type = ValueType::Binary;
    v.data = std::move(bytes);
    return v;
}

Value Value::dword(std::uint32_t number) {
    Value v;
    v.type = ValueType::DWord;
    v.number = number;
    return v;
}

Value Value::multiString(std::vector<std::string> items) {
    Value v;
    v.type = ValueType::MultiString;
    v.strings = std::move(items);
    return v;
}

// Makes a single pass, so percent signs inside a substituted value are not expanded again. With
// HOME set to /home/ann, %HOME%\data becomes /home/ann\data.
std::string expandEnvironment(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t open = text.find('%', pos);
        if (open == std::string_view::npos) break;
        std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text, pos, open - pos);
        std::string name(text.substr(open + 1, close - open - 1));
        // getenv stops at a NUL byte and would look up a shortened name, so such names are left
        // unexpanded.
        const char* found = (name.empty() || name.find('\0') != std::string::npos)
                                ? nullptr
                                : std::getenv(name.c_str());
        if (found) {
            out += found;
        } else {
            out.append(text, open, close - open + 1);  // left as written
        }
        // The closing percent sign is used up even when the name is unknown, so it cannot open
        // another reference.
        pos = close + 1;
    }
    out.append(text, pos);
    return out;
}

}  // namespace qm::reg
