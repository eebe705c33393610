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

// A program started with startChild: the caller waits for it or ends it.
// Ending the object ends a program still running (SIGTERM, then SIGKILL)
// and collects it.
class Child {
public:
    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running() const { return pid_ > 0 && !status_; }
    int pid() const { return pid_; }
    // A descriptor that becomes readable when the program has ended (for an
    // event driver); -1 when there is none.
    int exitDescriptor() const { return exitFd_; }
    // The exit status (128 + signal when a signal ended it) once the program
    // has ended; nullopt while it runs. Never blocks.
    std::optional<int> tryWait();
    // Blocks until the program ends; its exit status.
    int wait();
    // Sends the signal (SIGTERM by default) while it runs.
    void kill(int signal = 15);

private:
    friend std::optional<Child> startChild(const std::string&, const std::vector<std::string>&, int, int, int,
                                           const std::optional<std::filesystem::path>&, std::string*);
    void release();
    int pid_ = -1;
    int exitFd_ = -1;
    std::optional<int> status_;
};

// Starts `program` with `args` and the given descriptors as its standard
// input, output and error (-1 keeps ours). nullopt, with the reason in
// `error`, when it could not start.
std::optional<Child> startChild(const std::string& program, const std::vector<std::string>& args, int stdinFd,
                                int stdoutFd, int stderrFd,
                                const std::optional<std::filesystem::path>& workingDir = std::nullopt,
                                std::string* error = nullptr);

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
