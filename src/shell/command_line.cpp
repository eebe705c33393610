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

std::string withoutSurroundingQuotes(std::string_view raw) {
    std::string_view text = trimBlanks(raw);
    if (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    if (!text.empty() && text.back() == '"')
        text.remove_suffix(1);
    return std::string(text);
}

bool existsAsGiven(const stdfs::path& path) {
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
        if (name.empty() || name == "." || name == "..") {
            resolved /= part;
            continue;
        }
        auto found = fs::findCaseBlind(resolved, name);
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
    line.traceLog = line.text.find("/LOG") != std::string::npos;
    line.upgradeCarriers = line.text.find("/UPCAR") != std::string::npos;
    if (line.text.size() > 3 && line.text[line.text.size() - 4] == '.') {
        line.extension = line.text.substr(line.text.size() - 3);
        line.filePath = resolvePathCaseBlind(stdfs::path(asTyped), workingFolder).string();
    }
    return line;
}

}  // namespace qm::shell
