/*
 * Checks that the file exists, then hands its absolute path to the first of three command-line
 * players found on the machine, without waiting for it to end.
 */
#include "platform/sound/sound.h"

#include <string>
#include <system_error>
#include <vector>

#include "platform/process/process.h"

namespace qm::sound {

bool playAsync(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    // An absolute path, so that no file name is read as an option.
    const std::string path = std::filesystem::absolute(file, ec).string();
    if (ec)
        return false;
    struct Player {
        const char* name;
        std::vector<std::string> args;
    };
    const Player players[] = {{"aplay", {"-q", path}}, {"paplay", {path}}, {"pw-play", {path}}};
    for (const Player& player : players) {
        const std::string program = proc::findProgram(player.name);
        if (program.empty())
            continue;
        // The first program found decides the result: if it fails to start, the later players are
        // not tried.
        return proc::start(program, player.args, proc::Wait::No).started;
    }
    return false;
}

}  // namespace qm::sound
