#pragma once
// The sweep program's Qt application for the roads that drive windows.

#include <QApplication>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qm::sweep_program {

// The application, offscreen, made once and left to the end of the process
// (its windows are gone by then). Its runtime folder lies beside the
// program's outcome, outside the data folder and the user's home.
inline QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "qm_sweep_program";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("QT_LOGGING_RULES", "qt.qpa.*=false", 0);
        if (const char* outcome = std::getenv("QM_SWEEP_OUTCOME"); outcome && *outcome) {
            const std::filesystem::path runtime =
                std::filesystem::path(outcome).parent_path() / ("runtime-" + std::to_string(::getpid()));
            std::error_code ec;
            std::filesystem::create_directories(runtime, ec);
            std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, ec);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace qm::sweep_program
