// Member name checks for unpacking.
#include "platform/zip/member_name.h"

namespace qm::zip {

namespace {
bool fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

bool startsWithDrive(std::string_view name) {
    // "C:" and the like: a Windows drive, which would place the file elsewhere there.
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}
}  // namespace

// Works on a copy with every backslash made a slash, so the tests below need to know one separator
// only. The order matters: text.front() needs the empty name turned down first.
std::optional<std::vector<std::string>> safeMemberParts(std::string_view name, std::string* why) {
    if (name.empty()) {
        fail(why, "the member has no name");
        return std::nullopt;
    }
    // Path calls that take a C string would stop at the NUL and use a shorter name than the one
    // checked.
    if (name.find('\0') != std::string_view::npos) {
        fail(why, "the member name holds a NUL byte");
        return std::nullopt;
    }
    std::string text(name);
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.front() == '/') {
        fail(why, "the member name is an absolute path");
        return std::nullopt;
    }
    if (startsWithDrive(text)) {
        fail(why, "the member name starts with a drive");
        return std::nullopt;
    }

    std::vector<std::string> parts;
    std::size_t start = 0;
    // An end slash leaves one empty last part, which is dropped like other empty ones: "a//./b/"
    // gives a and b, while "a/../b" is refused even though it stays inside.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string_view part(text.data() + start, end - start);
        if (part == "..") {
            fail(why, "the member name climbs out of its folder (\"..\")");
            return std::nullopt;
        }
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    // Names such as "./" come to this; extract() takes the last part and needs at least one.
    if (parts.empty()) {
        fail(why, "the member has no name");
        return std::nullopt;
    }
    return parts;
}

}  // namespace qm::zip
