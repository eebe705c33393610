/*
 * Reads and edits profile files as plain text. Each call loads the whole file, has it split into
 * lines that carry byte offsets, and then either answers from those lines or joins pieces of the
 * old text with the new bytes. Edits end in one common step that replaces the file only when its
 * bytes change. Nothing is kept between calls, so each call works on the file as it finds it.
 */
#include "platform/ini/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ini/profile_lines.h"
#include "platform/fs/fs.h"

namespace qm::ini {

namespace {

using Kind = ProfileLine::Kind;

// A missing file is represented by `exists` false and no bytes, so writers can treat it like an
// empty one. A file that cannot be read is kept distinct from that (readText gives nullopt), or a
// write would replace contents it never saw.
struct FileText {
    bool exists = false;
    mode_t mode = 0600;  // kept on rewrite; new files are owner-only
    std::string bytes;
};

// The result is false in every case, so a caller can report and leave in one statement.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// The file's bytes; nullopt (with `error`) when it exists but cannot be read.
std::optional<FileText> readText(const std::filesystem::path& file, std::string* error) {
    FileText text;
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the file type
    // check below then refuses it.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return text;
        fail(error, "Cannot read \"" + file.string() + "\": " + std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        fail(error, "Cannot read \"" + file.string() + "\": " + std::strerror(err));
        return std::nullopt;
    }
    text.exists = true;
    // The permission bits together with set-id and sticky bits, which store hands on to the
    // replacement.
    text.mode = st.st_mode & 07777;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal came before any byte was read; the read is simply repeated.
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            fail(error, "Cannot read \"" + file.string() + "\": " + std::strerror(err));
            return std::nullopt;
        }
        if (n == 0) break;
        text.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The line ending the file uses (that of its first line); CR LF when it has none.
std::string_view lineEnding(std::string_view text) {
    // Only the first LF is looked at: "a=1\nb=2\r\n" counts as an LF file. An LF at offset 0 has
    // no byte before it, hence the test of `lf` before the look back.
    std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos || (lf > 0 && text[lf - 1] == '\r')) return "\r\n";
    return "\n";
}

bool hasLineBreak(std::string_view text) {
    // The length is given because the set itself holds a NUL, at which a plain literal would end.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The names as trimmed; line breaks and NULs are refused before trimming.
bool checkSection(std::string_view section, std::string* error) {
    if (section.empty()) return fail(error, "An empty section name cannot be written.");
    // scanProfile ends a section name at the first ']', so "a]b" would read back as "a".
    if (section.find(']') != std::string_view::npos) {
        return fail(error, "The section name holds a character a profile file cannot store.");
    }
    return true;
}

bool checkKey(std::string_view key, std::string* error) {
    if (key.empty()) return fail(error, "An empty key name cannot be written.");
    // Each of these would read back as something else: the name ends at the first '=', a leading
    // ';' makes the line a comment, and a leading '[' is taken for the start of a header.
    if (key.find('=') != std::string_view::npos || key.front() == ';' || key.front() == '[') {
        return fail(error, "The key name holds a character a profile file cannot store.");
    }
    return true;
}

// Calls `visit(line)` for each line inside a section named `section`.
template <class Visit>
void forEachLineIn(const std::vector<ProfileLine>& lines, std::string_view section, Visit&& visit) {
    // Lines before the first header belong to no section. Each header sets the flag anew, so all
    // sections of the same name are visited, in file order.
    bool inside = false;
    for (const ProfileLine& line : lines) {
        if (line.kind == Kind::Section) {
            inside = equalsCaseBlind(line.name, section);
        } else if (inside) {
            visit(line);
        }
    }
}

// The first entry of that key in the sections of that name; nullptr when none.
const ProfileLine* findEntry(const std::vector<ProfileLine>& lines, std::string_view section, std::string_view key) {
    // The result points into `lines`, whose names and values are views of the file's text; both
    // must outlive its use.
    const ProfileLine* found = nullptr;
    forEachLineIn(lines, section, [&](const ProfileLine& line) {
        if (!found && line.kind == Kind::Entry && equalsCaseBlind(line.name, key)) found = &line;
    });
    return found;
}

bool store(const std::filesystem::path& file, const FileText& before, const std::string& after,
           std::string* error) {
    // An edit that changes nothing leaves the file alone, its modification time included.
    if (before.exists && after == before.bytes) return true;
    return qm::fs::replaceFile(file, after, before.mode, error);
}

}  // namespace

std::string getString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                      std::string_view defaultValue) {
    section = trimBlanks(section);
    key = trimBlanks(key);
    // No error is asked for: an unreadable file gives the default just as a missing one does.
    std::optional<FileText> text = readText(file, nullptr);
    if (!text || key.empty()) return std::string(defaultValue);
    const std::vector<ProfileLine> lines = scanProfile(text->bytes);
    const ProfileLine* found = findEntry(lines, section, key);
    // Quotes are taken off on reading only, while writeString stores the value as given. A value
    // with blanks at its ends therefore survives only when the caller writes it inside quotes.
    return found ? std::string(unquoted(found->value)) : std::string(defaultValue);
}

bool writeString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 const std::optional<std::string_view>& value, std::string* error) {
    // This has to come before the trimming, which counts CR as a blank and would silently drop one
    // at the end of a name.
    if (hasLineBreak(section) || hasLineBreak(key)) {
        return fail(error, "A section or key name holds a line break or NUL, which a profile file cannot store.");
    }
    section = trimBlanks(section);
    key = trimBlanks(key);
    if (!checkSection(section, error) || !checkKey(key, error)) return false;
    if (value && hasLineBreak(*value)) {
        return fail(error, "The value holds a line break or NUL, which a profile file cannot store.");
    }
    std::optional<FileText> text = readText(file, error);
    if (!text) return false;
    const std::string& old = text->bytes;
    const std::vector<ProfileLine> lines = scanProfile(old);

    if (!value) {
        std::string after;
        // The offset of the first old byte not yet copied or dropped. Deleting k from
        // "[a]\nk=1\nx=2\nk=3\n" copies bytes 0 to 3, moves on to 8, copies 8 to 11 and moves on
        // to 16, which leaves "[a]\nx=2\n".
        std::size_t kept = 0;
        bool removed = false;
        forEachLineIn(lines, section, [&](const ProfileLine& line) {
            if (line.kind == Kind::Entry && equalsCaseBlind(line.name, key)) {
                after.append(old, kept, line.begin - kept);
                kept = line.next;
                removed = true;
            }
        });
        // Must return before store, which would create a file that was missing.
        if (!removed) return true;  // no such key
        after.append(old, kept);
        return store(file, *text, after, error);
    }

    // The old value goes with its quotes and the blanks after it, while the line's ending stays.
    // In "k = 1 \r\n" the value begins at 4 and the content ends at 6, so writing 25 gives "k =
    // 25\r\n".
    if (const ProfileLine* entry = findEntry(lines, section, key)) {
        std::string after = old.substr(0, entry->valueBegin);
        after += *value;
        after.append(old, entry->contentEnd);
        return store(file, *text, after, error);
    }

    std::string_view eol = lineEnding(old);
    std::string newLine = std::string(key) + "=" + std::string(*value);

    // The last line of the first section of that name that is not blank or a
    // comment (its header when it has no such line).
    const ProfileLine* last = nullptr;
    bool inside = false;
    bool sectionSeen = false;
    for (const ProfileLine& line : lines) {
        if (line.kind == Kind::Section) {
            // The next header ends the search even if it bears the same name, so the key lands in
            // the first such section.
            if (sectionSeen && inside) break;
            inside = equalsCaseBlind(line.name, section);
            if (inside) {
                sectionSeen = true;
                last = &line;
            }
        } else if (inside && line.kind != Kind::Blank && line.kind != Kind::Comment) {
            // Lines that are neither entries nor headers count as well, so the new key goes below
            // them, but above the blank lines and comments that close the section.
            last = &line;
        }
    }
    std::string after;
    if (last) {
        after = old.substr(0, last->next);
        // When the line before is the unended last one of the file, the line break goes in front
        // of the new key, and the file still ends without one: "[a]" becomes "[a]\r\nk=1".
        if (last->ended) {
            after += newLine;
            after += eol;
        } else {
            after += eol;
            after += newLine;
        }
        after.append(old, last->next);
    } else {
        after = old;
        if (!after.empty()) {
            // First an unended last line is closed, then the separating blank line is added. Text
            // that is not empty yields at least one line, so lines.back() exists here.
            if (after.back() != '\n') after += eol;
            if (lines.back().kind != Kind::Blank) after += eol;  // the blank line before it
        }
        after += "[";
        after += section;
        after += "]";
        after += eol;
        after += newLine;
        after += eol;
    }
    return store(file, *text, after, error);
}

bool deleteSection(const std::filesystem::path& file, std::string_view section, std::string* error) {
    section = trimBlanks(section);
    std::optional<FileText> text = readText(file, error);
    if (!text) return false;
    const std::string& old = text->bytes;
    std::string after;
    bool inside = false;
    bool removed = false;
    for (const ProfileLine& line : scanProfile(old)) {
        // The flag is set before the test below, so a matching header goes with its section, and
        // the next header of another name is kept.
        if (line.kind == Kind::Section) inside = equalsCaseBlind(line.name, section);
        if (inside) {
            removed = true;
        } else {
            // Whole ranges up to `next` are copied, so the kept lines retain their own endings,
            // even in a file that mixes them.
            after.append(old, line.begin, line.next - line.begin);
        }
    }
    // As with deleting a key, a missing file must not reach store and be created empty.
    if (!removed) return true;
    return store(file, *text, after, error);
}

std::vector<std::string> sectionNames(const std::filesystem::path& file) {
    std::vector<std::string> names;
    std::optional<FileText> text = readText(file, nullptr);
    if (!text) return names;
    for (const ProfileLine& line : scanProfile(text->bytes)) {
        if (line.kind != Kind::Section) continue;
        bool seen = false;
        // A linear search keeps the names in file order and in the spelling that came first.
        for (const std::string& name : names) seen = seen || equalsCaseBlind(name, line.name);
        if (!seen) names.emplace_back(line.name);
    }
    return names;
}

std::vector<std::string> keyNames(const std::filesystem::path& file, std::string_view section) {
    section = trimBlanks(section);
    std::vector<std::string> names;
    std::optional<FileText> text = readText(file, nullptr);
    if (!text) return names;
    const std::vector<ProfileLine> lines = scanProfile(text->bytes);
    forEachLineIn(lines, section, [&](const ProfileLine& line) {
        // A line such as "=x" is an entry with an empty name; it is left out, as getString finds
        // no value for an empty key either.
        if (line.kind != Kind::Entry || line.name.empty()) return;
        for (const std::string& name : names) {
            if (equalsCaseBlind(name, line.name)) return;
        }
        names.emplace_back(line.name);
    });
    return names;
}

}  // namespace qm::ini
