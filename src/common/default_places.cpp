#include "common/default_places.h"

#include <cstdlib>

namespace qm::common {

std::filesystem::path defaultPlacesRoot() {
    const char* home = std::getenv("HOME");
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
    }
    return root.string();
}

std::string defaultPlace(DefaultPlace place) { return defaultPlace(place, defaultPlacesRoot()); }

}  // namespace qm::common
