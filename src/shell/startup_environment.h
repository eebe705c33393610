// What the start-up is given from outside (the command line, the program
// file, the clock) and how it ended. Kept apart from startup.h so that
// windows can hold these without the shared values.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace qm::shell {

struct StartupEnvironment {
    std::string commandLine;              // the arguments, joined by blanks
    std::filesystem::path programFile;    // the running program; its folder may hold the data
    std::filesystem::path workingFolder;  // anchors a relative command-line path
    // Today as "YYYY-MM-DD" (the reminders' clock); the system's local date
    // when not set.
    std::function<std::string()> today;
};

enum class StartupEnd {
    Finished,     // every step ran
    AtOutBox,     // the user chose Transmit at the unsent-files prompt
    ProgramEnds,  // the program ends (no data folder, no carrier table, damaged settings)
    Aborted,      // Abort in an error box
};

}  // namespace qm::shell
