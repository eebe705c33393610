// Packing files into an archive, optionally with the classic zip password.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <system_error>

#include "platform/zip/archive_handle.h"
#include "platform/zip/zip.h"

namespace qm::zip {

namespace {
namespace stdfs = std::filesystem;

struct Input {
    stdfs::path file;
    std::string member;
};

// The member name for a file: its name alone, or its path without the root.
std::optional<std::string> memberName(const stdfs::path& file, bool storePaths, std::string* why) {
    if (!storePaths) return file.filename().string();
    stdfs::path relative = file.relative_path().lexically_normal();
    std::string name = relative.generic_string();
    if (name.empty() || name == "." || name.starts_with("../") || name == "..") {
        *why = "the path leaves its folder and cannot be stored";
        return std::nullopt;
    }
    return name;
}

void addError(AddResult& result, std::string text) {
    ++result.errorCount;
    result.errors.push_back(std::move(text));
}
}  // namespace

AddResult addFiles(const stdfs::path& zipPath, const std::vector<stdfs::path>& files,
                   const AddOptions& options) {
    AddResult result;
    const std::string& password = options.password;
    if (password.find('\0') != std::string::npos) {
        addError(result, "The zip password may not hold a NUL character.");
        return result;
    }
    if (files.empty()) {
        addError(result, "No files to add to " + zipPath.string() + ".");
        return result;
    }

    // Check every input first: the archive is touched only when all can go in.
    std::vector<Input> inputs;
    std::set<std::string> names;
    for (const stdfs::path& file : files) {
        std::error_code ec;
        if (!stdfs::is_regular_file(file, ec)) {
            addError(result, file.string() + ": file not found.");
            continue;
        }
        std::string why;
        std::optional<std::string> member = memberName(file, options.storePaths, &why);
        if (!member) {
            addError(result, file.string() + ": " + why + ".");
            continue;
        }
        if (!names.insert(*member).second) {
            addError(result, file.string() + ": another file is already added as \"" + *member + "\".");
            continue;
        }
        inputs.push_back({file, *member});
    }
    if (result.errorCount > 0) return result;

    // With a password the archive is owner-only. libzip writes a temporary
    // file and renames it over the archive, giving it the mode of the file
    // it replaces, so the archive is set to 0600 before libzip opens it.
    bool createdHere = false;
    if (!password.empty()) {
        int fd = ::open(zipPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            createdHere = true;
        } else if (errno == EEXIST) {
            ::chmod(zipPath.c_str(), 0600);
        }
    }
    auto dropCreated = [&] {
        if (createdHere) ::unlink(zipPath.c_str());
    };

    // An empty file (also the one just made) holds no members to keep, and
    // libzip reads it as no archive at all.
    int flags = ZIP_CREATE;
    std::error_code sizeError;
    if (options.mode == AddMode::Replace || createdHere ||
        (stdfs::is_regular_file(zipPath, sizeError) && stdfs::file_size(zipPath, sizeError) == 0))
        flags |= ZIP_TRUNCATE;
    std::string openError;
    ArchiveHandle archive = openArchive(zipPath, flags, &openError);
    if (!archive) {
        addError(result, zipPath.string() + ": cannot open the zip file: " + openError + ".");
        dropCreated();
        return result;
    }

    for (const Input& input : inputs) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_file_create(input.file.c_str(), 0, -1, &error);
        if (!source) {
            addError(result, input.file.string() + ": " + zip_error_strerror(&error) + ".");
            zip_error_fini(&error);
            continue;
        }
        zip_error_fini(&error);
        zip_int64_t index = zip_file_add(archive.get(), input.member.c_str(), source, ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            addError(result, input.file.string() + ": " + zip_strerror(archive.get()) + ".");
            continue;
        }
        if (!password.empty() &&
            zip_file_set_encryption(archive.get(), static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                    password.c_str()) < 0) {
            addError(result, input.file.string() + ": cannot encrypt: " + zip_strerror(archive.get()) + ".");
        }
    }
    if (result.errorCount > 0) {
        archive.reset();  // discarded: the archive stays as it was
        dropCreated();
        return result;
    }

    if (zip_close(archive.get()) < 0) {
        addError(result, zipPath.string() + ": cannot write the zip file: " + zip_strerror(archive.get()) + ".");
        archive.reset();
        dropCreated();
        return result;
    }
    archive.release();  // zip_close freed it
    return result;
}

}  // namespace qm::zip
