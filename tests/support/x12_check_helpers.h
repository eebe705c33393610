// Small readings shared by the tests' structural checks of X12 files.
#pragma once

#include <string>

namespace qm::testsupport::x12check {

// `n` digits and nothing else.
inline bool digits(const std::string& s, std::size_t n) {
    if (s.size() != n) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A CCYYMMDD date that exists.
inline bool isDate(const std::string& s) {
    if (!digits(s, 8)) return false;
    const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(4, 2)), d = std::stoi(s.substr(6, 2));
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

}  // namespace qm::testsupport::x12check
