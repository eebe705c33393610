// Subsystems only look down: a folder of src/ includes the headers of the
// folders below it in the program's order, never of one above it (where a
// lower folder needs a higher one, it owns a port or a shared value).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

TEST(Layers, EveryFolderIncludesOnlyTheFoldersBelowIt) {
    const std::vector<std::string> order = {
        "platform",  "common",     "ftp",        "options",      "intake",     "batch",      "finishing",
        "altapoint", "carriers",   "history",    "responses",    "installation", "transmission", "validation",
        "notepad",   "setup",      "errordialogs", "eligibility", "fixedfile",  "shell"};
    std::map<std::string, std::size_t> rank;
    for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
    const stdfs::path src = stdfs::path(QM_SOURCE_DIR) / "src";
    const std::regex include(R"re(^\s*#\s*include\s+"([a-z_0-9]+)/)re");
    std::size_t files = 0;
    for (const auto& entry : stdfs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        const std::string folder = entry.path().lexically_relative(src).begin()->string();
        const auto own = rank.find(folder);
        if (own == rank.end()) continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const auto other = rank.find(m[1].str());
            if (other != rank.end() && other->second > own->second)
                ADD_FAILURE() << entry.path().lexically_relative(src).string() << " includes " << m[1].str()
                              << ", a folder above " << folder << ": " << line;
        }
    }
    EXPECT_GT(files, 100u);
}

}  // namespace
