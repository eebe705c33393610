// A mark that a write failed because the disk was full, left in the folder
// of the file that could not be written, for the next start of the program
// to tell why a run stopped (a run the full disk stopped, then closed, looks
// to that start like one a power failure stopped).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace qm::fs {

// The mark's name: a hidden, empty file (a full disk still takes a name).
inline constexpr const char* kFullDiskMarkName = ".qm-full-disk";

// Marks `folder` (the folder of a file a write could not fill for lack of
// space): the mark is made, or its time set to now. Never fails its caller.
void noteFullDisk(const std::filesystem::path& folder);
// When the disk was last found full by a write in `folder`; nullopt without
// a mark.
std::optional<std::chrono::system_clock::time_point> fullDiskNoted(const std::filesystem::path& folder);
// Removes the mark of `folder`, once told.
void forgetFullDisk(const std::filesystem::path& folder);

}  // namespace qm::fs
