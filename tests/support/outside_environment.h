// The environment of a process that stands for the world outside the
// program under test (a simulated line and board, a server): this one's,
// without the sweeps' preloads and settings.
#pragma once

#include <string>
#include <vector>

extern char** environ;

namespace qm::testsupport {

// Each "NAME=value" of this process's environment but LD_PRELOAD and the
// sweeps' own QM_SWEEP_ settings.
inline std::vector<std::string> outsideEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("LD_PRELOAD=", 0) == 0 || v.rfind("QM_SWEEP_", 0) == 0) continue;
        env.push_back(v);
    }
    return env;
}

}  // namespace qm::testsupport
