// Small readings shared by the tests' structural checks of X12 files.
#pragma once

#include <string>
#include <vector>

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

// The segments of an X12 text, each its elements (element 0 the
// identifier); line breaks after a terminator are allowed. `rest` gets what
// follows the last terminator.
inline std::vector<std::vector<std::string>> segmentsOf(const std::string& text, char element, char terminator,
                                                        std::string& rest) {
    std::vector<std::vector<std::string>> segments;
    std::string seg;
    for (char c : text) {
        if (c == terminator) {
            std::vector<std::string> parts(1);
            for (char d : seg) {
                if (d == element) parts.emplace_back();
                else parts.back() += d;
            }
            segments.push_back(parts);
            seg.clear();
        } else if (!(seg.empty() && (c == '\r' || c == '\n'))) {
            seg += c;
        }
    }
    rest = seg;
    return segments;
}

// The ISA's fixed widths, its date, time and control number in digits and
// its version 00401. True when it has its 16 elements, so that a check may
// read them for its own rules.
inline bool isaProblems(const std::vector<std::string>& isa, std::vector<std::string>& problems) {
    static const std::size_t widths[] = {3, 2, 10, 2, 10, 2, 15, 2, 15, 6, 4, 1, 5, 9, 1, 1, 1};
    if (isa.size() != 17) {
        problems.push_back("ISA has " + std::to_string(isa.size() - 1) + " elements");
        return false;
    }
    for (std::size_t i = 0; i < 17; ++i)
        if (isa[i].size() != widths[i])
            problems.push_back("ISA" + std::to_string(i) + " is not " + std::to_string(widths[i]) + " wide");
    if (!digits(isa[9], 6) || !digits(isa[10], 4) || !digits(isa[13], 9))
        problems.push_back("ISA date, time or control number not digits");
    if (isa[12] != "00401") problems.push_back("ISA12 is not 00401");
    return true;
}

// The envelopes of an interchange nested and counted: SE01 the segments
// from ST to SE, GE01 the transaction sets, IEA01 the groups, control
// numbers repeated in the trailers, the group's GS01 and GS08 and the sets'
// ST01 those of the transaction. step() takes every segment in order.
struct EnvelopeWalk {
    std::string functionalId;
    std::vector<std::string> versions;  // the GS08 values taken
    std::string setId;
    std::vector<std::string>* problems;

    int gsInIsa = 0, stInGs = 0, inSt = 0;  // inSt: segments of the open set so far (0: none open)
    bool isaOpen = false, gsOpen = false;
    std::string isaCtl, gsCtl, stCtl;

    // True for an envelope segment (ISA, GS, ST, SE, GE, IEA).
    bool step(const std::vector<std::string>& s) {
        auto el = [&](std::size_t i) { return i < s.size() ? s[i] : std::string(); };
        auto problem = [&](const std::string& what) { problems->push_back(what); };
        const std::string& id = s[0];
        if (inSt) ++inSt;
        if (id == "ISA") {
            if (isaOpen) problem("ISA inside an interchange");
            isaOpen = true;
            gsInIsa = 0;
            isaCtl = el(13);
        } else if (id == "GS") {
            if (!isaOpen || gsOpen) problem("GS outside an interchange or inside a group");
            gsOpen = true;
            ++gsInIsa;
            stInGs = 0;
            gsCtl = el(6);
            if (el(1) != functionalId) problem("GS01 is not " + functionalId);
            bool known = false;
            for (const std::string& v : versions) known = known || el(8) == v;
            if (!known) problem("GS08 " + el(8) + " is not the transaction's version");
            if (!isDate(el(4))) problem("GS04 is not a date");
        } else if (id == "ST") {
            if (!gsOpen || inSt) problem("ST outside a group or inside a transaction set");
            ++stInGs;
            inSt = 1;
            stCtl = el(2);
            if (el(1) != setId) problem("ST01 is not " + setId);
        } else if (id == "SE") {
            if (!inSt) problem("SE without ST");
            else if (el(1) != std::to_string(inSt)) problem("SE01 " + el(1) + " but " + std::to_string(inSt) + " segments");
            if (el(2) != stCtl) problem("SE02 does not repeat ST02");
            inSt = 0;
        } else if (id == "GE") {
            if (!gsOpen || inSt) problem("GE outside a group or inside a transaction set");
            if (el(1) != std::to_string(stInGs)) problem("GE01 " + el(1) + " but " + std::to_string(stInGs) + " transaction sets");
            if (el(2) != gsCtl) problem("GE02 does not repeat GS06");
            gsOpen = false;
        } else if (id == "IEA") {
            if (!isaOpen || gsOpen) problem("IEA outside an interchange or inside a group");
            if (el(1) != std::to_string(gsInIsa)) problem("IEA01 " + el(1) + " but " + std::to_string(gsInIsa) + " groups");
            if (el(2) != isaCtl) problem("IEA02 does not repeat ISA13");
            isaOpen = false;
        } else {
            return false;
        }
        return true;
    }
    bool open() const { return isaOpen || gsOpen || inSt; }
};

}  // namespace qm::testsupport::x12check
