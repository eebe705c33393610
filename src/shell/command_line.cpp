/*
 * Turns the raw argument text into switches, an extension and a file path. parseCommandLine strips
 * the outer quotes, takes out the switch words, strips quotes again, and only then tests for an
 * extension and resolves the path. Upper-cased copies serve for comparing, while the path keeps
 * the typed letters because file names may be case-sensitive.
 */
#include "shell/command_line.h"

#include <system_error>

#include "common/routines.h"
#include "platform/fs/fs.h"

namespace qm::shell {

namespace stdfs = std::filesystem;

namespace {

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Each end is handled on its own and loses at most one quote, so an unpaired quote goes too.
std::string withoutSurroundingQuotes(std::string_view raw) {
    std::string_view text = trimBlanks(raw);
    if (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    if (!text.empty() && text.back() == '"')
        text.remove_suffix(1);
    return std::string(text);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text with each whole word that is "/LOG" or "/UPCAR" (in any letter
// case) taken out, with the blank before it; marks which were there.
std::string withoutSwitches(std::string_view text, bool& traceLog, bool& upgradeCarriers) {
    std::string rest;
    std::size_t i = 0;
    while (i < text.size()) {
        // From i to start are the blanks, from start to end the word; a kept word is copied with
        // its blanks, so spacing inside a path survives.
        std::size_t start = i;
        while (start < text.size() && isBlank(text[start])) ++start;
        std::size_t end = start;
        while (end < text.size() && !isBlank(text[end])) ++end;
        const std::string word = common::UCase(std::string(text.substr(start, end - start)));
        if (word == "/LOG")
            traceLog = true;
        else if (word == "/UPCAR")
            upgradeCarriers = true;
        else
            rest.append(text.substr(i, end - i));
        i = end;
    }
    return rest;
}

bool existsAsGiven(const stdfs::path& path) {
    // With the error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    return stdfs::exists(path, ec);
}

}  // namespace

std::string joinArguments(int argc, const char* const* argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            joined += ' ';
        joined += argv[i];
    }
    return joined;
}

stdfs::path resolvePathCaseBlind(const stdfs::path& path, const stdfs::path& workingFolder) {
    const stdfs::path absolute = path.is_absolute() ? path : workingFolder / path;
    if (existsAsGiven(absolute))
        return absolute;
    stdfs::path resolved = absolute.root_path();
    for (const stdfs::path& part : absolute.relative_path()) {
        const std::string name = part.string();
        // These parts are appended as they stand, not looked up as folder entries.
        if (name.empty() || name == "." || name == "..") {
            resolved /= part;
            continue;
        }
        auto found = fs::findCaseBlind(resolved, name);
        // One unmatched name drops the partly resolved path and returns the given one.
        if (!found)
            return absolute;
        resolved = *found;
    }
    return resolved;
}

CommandLine parseCommandLine(std::string_view raw, const stdfs::path& workingFolder) {
    CommandLine line;
    const std::string asTyped = withoutSurroundingQuotes(raw);
    line.text = common::UCase(asTyped);
    // For /LOG "/tmp/a b.unc" the first pass removes only the closing quote; the opening one
    // reaches the front once /LOG is gone, so it is stripped here.
    const std::string file = withoutSurroundingQuotes(withoutSwitches(asTyped, line.traceLog, line.upgradeCarriers));
    const std::string upper = common::UCase(file);
    // The length test also keeps the unsigned subtraction from wrapping; "a.unc" has its dot at
    // index 1 and gives "UNC".
    if (upper.size() > 3 && upper[upper.size() - 4] == '.') {
        line.extension = upper.substr(upper.size() - 3);
        line.filePath = resolvePathCaseBlind(stdfs::path(file), workingFolder).string();
    }
    return line;
}

}  // namespace qm::shell
