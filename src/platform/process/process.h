// Starting other programs and opening files or web addresses with the
// desktop's handler.
//
// A program always gets its arguments as a list, each one exactly as given:
// no shell reads them, so spaces, quotes, ';' or "$(...)" reach the program
// untouched. Nothing here throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::proc {

enum class Wait { No, Yes };

struct StartResult {
    bool started = false;  // the program is running (or ran, when waited for)
    int exitCode = -1;     // when waited: its exit status; 128 + signal when a signal ended it
    std::string error;     // why it could not start (or which signal ended it)
};

// Starts `program` with `args` (argv[1..]). A name without '/' is looked up
// on PATH; a path is used as given. With Wait::No the call returns once the
// program has been executed and leaves no child process behind; with
// Wait::Yes it returns when the program has ended. `workingDir` is the
// folder the program starts in (default: ours).
StartResult start(const std::string& program, const std::vector<std::string>& args, Wait wait = Wait::No,
                  const std::optional<std::filesystem::path>& workingDir = std::nullopt);

// Hands a file path or a web address to the desktop's opener (xdg-open),
// without waiting. Addresses may be http, https, mailto or file ones; any
// other "scheme:" text that names no existing file is refused. A relative
// path is passed as "./path", so it can be read neither as an option nor as
// an address. False, with the reason in `error`, when nothing was started.
bool openWithDesktop(std::string_view pathOrUrl, std::string* error = nullptr);

// The full path of the executable `name` on PATH; empty when there is none.
// Entries of PATH that are not absolute folders (an empty one means the
// current folder) are skipped. A name holding '/' is returned as given when
// it is an executable file.
std::string findProgram(std::string_view name);

}  // namespace qm::proc
