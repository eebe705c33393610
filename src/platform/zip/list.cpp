// Listing the members of an archive.
#include "platform/zip/archive_handle.h"
#include "platform/zip/zip.h"

namespace qm::zip {

// Fails as a whole: one entry that cannot be read gives nullopt and discards those read before it,
// whereas extract() reports such an entry and goes on.
std::optional<std::vector<Entry>> list(const std::filesystem::path& zipPath, std::string* error) {
    std::string openError;
    ArchiveHandle archive = openForReading(zipPath, &openError);
    if (!archive) {
        if (error) *error = zipPath.string() + ": " + openError + ".";
        return std::nullopt;
    }
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<Entry> entries;
    // A negative count would turn into a huge size in the cast, so it reserves nothing; the loop
    // below then does not run either.
    entries.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) < 0 ||
            !(st.valid & ZIP_STAT_NAME)) {
            if (error) *error = zipPath.string() + ": " + zip_strerror(archive.get()) + ".";
            return std::nullopt;
        }
        Entry entry;
        entry.name = st.name;
        // libzip marks in valid which fields it filled in; those it left out keep the defaults of
        // Entry, such as size 0.
        if (st.valid & ZIP_STAT_SIZE) entry.size = st.size;
        if (st.valid & ZIP_STAT_COMP_SIZE) entry.compressedSize = st.comp_size;
        if (st.valid & ZIP_STAT_ENCRYPTION_METHOD) entry.encrypted = st.encryption_method != ZIP_EM_NONE;
        if (st.valid & ZIP_STAT_MTIME) entry.modified = std::chrono::system_clock::from_time_t(st.mtime);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace qm::zip
