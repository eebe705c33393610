/*
 * Builds default folder and file paths as plain text below one root. The overloads without a root
 * take it from defaultPlacesRoot on each call, so a changed HOME takes effect at the next call.
 * Nothing here touches the disk: a returned path need not exist.
 */
#include "common/default_places.h"

#include <cstdlib>

namespace qm::common {

std::filesystem::path defaultPlacesRoot() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; used as a root it would make every place a relative path.
    if (home != nullptr && *home != '\0') return home;
    return "/";
}

std::string defaultPlace(DefaultPlace place, const std::filesystem::path& root) {
    switch (place) {
    case DefaultPlace::DriveRoot:
        return root.string();
    case DefaultPlace::AltaPointData:
        return (root / "Alta").string();
    case DefaultPlace::PracticeForms:
        return (root / "Forms").string();
    case DefaultPlace::EarlierProgram:
        return (root / "OA").string();
    }
    // Reached only by a value outside the enumerators, which gets the root.
    return root.string();
}

std::string defaultPlace(DefaultPlace place) { return defaultPlace(place, defaultPlacesRoot()); }

std::vector<std::string> practiceSystemSettingsFiles(const std::filesystem::path& root) {
    const std::filesystem::path programs = root / "Program Files";
    // The order matters, because callers try the entries from first to last.
    return {
        (programs / "NDCLytec" / "Lmlocal.dat").string(),
        (programs / "Lytec Systems" / "Lytec Medical XE" / "Lmlocal.dat").string(),
        (programs / "Lytec Systems" / "Lytec Medical 2001" / "Lmlocal.dat").string(),
        (programs / "Lytec Systems" / "Lytec Medical 2000" / "Lmlocal.dat").string(),
        (programs / "Lytec Systems" / "Lytec Medical 98" / "Lmlocal.dat").string(),
    };
}

std::vector<std::string> practiceSystemSettingsFiles() { return practiceSystemSettingsFiles(defaultPlacesRoot()); }

}  // namespace qm::common
