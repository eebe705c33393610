// Finding files by name without regard to letter case, and listing folders.
#include <algorithm>
#include <system_error>

#include "platform/fs/detail.h"
#include "platform/fs/fs.h"
#include "platform/ascii.h"

namespace stdfs = std::filesystem;

namespace qm::fs {

using ascii::equalsCaseBlind;

namespace {

// Case-blind order with the exact bytes as tie-break, so the order is total.
bool lessCaseBlind(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so that bytes from 0x80 up sort after ASCII whether or not plain
        // char is signed.
        const auto ca = static_cast<unsigned char>(ascii::lower(a[i]));
        const auto cb = static_cast<unsigned char>(ascii::lower(b[i]));
        if (ca != cb) return ca < cb;
    }
    // The shorter name comes first when it begins the longer one: "AB" before "abc". Names that
    // differ in case only fall through to the byte order: "A.TXT" before "a.txt".
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// A single name inside a folder: no separator, not "." or "..".
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}
}  // namespace

std::optional<stdfs::path> findCaseBlind(const stdfs::path& folder, std::string_view name) {
    if (!isPlainName(name)) return std::nullopt;
    // The iterator needs a folder to open, so an empty one becomes "."; the result is still built
    // from `folder`, so a bare name comes back without "./" before it.
    const stdfs::path dir = folder.empty() ? stdfs::path(".") : folder;
    stdfs::path exact = folder / std::string(name);
    // An exact hit spares reading the whole folder.
    if (detail::present(exact)) return exact;

    std::error_code ec;
    stdfs::directory_iterator it(dir, ec), end;
    if (ec) return std::nullopt;
    std::optional<std::string> best;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::string candidate = it->path().filename().string();
        // Every entry has to be seen, as a later one may sort lower: asked for "data.txt" with
        // "Data.txt" and "DATA.TXT" on disk, the answer is "DATA.TXT", since 'A' sorts before 'a'.
        if (equalsCaseBlind(candidate, name) && (!best || lessCaseBlind(candidate, *best)))
            best = std::move(candidate);
    }
    if (!best) return std::nullopt;
    return folder / *best;
}

stdfs::path resolveCaseBlind(const stdfs::path& path) {
    // A path that ends in '/' has no last component to look up.
    if (!path.has_filename()) return path;
    if (auto found = findCaseBlind(path.parent_path(), path.filename().string())) return *found;
    return path;
}

bool exists(const stdfs::path& path) {
    std::error_code ec;
    return stdfs::exists(resolveCaseBlind(path), ec);
}

bool isFolder(const stdfs::path& path) {
    std::error_code ec;
    return stdfs::is_directory(resolveCaseBlind(path), ec);
}

std::vector<Entry> list(const stdfs::path& folder, std::string_view pattern, ListKind kind) {
    std::vector<Entry> out;
    std::error_code ec;
    const stdfs::path dir = folder.empty() ? stdfs::path(".") : folder;
    stdfs::directory_iterator it(dir, ec), end;
    if (ec) return out;
    for (; it != end; it.increment(ec)) {
        // A read error midway ends the walk; the entries found so far are still sorted and
        // returned.
        if (ec) break;
        Entry e;
        e.name = it->path().filename().string();
        if (e.name.empty() || e.name.front() == '.') continue;
        if (!wildcardMatch(pattern, e.name)) continue;
        // Kept apart from `ec`, so that one entry that cannot be queried does not end the walk. A
        // link to a missing file, for example, is listed as a file with size 0 and the default
        // time.
        std::error_code sec;
        e.isFolder = it->is_directory(sec);  // follows links
        e.isLink = it->is_symlink(sec);
        if (kind == ListKind::Files && e.isFolder) continue;
        if (kind == ListKind::Folders && !e.isFolder) continue;
        e.path = folder / e.name;
        if (!e.isFolder) {
            const auto size = it->file_size(sec);
            e.size = sec ? 0 : size;
        }
        const auto when = it->last_write_time(sec);
        if (!sec) e.lastWrite = when;
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return lessCaseBlind(a.name, b.name); });
    return out;
}

}  // namespace qm::fs
