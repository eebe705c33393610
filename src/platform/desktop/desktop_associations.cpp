#include "platform/desktop/desktop_associations.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/ascii.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"

namespace qm::desktop {

namespace stdfs = std::filesystem;

namespace {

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
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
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

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

stdfs::path fromEnvironment(const char* variable, const char* belowHome) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return stdfs::path(home ? home : "") / belowHome;
}

}  // namespace

DesktopPaths DesktopPaths::fromEnvironment() {
    return {desktop::fromEnvironment("XDG_DATA_HOME", ".local/share"),
            desktop::fromEnvironment("XDG_CONFIG_HOME", ".config")};
}

std::string mimeTypeOf(std::string_view extension) { return std::string(kMimePrefix) + lowerCase(extension); }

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

bool DesktopAssociations::isAssociated(std::string_view extension) const {
    return usableExtension(extension) && stdfs::exists(packageFile(extension));
}

std::vector<std::string> DesktopAssociations::associatedExtensions() const {
    std::vector<std::string> extensions;
    std::error_code ec;
    for (const auto& entry : stdfs::directory_iterator(paths_.dataHome / "mime" / "packages", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kPackagePrefix) && name.ends_with(".xml"))
            extensions.push_back(upperCase(name.substr(kPackagePrefix.size(), name.size() - kPackagePrefix.size() - 4)));
    }
    std::sort(extensions.begin(), extensions.end());
    return extensions;
}

bool DesktopAssociations::writeDesktopFile(std::string* error) const {
    std::string types;
    for (const std::string& extension : associatedExtensions()) types += mimeTypeOf(extension) + ";";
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
    const proc::StartResult result =
        proc::start("update-mime-database", {(paths_.dataHome / "mime").string()}, proc::Wait::Yes);
    if (!result.started || result.exitCode != 0) {
        setError(error, "update-mime-database failed" + (result.error.empty() ? "" : ": " + result.error));
        return false;
    }
    return true;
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
    if (!fs::makeFolders(packageFile(extension).parent_path(), error)) return false;
    if (!fs::writeFile(packageFile(extension), package, false, error)) return false;
    if (!writeDesktopFile(error)) return false;
    if (!refreshMimeCache(error)) return false;
    // xdg-mime writes the default into $XDG_CONFIG_HOME/mimeapps.list.
    if (!fs::makeFolders(paths_.configHome, error)) return false;
    const proc::StartResult result = proc::start("xdg-mime", {"default", kDesktopFileName, type}, proc::Wait::Yes);
    if (!result.started || result.exitCode != 0) {
        setError(error, "xdg-mime default failed" + (result.error.empty() ? "" : ": " + result.error));
        return false;
    }
    return true;
}

bool DesktopAssociations::dissociate(std::string_view extension, std::string* error) {
    if (!usableExtension(extension)) return true;  // nothing of ours can be there
    const bool hadPackage = stdfs::exists(packageFile(extension));
    if (hadPackage && !fs::removeFile(packageFile(extension), error)) return false;

    // The default in mimeapps.list goes only when it is our entry.
    const stdfs::path list = paths_.configHome / "mimeapps.list";
    if (const auto text = fs::readFile(list)) {
        const std::string ours = mimeTypeOf(extension) + "=" + kDesktopFileName;
        std::istringstream in(*text);
        std::string kept;
        std::string line;
        bool changed = false;
        while (std::getline(in, line)) {
            if (line == ours || line == ours + ";") {
                changed = true;
                continue;
            }
            kept += line + "\n";
        }
        if (changed && !fs::writeFile(list, kept, false, error)) return false;
    }
    if (!hadPackage) return true;
    if (stdfs::exists(desktopFile()) && !writeDesktopFile(error)) return false;
    return refreshMimeCache(error);
}

}  // namespace qm::desktop
