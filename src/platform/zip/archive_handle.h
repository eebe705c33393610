// An open libzip archive that is discarded (never half written) unless the
// owner closes it on purpose.
#pragma once

#include <zip.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qm::zip {

struct ArchiveDiscard {
    void operator()(zip_t* archive) const {
        if (archive) zip_discard(archive);
    }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveDiscard>;

// Opens with libzip's flags; on failure returns null and libzip's reason.
inline ArchiveHandle openArchive(const std::filesystem::path& path, int flags, std::string* error) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), flags, &code);
    if (!archive && error) {
        zip_error_t detail;
        zip_error_init_with_code(&detail, code);
        *error = zip_error_strerror(&detail);
        zip_error_fini(&detail);
    }
    return ArchiveHandle(archive);
}

// Opens an archive to read. An empty file is refused: libzip would take it
// for an archive without members.
inline ArchiveHandle openForReading(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0) {
        if (error) *error = "Not a zip archive (the file is empty)";
        return nullptr;
    }
    return openArchive(path, ZIP_RDONLY, error);
}

}  // namespace qm::zip
