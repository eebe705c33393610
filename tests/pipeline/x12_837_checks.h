// What an 837 professional 4010 interchange must be for a payer's validator
// to take it: the ISA of fixed widths, envelopes nested and counted (SE01
// the segments from ST to SE, GE01 the transaction sets, IEA01 the groups,
// control numbers repeated in the trailers), the hierarchical levels
// numbered and linked, no empty trailing elements, the required elements of
// the segments a claim file carries, a claim under every lowest level,
// dates that exist, amounts that are
// numbers, and each claim total the sum of its lines. Returns the problems
// found, one line each; none for a valid file.
#pragma once

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/x12_check_helpers.h"

namespace qm::pipeline_testing {

namespace x12check {

using testsupport::x12check::digits;
using testsupport::x12check::isDate;

// An X12 decimal number (R): optional minus, digits with at most one point.
inline bool isNumber(const std::string& s) {
    std::size_t i = s.rfind('-', 0) == 0 ? 1 : 0, digitCount = 0, points = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '.') ++points;
        else if (s[i] >= '0' && s[i] <= '9') ++digitCount;
        else return false;
    }
    return digitCount > 0 && points <= 1;
}

// Elements that must be present (by position) in each segment of an 837
// professional claim file, and the components of composites.
inline const std::map<std::string, std::vector<int>>& requiredElements() {
    static const std::map<std::string, std::vector<int>> required = {
        {"GS", {1, 2, 3, 4, 5, 6, 7, 8}}, {"ST", {1, 2}}, {"BHT", {1, 2, 3, 4, 6}}, {"REF", {1, 2}},
        {"NM1", {1, 2, 3}}, {"PER", {1, 2, 3, 4}}, {"HL", {1, 3, 4}}, {"PRV", {1, 2, 3}}, {"N3", {1}},
        {"N4", {1, 2, 3}}, {"SBR", {1}}, {"DMG", {1, 2, 3}}, {"PAT", {1}}, {"CLM", {1, 2, 5, 6, 7, 8, 9}},
        {"DTP", {1, 2, 3}}, {"HI", {1}}, {"LX", {1}}, {"SV1", {1, 2, 3, 4}}, {"SE", {1, 2}},
        {"GE", {1, 2}}, {"IEA", {1, 2}}};
    return required;
}

}  // namespace x12check

inline std::vector<std::string> x12Problems(const std::string& text) {
    using namespace x12check;
    std::vector<std::string> problems;
    auto problem = [&](const std::string& what) { problems.push_back(what); };
    if (text.size() < 106 || text.rfind("ISA", 0) != 0) {
        problem("no ISA of 106 characters at the start");
        return problems;
    }
    const char element = text[3], component = text[104], terminator = text[105];

    // The segments, line breaks after a terminator allowed.
    std::string rest;
    const std::vector<std::vector<std::string>> segments =
        testsupport::x12check::segmentsOf(text, element, terminator, rest);
    if (!rest.empty()) problem("text after the last segment terminator: " + rest);

    // ISA of fixed widths.
    const std::vector<std::string>& isa = segments.front();
    if (testsupport::x12check::isaProblems(isa, problems) && isa[15] != "P" && isa[15] != "T") problem("ISA15 is neither P nor T");

    testsupport::x12check::EnvelopeWalk envelope{"HC", {"004010X098A1", "004010X098DA1"}, "837", &problems};
    std::map<std::string, std::string> hlParent;  // HL01 -> HL02, per transaction set
    std::map<std::string, int> hlChildren;        // HL01 -> children seen
    std::map<std::string, std::string> hlChildCode;
    int hlNext = 1;
    double claimCharge = 0, lineSum = 0;
    std::string claimId;
    bool inClaim = false;
    std::string lowestHl;  // the HL01 of an open level without children (HL04 0), until its first CLM
    auto closeLevel = [&] {
        if (!lowestHl.empty()) problem("HL " + lowestHl + " has no claim under it");
        lowestHl.clear();
    };
    auto closeClaim = [&] {
        if (inClaim && std::fabs(claimCharge - lineSum) > 0.005)
            problem("claim " + claimId + ": CLM02 " + std::to_string(claimCharge) + " is not the sum of its lines " +
                    std::to_string(lineSum));
        inClaim = false;
    };
    for (const auto& s : segments) {
        const std::string& id = s[0];
        const std::string where = id + " (" + std::to_string(&s - &segments[0] + 1) + ")";
        if (id.size() < 2 || id.size() > 3) {
            problem("segment without a valid identifier: " + where);
            continue;
        }
        if (s.size() > 1 && s.back().empty()) problem(where + " ends in an empty element");
        if (id != "ISA")  // ISA16 is the component separator itself
            for (const std::string& e : s)
                if (!e.empty() && e.back() == component) problem(where + " has an element ending in an empty component");
        auto el = [&](std::size_t i) { return i < s.size() ? s[i] : std::string(); };
        if (auto it = requiredElements().find(id); it != requiredElements().end())
            for (int i : it->second)
                if (el(static_cast<std::size_t>(i)).empty()) problem(where + ": required element " + std::to_string(i) + " missing");

        if (id == "SE") {
            closeClaim();
            closeLevel();
        }
        if (envelope.step(s)) {
            if (id == "ST") {
                hlParent.clear();
                hlChildren.clear();
                hlChildCode.clear();
                hlNext = 1;
            } else if (id == "SE") {
                for (const auto& [hl, code] : hlChildCode)
                    if ((code == "1") != (hlChildren[hl] > 0)) problem("HL " + hl + ": HL04 " + code + " does not match its children");
            }
        } else if (!envelope.inSt) {
            problem(where + " outside a transaction set");
        } else if (id == "HL") {
            closeClaim();
            closeLevel();
            if (el(4) == "0") lowestHl = el(1);
            if (el(1) != std::to_string(hlNext)) problem("HL01 " + el(1) + " out of sequence");
            ++hlNext;
            if (!el(2).empty()) {
                if (!hlParent.count(el(2))) problem("HL " + el(1) + ": parent " + el(2) + " unknown");
                ++hlChildren[el(2)];
            }
            hlParent[el(1)] = el(2);
            hlChildCode[el(1)] = el(4);
            if (el(3) != "20" && el(3) != "22" && el(3) != "23") problem("HL03 " + el(3));
        } else if (id == "DMG") {
            if (el(1) != "D8" || !isDate(el(2))) problem(where + ": DMG02 is not a D8 date");
        } else if (id == "DTP") {
            const std::string form = el(2), date = el(3);
            const bool ok = form == "D8" ? isDate(date)
                          : form == "RD8" ? date.size() == 17 && date[8] == '-' && isDate(date.substr(0, 8)) &&
                                                isDate(date.substr(9)) && date.substr(0, 8) <= date.substr(9)
                                          : false;
            if (!ok) problem(where + ": DTP03 '" + date + "' is not of the form " + form);
        } else if (id == "CLM") {
            closeClaim();
            lowestHl.clear();
            inClaim = true;
            claimId = el(1);
            lineSum = 0;
            if (!isNumber(el(2))) problem(where + ": CLM02 '" + el(2) + "' is not a number");
            claimCharge = std::atof(el(2).c_str());
            if (el(5).find(component) == std::string::npos) problem(where + ": CLM05 has no components");
        } else if (id == "SV1") {
            if (!isNumber(el(2))) problem(where + ": SV102 '" + el(2) + "' is not a number");
            if (!isNumber(el(4))) problem(where + ": SV104 '" + el(4) + "' is not a number");
            lineSum += std::atof(el(2).c_str());
            if (el(1).find(component) == std::string::npos) problem(where + ": SV101 has no procedure code");
        } else if (id == "HI") {
            if (el(1).find(component) == std::string::npos) problem(where + ": HI01 has no diagnosis code");
        }
    }
    if (envelope.open()) problem("an envelope is not closed");
    return problems;
}

}  // namespace qm::pipeline_testing
