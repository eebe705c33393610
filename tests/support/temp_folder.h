// A temporary folder for one test, removed with everything in it when the
// test ends, and small byte-level file helpers the tests share.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace qm::testsupport {

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites bytes of an existing file in place.
inline void patchBytes(const std::filesystem::path& file, std::size_t offset, std::string_view bytes) {
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(offset));
    io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's permission bits (e.g. 0600).
inline unsigned fileMode(const std::filesystem::path& file) {
    return static_cast<unsigned>(std::filesystem::status(file).permissions()) & 0777u;
}

inline std::filesystem::path makeTempFolder(const char* prefix = "qmtest") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// Removes the folder even where a test took away its own write rights.
inline void removeTempFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(folder, ec);
}

class TempFolder {
public:
    explicit TempFolder(const char* prefix = "qmtest") : path_(makeTempFolder(prefix)) {}
    ~TempFolder() { removeTempFolder(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A test fixture with a fresh folder in dir_.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = makeTempFolder(); }
    void TearDown() override { removeTempFolder(dir_); }

    // Writes a file below dir_ (folders made as needed); executable sets 0755.
    std::filesystem::path put(const std::filesystem::path& rel, std::string_view bytes, bool executable = false) {
        const auto p = dir_ / rel;
        std::filesystem::create_directories(p.parent_path());
        writeBytes(p, bytes);
        if (executable) ::chmod(p.c_str(), 0755);
        return p;
    }
    static std::string slurp(const std::filesystem::path& p) { return readBytes(p); }
    static unsigned mode(const std::filesystem::path& p) { return fileMode(p); }

    std::filesystem::path dir_;
};

}  // namespace qm::testsupport
