// What an eligibility inquiry 270 4010 interchange must be for a payer's
// validator to take it: the ISA of fixed widths with a sender, a receiver and
// a control number, envelopes nested and counted (SE01 the segments from ST
// to SE, GE01 the transaction sets, IEA01 the groups, control numbers
// repeated in the trailers), the hierarchical levels numbered and linked in
// the order source (20), receiver (21), subscriber (22), dependent (23),
// each lowest level with its trace number (none repeated) and inquiry, the
// payer of each source level the receiver its group and interchange are
// addressed to, at most 9 REF segments a level, no empty trailing elements,
// values within their elements' shortest and longest lengths, codes of this
// version where codes go (DTP01 102, 307, 435 or 472; DMG03 F or M), and only
// the X12 character set. Returns the problems found, one line each; none for
// a valid file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/x12_check_helpers.h"

namespace qm::eligibility_testing {

namespace x12check {

using testsupport::x12check::digits;
using testsupport::x12check::isDate;

// Required elements by position, per segment of a 270.
inline const std::map<std::string, std::vector<int>>& requiredElements() {
    static const std::map<std::string, std::vector<int>> required = {
        {"GS", {1, 2, 3, 4, 5, 6, 7, 8}}, {"ST", {1, 2}}, {"BHT", {1, 2, 3, 4}}, {"HL", {1, 3, 4}},
        {"TRN", {1, 2, 3}}, {"NM1", {1, 2, 3}}, {"REF", {1, 2}}, {"N3", {1}}, {"N4", {1, 2, 3}},
        {"DMG", {1, 2}}, {"DTP", {1, 2, 3}}, {"EQ", {1}}, {"SE", {1, 2}}, {"GE", {1, 2}}, {"IEA", {1, 2}}};
    return required;
}

// The shortest value of an element that is present: segment and position.
inline const std::map<std::pair<std::string, int>, std::size_t>& minLengths() {
    static const std::map<std::pair<std::string, int>, std::size_t> lengths = {
        {{"NM1", 9}, 2}, {{"N4", 1}, 2}, {{"N4", 3}, 3}, {{"GS", 2}, 2}, {{"GS", 3}, 2}, {{"REF", 1}, 2}};
    return lengths;
}

// The longest value of an element: segment and position.
inline const std::map<std::pair<std::string, int>, std::size_t>& maxLengths() {
    static const std::map<std::pair<std::string, int>, std::size_t> lengths = {
        {{"NM1", 3}, 35}, {{"NM1", 4}, 25}, {{"NM1", 5}, 25}, {{"NM1", 9}, 80}, {{"REF", 2}, 30},
        {{"N3", 1}, 55},  {{"N4", 1}, 30},  {{"N4", 2}, 2},   {{"N4", 3}, 15},  {{"TRN", 2}, 30},
        {{"TRN", 3}, 10}, {{"GS", 2}, 15},  {{"GS", 3}, 15},  {{"DMG", 3}, 1}};
    return lengths;
}

}  // namespace x12check

inline std::vector<std::string> x12_270Problems(const std::string& text) {
    using namespace x12check;
    std::vector<std::string> problems;
    auto problem = [&](const std::string& what) { problems.push_back(what); };
    if (text.size() < 106 || text.rfind("ISA", 0) != 0) {
        problem("no ISA of 106 characters at the start");
        return problems;
    }
    const char element = text[3], component = text[104], terminator = text[105];
    for (char c : text)
        if ((c < 0x20 || c > 0x7E) && c != '\r' && c != '\n') problem("a character outside the X12 set");

    std::string rest;
    const std::vector<std::vector<std::string>> segments = testsupport::x12check::segmentsOf(text, element, terminator, rest);
    if (!rest.empty()) problem("text after the last segment terminator: " + rest);

    const std::vector<std::string>& isa = segments.front();
    if (testsupport::x12check::isaProblems(isa, problems)) {
        if (isa[6].find_first_not_of(' ') == std::string::npos) problem("ISA06 has no sender ID");
        if (isa[8].find_first_not_of(' ') == std::string::npos) problem("ISA08 has no receiver ID");
        if (isa[15] != "P" && isa[15] != "T") problem("ISA15 is neither P nor T");
    }

    testsupport::x12check::EnvelopeWalk envelope{"HS", {"004010X092A1"}, "270", &problems};
    std::string isaReceiver, gsReceiver;
    std::map<std::string, int> traces;  // TRN02 -> times seen
    std::map<std::string, std::string> hlCode, hlChildCode;  // HL01 -> HL03, HL04
    std::map<std::string, int> hlChildren;
    int hlNext = 1;
    std::string openHl;   // the level being read
    bool traced = false, asked = false;
    int references = 0;  // REF segments of the level being read
    auto closeLevel = [&] {
        // A subscriber or dependent asked about carries a trace number and an inquiry.
        if (!openHl.empty() && hlChildCode[openHl] == "0" && (hlCode[openHl] == "22" || hlCode[openHl] == "23") &&
            (!traced || !asked))
            problem("HL " + openHl + " has no TRN or no EQ");
        openHl.clear();
        traced = asked = false;
        references = 0;
    };
    for (const auto& s : segments) {
        const std::string& id = s[0];
        const std::string where = id + " (" + std::to_string(&s - &segments[0] + 1) + ")";
        if (id.size() < 2 || id.size() > 3) {
            problem("segment without a valid identifier: " + where);
            continue;
        }
        if (s.size() > 1 && s.back().empty()) problem(where + " ends in an empty element");
        if (id != "ISA")
            for (const std::string& e : s)
                if (e.find(component) != std::string::npos) problem(where + " holds the component separator");
        auto el = [&](std::size_t i) { return i < s.size() ? s[i] : std::string(); };
        if (auto it = requiredElements().find(id); it != requiredElements().end())
            for (int i : it->second)
                if (el(static_cast<std::size_t>(i)).empty()) problem(where + ": required element " + std::to_string(i) + " missing");
        for (std::size_t i = 1; i < s.size(); ++i) {
            if (auto it = maxLengths().find({id, static_cast<int>(i)}); it != maxLengths().end() && s[i].size() > it->second)
                problem(where + ": element " + std::to_string(i) + " longer than " + std::to_string(it->second));
            if (auto it = minLengths().find({id, static_cast<int>(i)});
                it != minLengths().end() && !s[i].empty() && s[i].size() < it->second)
                problem(where + ": element " + std::to_string(i) + " shorter than " + std::to_string(it->second));
        }

        if (id == "SE") closeLevel();
        if (envelope.step(s)) {
            if (id == "ISA") {
                isaReceiver = el(8).substr(0, el(8).find_last_not_of(' ') + 1);
            } else if (id == "GS") {
                gsReceiver = el(3);
                if (gsReceiver != isaReceiver) problem("GS03 " + gsReceiver + " is not the ISA08 receiver " + isaReceiver);
            } else if (id == "ST") {
                hlCode.clear();
                hlChildCode.clear();
                hlChildren.clear();
                hlNext = 1;
            } else if (id == "SE") {
                if (hlNext == 1) problem("a transaction set without hierarchical levels");
                for (const auto& [hl, code] : hlChildCode)
                    if ((code == "1") != (hlChildren[hl] > 0)) problem("HL " + hl + ": HL04 " + code + " does not match its children");
            }
        } else if (!envelope.inSt) {
            problem(where + " outside a transaction set");
        } else if (id == "BHT") {
            if (el(1) != "0022" || el(2) != "13" || !isDate(el(4))) problem(where + ": not an inquiry's BHT");
        } else if (id == "HL") {
            closeLevel();
            openHl = el(1);
            if (el(1) != std::to_string(hlNext)) problem("HL01 " + el(1) + " out of sequence");
            ++hlNext;
            static const std::map<std::string, std::string> parentCode = {{"20", ""}, {"21", "20"}, {"22", "21"}, {"23", "22"}};
            const auto expected = parentCode.find(el(3));
            if (expected == parentCode.end()) problem("HL03 " + el(3));
            else if (expected->second.empty() != el(2).empty() ||
                     (!el(2).empty() && hlCode[el(2)] != expected->second))
                problem("HL " + el(1) + ": level " + el(3) + " under the wrong parent");
            if (!el(2).empty()) ++hlChildren[el(2)];
            hlCode[el(1)] = el(3);
            hlChildCode[el(1)] = el(4);
            if (el(4) != "0" && el(4) != "1") problem("HL04 " + el(4));
        } else if (id == "TRN") {
            traced = true;
            if (++traces[el(2)] == 2) problem(where + ": TRN02 " + el(2) + " repeats a trace number");
            if (el(3).size() != 10 || (el(3)[0] != '1' && el(3)[0] != '9')) problem(where + ": TRN03 is not an originator ID");
        } else if (id == "EQ") {
            asked = true;
        } else if (id == "REF") {
            if (++references == 10) problem(where + ": more than 9 REF segments in one level");
        } else if (id == "NM1") {
            const std::string level = hlCode[openHl];
            static const std::map<std::string, std::string> entityOf = {{"20", "PR"}, {"21", "1P"}, {"22", "IL"}, {"23", "03"}};
            if (auto e = entityOf.find(level); e == entityOf.end() || e->second != el(1)) problem(where + ": NM101 " + el(1) + " in level " + level);
            if (el(1) == "03" && s.size() > 8) problem(where + ": a dependent's name carries an ID");
            if (el(1) != "03" && (el(8).empty() || el(9).empty())) problem(where + ": no ID");
            if (el(2) != "1" && el(2) != "2") problem(where + ": NM102 " + el(2));
            // The information source is the payer the interchange is addressed to.
            if (el(1) == "PR" && el(9) != gsReceiver)
                problem(where + ": payer " + el(9) + " in a group addressed to " + gsReceiver);
        } else if (id == "N4") {
            const std::string state = el(2);
            if (state.size() != 2 || state[0] < 'A' || state[0] > 'Z' || state[1] < 'A' || state[1] > 'Z')
                problem(where + ": N402 '" + state + "' is not a state code");
        } else if (id == "DMG") {
            if (el(1) != "D8" || !isDate(el(2))) problem(where + ": DMG02 is not a D8 date");
            if (!el(3).empty() && el(3) != "M" && el(3) != "F") problem(where + ": DMG03 '" + el(3) + "' is not F or M");
        } else if (id == "DTP") {
            // The dates of a subscriber or dependent in this version.
            if (el(1) != "102" && el(1) != "307" && el(1) != "435" && el(1) != "472")
                problem(where + ": DTP01 " + el(1) + " is not a date qualifier of this version");
            if (el(2) != "D8" || !isDate(el(3))) problem(where + ": DTP03 is not a D8 date");
        }
    }
    if (envelope.open()) problem("an envelope is not closed");
    return problems;
}

}  // namespace qm::eligibility_testing
