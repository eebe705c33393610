// Turns a folder of sample tables kept as CSV into a data folder of .dbf
// files (used by scripts/demo): make_fixture_tables <csv-folder> <data-folder>
#include <cstdio>
#include <exception>

#include "fixture_tables.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <csv-folder> <data-folder>\n", argv[0]);
        return 2;
    }
    try {
        auto made = qm::testsupport::makeTablesFromFolder(argv[1], argv[2]);
        std::printf("%zu tables made in %s\n", made.size(), argv[2]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fixture_tables: %s\n", e.what());
        return 1;
    }
}
