/*
 * Reads the process's figures from Linux's /proc text files, opening them anew on each call so
 * that the answer is current.
 */
#include "memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace qm::bench {

namespace {

// A "Vm...:" line of /proc/self/status, in kB; 0 when not there.
long procStatusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon is part of the match, so a longer field name with the same start is passed over;
    // atol skips the blanks before the number and stops at the unit.
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    return 0;
}

}  // namespace

long residentKb() { return procStatusKb("VmRSS"); }

long peakResidentKb() { return procStatusKb("VmHWM"); }

void resetPeakResident() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

double writtenBytes() {
    std::FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return 0;
    char line[128];
    double out = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "wchar:", 6) == 0) out = std::strtod(line + 6, nullptr);
    std::fclose(f);
    return out;
}

}  // namespace qm::bench
