/*
 * Works on texts as single Windows-1252 bytes, with its own case tables instead of the locale's.
 * upper() serves UCase, the cleaning routines built on it and the folder order of the file search,
 * while lower() is its mirror for LCase. FindFileInTree checks the name, then hands over to the
 * recursive FindFileIn and turns its exceptions into an empty result. DeleteTempFiles alone
 * touches the shared values.
 */
#include "common/routines.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "common/shared_values.h"
#include "platform/fs/fs.h"

namespace qm::common {

namespace {

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Does no checking of its own: callers pass digits only, at most four of them, so the sum cannot
// overflow.
int number(std::string_view digits) {
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

unsigned char upper(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 32);
    // In this range a capital lies 32 below its small letter: 0xE9 (é) gives 0xC9 (É). ÿ is left
    // out because its capital is 0x9F, not 0xDF, which is ß.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)  // à..þ, not ÷
        return static_cast<unsigned char>(c - 32);
    switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
    }
}

bool lessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return upper(static_cast<unsigned char>(x)) < upper(static_cast<unsigned char>(y));
    });
}

std::string FindFileIn(const std::filesystem::path& folder, std::string_view name, int depth) {
    namespace stdfs = std::filesystem;
    // The root is depth 0, so folders down to 64 levels below it are searched and deeper ones
    // count as holding nothing.
    if (depth > 64)
        return {};
    if (auto found = qm::fs::findCaseBlind(folder, name)) {
        std::error_code ec;
        // A folder or other non-file of that name is passed over, and the search goes on into the
        // sub-folders.
        if (stdfs::is_regular_file(*found, ec))
            return found->string();
    }
    std::vector<std::string> folders;
    std::error_code ec;
    for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        // symlink_status looks at the link itself, so a linked folder is not entered and cannot
        // lead the search round in a circle.
        if (it->symlink_status(statusError).type() == stdfs::file_type::directory)
            folders.push_back(it->path().filename().string());
    }
    // The directory iterator promises no order; sorting makes the same file win whenever several
    // match.
    std::sort(folders.begin(), folders.end(), lessNoCase);
    for (const std::string& sub : folders) {
        // A whole branch is finished before the next begins, so a match deep inside "a" wins over
        // one lying directly in "b".
        std::string found = FindFileIn(folder / sub, name, depth + 1);
        if (!found.empty())
            return found;
    }
    return {};
}

unsigned char lower(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)  // À..Þ, not ×
        return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: return 0x9A;  // Š
    case 0x8C: return 0x9C;  // Œ
    case 0x8E: return 0x9E;  // Ž
    case 0x9F: return 0xFF;  // Ÿ
    default: return c;
    }
}

}  // namespace

std::string EndingSlash(std::string_view folder) { return qm::fs::EndingSlash(folder); }

DateTime DateFromString(std::string_view text) {
    // The rest of a range is dropped unchecked: "20260101-20260131" becomes "20260101", and
    // whatever follows the first eight characters has no effect.
    if (text.size() == 16 || text.size() == 17)
        text = text.substr(0, 8);
    std::optional<DateTime> date;
    if (text.size() == 8 && allDigits(text)) {
        date = DateTime::fromParts(number(text.substr(0, 4)), number(text.substr(4, 2)), number(text.substr(6, 2)));
    } else if (text.size() == 6 && allDigits(text)) {
        const int year = number(text.substr(0, 2));
        date = DateTime::fromParts(year < 30 ? 2000 + year : 1900 + year, number(text.substr(2, 2)),
                                   number(text.substr(4, 2)));
    }
    return date.value_or(DateTime{});
}

std::string UCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    return out;
}

std::string LCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(lower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string> SplitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        parts.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        // After a closing separator, from equals the text's length, which substr still accepts;
        // "a*" therefore ends with an empty part.
        from = at + 1;
    }
    return parts;
}

std::string RemoveNonNumeric(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    return digits;
}

// Upper-casing does not alter which digits are returned; it is done for the caller's variable. A
// null pointer gives an empty text.
std::string RemoveNonNumeric(std::string* text) {
    if (!text)
        return {};
    *text = UCase(*text);
    return RemoveNonNumeric(std::string_view(*text));
}

std::string RemoveNANChar(std::string_view text) {
    std::string kept;
    // Accented letters are dropped, not reduced to plain ones: "é1b" becomes "É1B" and then "1B".
    for (char c : UCase(text))
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            kept.push_back(c);
    return kept;
}

std::string RemoveNANChar(std::string* text) {
    if (!text)
        return {};
    *text = UCase(*text);
    return RemoveNANChar(std::string_view(*text));
}

std::string RJZF(std::string_view value, int width) {
    const std::size_t first = value.find_first_not_of(' ');
    const std::string_view trimmed =
        first == std::string_view::npos ? std::string_view{} : value.substr(first, value.find_last_not_of(' ') - first + 1);
    // This must come before the cast to an unsigned type, where -1 would turn into an enormous
    // width.
    if (width <= 0)
        return {};
    const auto w = static_cast<std::size_t>(width);
    if (trimmed.size() >= w)
        return std::string(trimmed.substr(trimmed.size() - w));
    // With " 7 " and width 3, trimming leaves "7" and two zeros go in front: "007".
    return std::string(w - trimmed.size(), '0') + std::string(trimmed);
}

std::string RJZF(long long value, int width) { return RJZF(std::to_string(value), width); }

void SkipNonANSICarrier() {}

std::string FindFileInTree(const std::filesystem::path& root, std::string_view name) {
    // Only a bare file name is looked for; one holding a '/' gives an empty result at once.
    if (name.empty() || name.find('/') != std::string_view::npos)
        return {};
    try {
        return FindFileIn(root, name, 0);
    } catch (const std::exception&) {
        return {};
    }
}

void DeleteTempFiles(SharedValues& shared) {
    for (const std::string& file : shared.TempFileList) {
        // The try sits inside the loop so that one failing file does not keep the later ones from
        // being deleted.
        try {
            if (!file.empty() && qm::fs::exists(file))
                qm::fs::removeFile(qm::fs::resolveCaseBlind(file));
        } catch (const std::exception&) {
            // a file that cannot be checked or deleted stays behind
        }
    }
    // Files that could not be deleted leave the list too, so a later call does not try them again.
    shared.TempFileList.clear();
}

}  // namespace qm::common
