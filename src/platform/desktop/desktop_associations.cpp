/*
 * Registers file extensions for the current user by writing three kinds of file: a MIME package
 * per extension, one desktop entry, and a default line in mimeapps.list. The package folder is the
 * record of what is registered: the desktop entry's type list is rebuilt from the packages found
 * there, so a package must be written or removed before the entry is. The MIME cache is refreshed
 * after both, and the folder of that cache is cleared only after the refresh. Failures come back
 * as false with a text in the optional error string, and steps already done are not rolled back.
 */
#include "platform/desktop/desktop_associations.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/ascii.h"
#include "platform/fs/fs.h"
#include "platform/fs/link_target.h"
#include "platform/process/process.h"

namespace qm::desktop {

namespace stdfs = std::filesystem;

namespace {

// mimeapps.list text with `entry` ("type=app;") as its type's default: the
// type's line in [Default Applications] replaced, or added there (with the
// section when there is none); every other line kept.
std::string withDefault(const std::string& text, const std::string& entry) {
    // The key keeps its "=", so the line of "application/x-quillmark-unc" is not mistaken for that
    // of "application/x-quillmark-unc2", which begins with the same letters.
    const std::string key = entry.substr(0, entry.find('=') + 1);
    std::istringstream in(text);
    std::string out;
    std::string line;
    bool inDefaults = false;
    bool placed = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            // The defaults section ends at this heading without a line for the type, so the entry
            // must go in before the heading is copied; after it, the entry would belong to the
            // next section.
            if (inDefaults && !placed) {
                out += entry + "\n";
                placed = true;
            }
            inDefaults = line == "[Default Applications]";
        } else if (inDefaults && line.rfind(key, 0) == 0) {
            // The first line of the type is replaced where it stands and later ones in the section
            // are dropped, so the type ends up with one default there.
            if (!placed) out += entry + "\n";
            placed = true;
            continue;
        }
        out += line + "\n";
    }
    // Reached without a place when the text ends inside the defaults section, which needs only the
    // entry, or has no such section, which needs the heading too. Empty text thus becomes the
    // heading and the entry.
    if (!placed) out += (inDefaults ? "" : "[Default Applications]\n") + entry + "\n";
    return out;
}

// associatedExtensions reads extensions back out of file names by this prefix, so changing it
// would orphan the packages already written.
constexpr std::string_view kPackagePrefix = "quillmark-";
constexpr std::string_view kMimePrefix = "application/x-quillmark-";

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii::lower(c);
    return out;
}

std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii::upper(c);
    return out;
}

// The program's path as one argument of an Exec line: quoted, with the
// characters that quoting reserves escaped, then escaped again for the
// desktop file's string form.
std::string execArgument(const std::string& path) {
    // Two passes, in this order: the first escapes for the quoted argument, the second doubles
    // each backslash, including those the first one added. The path /opt/a$b becomes "/opt/a\$b"
    // and then "/opt/a\\$b"; a backslash in the path ends up as four.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        // A single % would start a field code such as %f in an Exec line; doubled, it stands for
        // itself.
        if (c == '%') quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

// Callers may pass null when they do not want the reason.
void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// A variable counts only when it holds an absolute path; an unset, empty or relative value falls
// back to the folder below $HOME.
stdfs::path fromEnvironment(const char* variable, const char* belowHome) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return stdfs::path(home ? home : "") / belowHome;
}

}  // namespace

DesktopPaths DesktopPaths::fromEnvironment() {
    // The namespace must be spelled out: inside this member the plain name finds the member
    // itself, not the helper above.
    DesktopPaths paths{desktop::fromEnvironment("XDG_DATA_HOME", ".local/share"),
                       desktop::fromEnvironment("XDG_CONFIG_HOME", ".config"),
                       {}};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= list.size()) {
        // A missing colon is clamped to the end of the list, so the last piece is handled like the
        // others and start then moves past the size, which ends the loop. For "/a:/b" the pieces
        // are cut at 2 and 5, and start goes 0, 3, 6. Empty and relative pieces are skipped.
        const std::size_t colon = std::min(list.find(':', start), list.size());
        const std::string dir = list.substr(start, colon - start);
        if (!dir.empty() && dir.front() == '/') paths.dataDirs.emplace_back(dir);
        start = colon + 1;
    }
    return paths;
}

// Lower-casing here and in packageFile makes "UNC" and "unc" one type with one package file.
std::string mimeTypeOf(std::string_view extension) { return std::string(kMimePrefix) + lowerCase(extension); }

// The gate before an extension goes into a path, XML text or a mimeapps.list line: without dots,
// slashes, quotes, angle brackets, semicolons or line breaks it can neither leave the packages
// folder nor need escaping.
bool usableExtension(std::string_view extension) {
    if (extension.empty() || extension.size() > 16) return false;
    return std::all_of(extension.begin(), extension.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

stdfs::path DesktopAssociations::desktopFile() const { return paths_.dataHome / "applications" / kDesktopFileName; }

stdfs::path DesktopAssociations::packageFile(std::string_view extension) const {
    return paths_.dataHome / "mime" / "packages" / (std::string(kPackagePrefix) + lowerCase(extension) + ".xml");
}

// Databases are searched in order, the user's first, and the first matching line decides; the
// weight in front is not compared.
std::string DesktopAssociations::otherTypeFor(std::string_view extension) const {
    if (!usableExtension(extension)) return {};
    const std::string glob = "*." + lowerCase(extension);
    std::vector<stdfs::path> databases = {paths_.dataHome / "mime"};
    for (const stdfs::path& dir : paths_.dataDirs) databases.push_back(dir / "mime");
    for (const stdfs::path& database : databases) {
        // globs2: one "weight:type:pattern[:flags]" a line; patterns are
        // matched without regard to letter case unless flagged "cs".
        const auto text = fs::readFile(database / "globs2");
        if (!text) continue;
        std::istringstream in(*text);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line.front() == '#') continue;
            const std::size_t first = line.find(':');
            const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
            if (second == std::string::npos) continue;
            // In "50:text/plain:*.txt" the colons are at 2 and 13, so the type is the 10
            // characters from 3 and the pattern starts at 14.
            const std::string type = line.substr(first + 1, second - first - 1);
            std::string pattern = line.substr(second + 1);
            const std::size_t flags = pattern.find(':');
            const bool caseSensitive = flags != std::string::npos && pattern.find("cs", flags) != std::string::npos;
            if (flags != std::string::npos) pattern.resize(flags);
            // Our own packages appear in the user's database after a refresh; without this skip an
            // associated extension would be reported as taken by another type.
            if (type.starts_with(kMimePrefix)) continue;
            // A case-sensitive pattern is held against the extension as the caller spelled it,
            // others against the lower-cased glob.
            if (caseSensitive ? pattern == "*." + std::string(extension) : lowerCase(pattern) == glob) return type;
        }
    }
    return {};
}

bool DesktopAssociations::isAssociated(std::string_view extension) const {
    return usableExtension(extension) && stdfs::exists(packageFile(extension));
}

std::vector<std::string> DesktopAssociations::associatedExtensions() const {
    std::vector<std::string> extensions;
    std::error_code ec;
    // With the error code, a packages folder that is not there gives an empty loop, and so an
    // empty list, instead of an exception.
    for (const auto& entry : stdfs::directory_iterator(paths_.dataHome / "mime" / "packages", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kPackagePrefix) && name.ends_with(".xml"))
            extensions.push_back(upperCase(name.substr(kPackagePrefix.size(), name.size() - kPackagePrefix.size() - 4)));
    }
    // Directory order is unspecified; sorting keeps the result, and the MimeType line built from
    // it, stable.
    std::sort(extensions.begin(), extensions.end());
    return extensions;
}

// Takes no extension, since it derives the whole entry from the packages on disk at this moment.
// With packages for ABC and UNC the type list is
// "application/x-quillmark-abc;application/x-quillmark-unc;".
bool DesktopAssociations::writeDesktopFile(std::string* error) const {
    std::string types;
    for (const std::string& extension : associatedExtensions()) types += mimeTypeOf(extension) + ";";
    if (types.empty()) {  // no type of ours is left: neither is the entry
        std::error_code ec;
        if (stdfs::exists(desktopFile(), ec) && !fs::removeFile(desktopFile(), error)) return false;
        stdfs::remove(desktopFile().parent_path(), ec);  // only when empty
        return true;
    }
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quillmark\n"
        "Comment=Electronic medical claims\n"
        "Exec=" + execArgument(programPath_) + " %f\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "MimeType=" + types + "\n";
    if (!fs::makeFolders(desktopFile().parent_path(), error)) return false;
    return fs::writeFile(desktopFile(), text, false, error);
}

bool DesktopAssociations::refreshMimeCache(std::string* error) const {
    // Waits for the program to end, because its exit code decides the result and dissociate goes
    // on to inspect the files it leaves.
    const proc::StartResult result =
        proc::start("update-mime-database", {(paths_.dataHome / "mime").string()}, proc::Wait::Yes);
    if (!result.started || result.exitCode != 0) {
        setError(error, "update-mime-database failed" + (result.error.empty() ? "" : ": " + result.error));
        return false;
    }
    return true;
}

void DesktopAssociations::removeEmptyMimeDatabase() const {
    const stdfs::path mime = paths_.dataHome / "mime";
    std::error_code ec;
    // A packages folder that is missing or cannot be read does not count as empty, so the database
    // is then left alone.
    if (!stdfs::is_directory(mime, ec) || !stdfs::is_empty(mime / "packages", ec)) return;
    static const char* const made[] = {"XMLnamespaces", "aliases", "generic-icons", "globs", "globs2",  "icons",
                                       "magic",         "mime.cache", "subclasses", "treemagic", "types", "version"};
    const auto isMade = [](const stdfs::directory_entry& entry) {
        const std::string name = entry.path().filename().string();
        std::error_code e;
        if (entry.is_regular_file(e))
            return std::find(std::begin(made), std::end(made), name) != std::end(made);
        // A link to a folder counts as foreign, which keeps the whole database.
        if (!entry.is_directory(e) || entry.is_symlink(e)) return false;
        if (name == "packages") return true;  // empty, checked above
        // A media type's folder holds the XML files the cache was built from.
        for (const auto& inner : stdfs::directory_iterator(entry.path(), e))
            if (!inner.is_regular_file(e) || inner.path().extension() != ".xml") return false;
        // A folder that could not be listed counts as foreign too.
        return !e;
    };
    // Paths are collected first and removed only once every entry has passed, so one foreign entry
    // leaves the database whole rather than half deleted.
    std::vector<stdfs::path> remove;
    for (const auto& entry : stdfs::directory_iterator(mime, ec)) {
        if (!isMade(entry)) return;  // something else lives there: leave it all
        remove.push_back(entry.path());
    }
    if (ec) return;
    for (const stdfs::path& path : remove) stdfs::remove_all(path, ec);
    stdfs::remove(mime, ec);
}

bool DesktopAssociations::associate(std::string_view extension, std::string* error) {
    if (!usableExtension(extension)) {
        setError(error, "\"" + std::string(extension) + "\" cannot name a desktop file type");
        return false;
    }
    const std::string type = mimeTypeOf(extension);
    const std::string package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" + type + "\">\n"
        "    <comment>Quillmark " + upperCase(extension) + " file</comment>\n"
        "    <glob pattern=\"*." + lowerCase(extension) + "\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    // The package comes first because writeDesktopFile lists this folder to learn the types, and
    // the refresh builds the cache from it.
    if (!fs::makeFolders(packageFile(extension).parent_path(), error)) return false;
    if (!fs::writeFile(packageFile(extension), package, false, error)) return false;
    if (!writeDesktopFile(error)) return false;
    if (!refreshMimeCache(error)) return false;
    // The default goes into $XDG_CONFIG_HOME/mimeapps.list, as xdg-mime
    // default would put it, but through a link the user keeps there.
    if (!fs::makeFolders(paths_.configHome, error)) return false;
    const auto list = fs::linkTarget(paths_.configHome / "mimeapps.list", error);
    if (!list) return false;
    return fs::writeFile(*list, withDefault(fs::readFile(*list).value_or(""), type + "=" + kDesktopFileName + ";"),
                         false, error);
}

bool DesktopAssociations::dissociate(std::string_view extension, std::string* error) {
    if (!usableExtension(extension)) return true;  // nothing of ours can be there
    // Noted before the removal, since it decides below whether the entry and the cache have to be
    // brought up to date.
    const bool hadPackage = stdfs::exists(packageFile(extension));
    if (hadPackage && !fs::removeFile(packageFile(extension), error)) return false;

    // The default in mimeapps.list goes only when it is our entry; a list
    // left with nothing but its section headings goes too.
    const auto linked = fs::linkTarget(paths_.configHome / "mimeapps.list", error);
    if (!linked) return false;
    const stdfs::path& list = *linked;
    if (const auto text = fs::readFile(list)) {
        const std::string ours = mimeTypeOf(extension) + "=" + kDesktopFileName;
        std::istringstream in(*text);
        std::string kept;
        std::string line;
        bool changed = false;
        bool anyEntry = false;
        while (std::getline(in, line)) {
            // Whole lines are compared, so a default naming another program, or ours followed by
            // further ones, is kept.
            if (line == ours || line == ours + ";") {
                changed = true;
                continue;
            }
            // Blank lines and section headings do not count as content; anything else, a # comment
            // included, keeps the list from being removed.
            if (line.find_first_not_of(" \t\r") != std::string::npos && line.front() != '[') anyEntry = true;
            kept += line + "\n";
        }
        // A list the user links to stays, emptied.
        const bool linkedList = list != paths_.configHome / "mimeapps.list";
        if (changed && !anyEntry && !linkedList) {
            if (!fs::removeFile(list, error)) return false;
        } else if (changed && !fs::writeFile(list, kept, false, error)) {
            return false;
        }
    }
    if (!hadPackage) return true;
    if (stdfs::exists(desktopFile()) && !writeDesktopFile(error)) return false;
    if (!refreshMimeCache(error)) return false;
    // Must follow the refresh, which writes cache files into the very folder this may remove.
    removeEmptyMimeDatabase();
    return true;
}

}  // namespace qm::desktop
