/*
 * Ties the life of a uniquely named folder on disk to an object.
 */
#include "temp_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace qm::bench {

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp overwrites the six X in pattern, so path is taken from it afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
    path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

}  // namespace qm::bench
