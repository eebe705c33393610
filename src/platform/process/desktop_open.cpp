// Opening a file or an address with the desktop's handler (xdg-open).
#include <sys/stat.h>

#include <array>

#include "platform/process/process.h"

namespace qm::proc {

namespace {
// Changes ASCII letters only, so the result does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool isSchemeChar(char c, bool first) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The lower-case scheme of "scheme:rest", or empty when the text has none.
std::string schemeOf(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSchemeChar(text[i], i == 0)) ++i;
    if (i == 0 || i >= text.size() || text[i] != ':') return {};
    std::string scheme;
    for (char c : text.substr(0, i)) scheme += lower(c);
    return scheme;
}

bool hasControl(std::string_view text) {
    // unsigned char matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and
    // count as control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

bool pathExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // existing.
    return ::lstat(path.c_str(), &st) == 0;
}
}  // namespace

bool openWithDesktop(std::string_view pathOrUrl, std::string* error) {
    if (pathOrUrl.empty()) return fail(error, "Nothing to open.");
    if (pathOrUrl.find('\0') != std::string_view::npos) return fail(error, "The name to open holds a NUL character.");

    std::string text(pathOrUrl);
    std::string argument;
    const std::string scheme = schemeOf(text);
    static constexpr std::array<std::string_view, 4> allowed{"http", "https", "mailto", "file"};
    bool isAddress = false;
    for (std::string_view s : allowed) isAddress = isAddress || scheme == s;

    // An allowed scheme wins even when a file has that very name. Another "scheme:" text passes
    // only if such a file exists, and then goes on as a path: "a:b" becomes "./a:b".
    if (isAddress) {
        if (hasControl(text)) return fail(error, "The address holds control characters.");
        if ((scheme == "http" || scheme == "https") &&
            (text.size() <= scheme.size() + 3 || text.compare(scheme.size(), 3, "://") != 0))
            return fail(error, "The web address has no host: " + text);
        argument = text;
    } else if (!scheme.empty() && !pathExists(text)) {
        // Any other "scheme:" would reach a handler of that kind.
        return fail(error, "Only web (http, https), mail (mailto) and file addresses can be opened: " + text);
    } else if (text.front() == '/') {
        argument = text;
    } else {
        // "./" keeps a name like "-x" from being an option and "a:b" from
        // being read as an address.
        argument = text.starts_with("./") ? text : "./" + text;
    }

    const std::string opener = findProgram("xdg-open");
    if (opener.empty())
        return fail(error, "The desktop's opener (xdg-open) was not found; install xdg-utils to open " + text + ".");
    // With Wait::No, success means that xdg-open was executed, not that it managed to open
    // anything.
    StartResult started = start(opener, {argument}, Wait::No);
    if (!started.started) return fail(error, started.error);
    return true;
}

}  // namespace qm::proc
