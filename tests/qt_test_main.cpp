// Test entry for binaries that open Qt windows: one application object for
// the run, the program's own (with its event-loop guard), on the offscreen
// platform unless the caller chose another. QM_TEST_SCREEN=<width>x<height>
// gives the offscreen platform one screen of that size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "shell/ui/guarded_application.h"

namespace {

// The offscreen platform's screen from QM_TEST_SCREEN, through a settings
// file the platform reads when the application starts; "" when none is asked.
std::string screenSettingsFile() {
    const char* wanted = std::getenv("QM_TEST_SCREEN");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!wanted || (platform && std::string(platform) != "offscreen")) return {};
    int width = 0, height = 0;
    if (std::sscanf(wanted, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return {};
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("qm-screen-" + std::to_string(::getpid()) + ".json");
    std::ofstream out(file);
    out << "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": " << width
        << ", \"height\": " << height << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
    return out ? file.string() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string screen = screenSettingsFile();
    if (!screen.empty()) ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qm::shell::ui::GuardedApplication app(argc, argv);
    if (!screen.empty()) std::filesystem::remove(screen);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
