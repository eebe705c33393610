// Builds the demo's support archive: make_support_archive <fixtures-folder>
// <data-folder> writes <data-folder>/Support.zip with the support archive's
// default password (used by scripts/demo). When the data folder holds the
// master list MCARRIER.dbf, every carrier on it gets support files.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "common/technician_login.h"
#include "platform/registry/registry.h"
#include "support_archive.h"
#include "../tests/setup/demo_archive.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <fixtures-folder> <data-folder>\n", argv[0]);
        return 2;
    }
    try {
        // A settings store of its own, never written, gives the default.
        qm::reg::Store store(std::filesystem::path(argv[2]) / ".qm-archive-settings");
        const std::string password = qm::common::supportArchivePassword(store);
        const std::filesystem::path data = argv[2];
        const bool masters = std::filesystem::exists(data / "MCARRIER.dbf");
        const bool ok = qm::testsupport::makeSupportArchive(
            data, password,
            masters ? qm::testsupport::demoArchiveMembers(argv[1], data) : qm::testsupport::supportArchiveMembers(argv[1]));
        if (!ok) {
            std::fprintf(stderr, "make_support_archive: the archive could not be written\n");
            return 1;
        }
        std::printf("Support.zip made in %s\n", argv[2]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_support_archive: %s\n", e.what());
        return 1;
    }
}
