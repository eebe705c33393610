// Path text helpers: the ending slash and the wildcard match.
#include "platform/fs/fs.h"
#include "platform/ascii.h"

namespace qm::fs {

namespace {
// '*' any run (also empty), '?' exactly one character, other characters
// equal ignoring ASCII case. Greedy with one back-track point: linear enough
// for file names.
bool plainMatch(std::string_view p, std::string_view n) {
    std::size_t pi = 0, ni = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (pi < p.size() && (p[pi] == '?' || ascii::lower(p[pi]) == ascii::lower(n[ni]))) {
            ++pi;
            ++ni;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}
}  // namespace

std::string EndingSlash(std::string_view path) {
    // An empty path stays empty: "/" would name the root folder.
    if (path.empty() || path.back() == '/') return std::string(path);
    std::string out(path);
    out += '/';
    return out;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    if (plainMatch(pattern, name)) return true;
    // A trailing ".*" also matches a name without an extension, so "*.*"
    // matches every name and "AB*.*" matches "ABC".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return plainMatch(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

bool isWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace qm::fs
