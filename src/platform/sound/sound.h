// Playing a sound file without waiting for it, through the desktop's
// command-line player: aplay (ALSA), else paplay or pw-play (a sound
// server). Nothing here throws.
#pragma once

#include <filesystem>

namespace qm::sound {

// Starts the player on `file` and returns at once. False when the file is
// not there, no player is installed, or it could not be started; callers
// that ignore failures of the sound just go on.
bool playAsync(const std::filesystem::path& file);

}  // namespace qm::sound
