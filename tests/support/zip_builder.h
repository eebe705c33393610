// Building zip archives for tests with libzip directly, so member names are
// exactly as given (also ones our packer would never write: "../x", absolute
// names, links), optionally with the classic zip password.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qm::testsupport {

struct ZipMember {
    std::string name;  // a name ending in '/' is a folder
    std::string bytes;
    bool link = false;  // stored as a Unix symbolic link to `bytes`
};

inline void buildZip(const std::filesystem::path& path, const std::vector<ZipMember>& members,
                     const std::string& password = "") {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const ZipMember& m : members) {
        zip_source_t* src = zip_source_buffer(z, m.bytes.data(), m.bytes.size(), 0);
        zip_int64_t i = m.name.back() == '/' ? zip_dir_add(z, m.name.c_str(), ZIP_FL_ENC_RAW)
                                             : zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_RAW);
        if (m.name.back() == '/') zip_source_free(src);
        EXPECT_GE(i, 0) << m.name << ": " << zip_strerror(z);
        if (m.link) zip_file_set_external_attributes(z, i, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        if (!password.empty()) zip_file_set_encryption(z, i, ZIP_EM_TRAD_PKWARE, password.c_str());
    }
    EXPECT_EQ(zip_close(z), 0);
}

}  // namespace qm::testsupport
