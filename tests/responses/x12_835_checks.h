// What a health care claim payment 835 4010 interchange must be for a
// practice management system to post it: the ISA of fixed widths, envelopes
// nested and counted (SE01 the segments from ST to SE, GE01 the transaction
// sets, IEA01 the groups, control numbers repeated in the trailers), each
// transaction set opening with BPR then TRN and naming its payer and payee,
// claims behind an LX, each naming its patient, required elements present,
// amounts that are numbers, dates that exist, every provider adjustment with
// its reason and amount, no empty trailing elements, only the X12 character
// set, and each check in balance: the claims' payments less the provider
// adjustments make the check amount (BPR02). Returns the problems found, one
// line each; none for a valid file.
#pragma once

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/x12_check_helpers.h"

namespace qm::responses::testing {

inline std::vector<std::string> x12_835Problems(const std::string& text) {
    using testsupport::x12check::isDate;
    std::vector<std::string> problems;
    auto problem = [&](const std::string& what) { problems.push_back(what); };
    if (text.size() < 106 || text.rfind("ISA", 0) != 0) {
        problem("no ISA of 106 characters at the start");
        return problems;
    }
    const char element = text[3], component = text[104], terminator = text[105];
    for (char c : text)
        if ((c < 0x20 || c > 0x7E) && c != '\r' && c != '\n') {
            problem("a character outside the X12 set");
            break;
        }
    std::string rest;
    const std::vector<std::vector<std::string>> segments = testsupport::x12check::segmentsOf(text, element, terminator, rest);
    if (!rest.empty()) problem("text after the last segment terminator: " + rest);

    static const std::map<std::string, std::vector<int>> required = {
        {"GS", {1, 2, 3, 4, 5, 6, 7, 8}}, {"ST", {1, 2}}, {"BPR", {1, 2, 3, 4}}, {"TRN", {1, 2, 3}},
        {"DTM", {1, 2}}, {"N1", {1, 2}}, {"N4", {1, 2, 3}}, {"CLP", {1, 2, 3, 4, 6, 7}}, {"CAS", {1, 2, 3}},
        {"NM1", {1, 2}}, {"SVC", {1, 2, 3}}, {"AMT", {1, 2}}, {"PLB", {1, 2, 3, 4}}, {"SE", {1, 2}},
        {"GE", {1, 2}}, {"IEA", {1, 2}}};
    static const std::map<std::string, std::vector<int>> amounts = {
        {"BPR", {2}}, {"CLP", {3, 4, 5}}, {"CAS", {3, 6, 9, 12, 15, 18}}, {"SVC", {2, 3}},
        {"AMT", {2}}, {"PLB", {4, 6, 8, 10, 12, 14}}};
    auto isAmount = [](const std::string& s) {
        if (s.empty()) return false;
        char* end = nullptr;
        std::strtod(s.c_str(), &end);
        return *end == '\0' && s.find_first_of("eE+ ") == std::string::npos;
    };

    testsupport::x12check::isaProblems(segments.front(), problems);

    testsupport::x12check::EnvelopeWalk envelope{"HP", {"004010X091A1"}, "835", &problems};
    std::string previous;
    double check = 0, claimsPaid = 0, adjustments = 0;
    bool payer = false, payee = false, numbered = false, named = true;
    for (const auto& s : segments) {
        const std::string& id = s[0];
        const std::string where = id + " (" + std::to_string(&s - &segments[0] + 1) + ")";
        if (id.size() < 2 || id.size() > 3) {
            problem("segment without a valid identifier: " + where);
            continue;
        }
        if (s.size() > 1 && s.back().empty()) problem(where + " ends in an empty element");
        auto el = [&](std::size_t i) { return i < s.size() ? s[i] : std::string(); };
        if (id != "ISA" && id != "SVC" && id != "PLB")
            for (const std::string& e : s)
                if (e.find(component) != std::string::npos) problem(where + " holds the component separator");
        if (auto it = required.find(id); it != required.end())
            for (int i : it->second)
                if (el(static_cast<std::size_t>(i)).empty()) problem(where + ": required element " + std::to_string(i) + " missing");
        if (auto it = amounts.find(id); it != amounts.end())
            for (int i : it->second)
                if (!el(static_cast<std::size_t>(i)).empty() && !isAmount(el(static_cast<std::size_t>(i))))
                    problem(where + ": element " + std::to_string(i) + " is not an amount");

        const std::string setControl = envelope.stCtl;
        if (envelope.step(s)) {
            if (id == "ST") {
                claimsPaid = adjustments = check = 0;
                payer = payee = numbered = false;
                named = true;
            } else if (id == "SE") {
                if (!named) problem("the last claim of transaction set " + setControl + " names no patient (NM1*QC)");
                if (!payer || !payee) problem("transaction set " + setControl + " names no payer (N1*PR) or no payee (N1*PE)");
                if (std::fabs(claimsPaid - adjustments - check) > 0.005)
                    problem("transaction set " + setControl + " out of balance: claims " + std::to_string(claimsPaid) +
                            " less adjustments " + std::to_string(adjustments) + " is not BPR02 " + std::to_string(check));
            }
        } else if (!envelope.inSt) {
            problem(where + " outside a transaction set");
        } else if (id == "BPR") {
            if (previous != "ST") problem(where + ": BPR does not follow ST");
            check = std::atof(el(2).c_str());
        } else if (id == "TRN") {
            if (previous != "BPR") problem(where + ": TRN does not follow BPR");
        } else if (id == "N1") {
            payer = payer || el(1) == "PR";
            payee = payee || el(1) == "PE";
        } else if (id == "LX") {
            numbered = true;
        } else if (id == "NM1") {
            if (el(1) == "QC") named = true;
        } else if (id == "CLP") {
            if (!numbered) problem(where + ": a claim before any LX");
            if (!named) problem(where + ": the claim before it names no patient (NM1*QC)");
            named = false;
            claimsPaid += std::atof(el(4).c_str());
        } else if (id == "DTM") {
            if (!isDate(el(2))) problem(where + ": DTM02 is not a date");
        } else if (id == "PLB") {
            if (!isDate(el(2))) problem(where + ": PLB02 is not a date");
            for (std::size_t i = 3; i < s.size(); i += 2) {
                if (el(i).empty() != el(i + 1).empty()) problem(where + ": an adjustment without its reason or amount");
                adjustments += std::atof(el(i + 1).c_str());
            }
        }
        previous = id;
    }
    if (envelope.open()) problem("the file ends inside an envelope");
    return problems;
}

// One check's transaction set contents: payment (BPR), check number (TRN),
// date, payer and payee, then the claims (behind one LX, each followed by
// its patient's name) and the provider adjustments.
inline std::vector<std::string> checkSet(const std::string& amount, const std::string& check,
                                         const std::vector<std::string>& claims,
                                         const std::vector<std::string>& adjustments = {}) {
    std::vector<std::string> set = {"BPR*I*" + amount + "*C*CHK************20261210",
                                    "TRN*1*" + check + "*1512345678",
                                    "DTM*405*20261210",
                                    "N1*PR*ACME HEALTH PLAN",
                                    "N3*100 PAYER WAY",
                                    "N4*SPRINGFIELD*IL*62701",
                                    "N1*PE*RIVERSIDE CLINIC*XX*1234567893"};
    if (!claims.empty()) set.push_back("LX*1");
    for (const std::string& segment : claims) {
        set.push_back(segment);
        // Each claim names its patient.
        if (segment.rfind("CLP*", 0) == 0) {
            const std::string account = segment.substr(4, segment.find('*', 4) - 4);
            set.push_back("NM1*QC*1*DOE*" + account + "****MI*HIC" + account);
        }
    }
    set.insert(set.end(), adjustments.begin(), adjustments.end());
    return set;
}

// A whole 835 interchange around `sets` (each the segments of one
// transaction set between its ST and SE, without terminators): ISA, GS, each
// set with its ST and counted SE, GE and IEA, "~" after every segment.
inline std::string whole835(const std::vector<std::vector<std::string>>& sets, int control = 101) {
    char isa[160];
    std::snprintf(isa, sizeof isa,
                  "ISA*00*          *00*          *ZZ*PAYERSUBMIT01  *ZZ*QMRECEIVER01   *261212*0930*U*00401*%09d*0*P*:~",
                  control);
    std::string text = isa;
    text += "GS*HP*PAYER01*QMRCV*20261212*0930*" + std::to_string(control) + "*X*004010X091A1~";
    int number = 0;
    for (const auto& set : sets) {
        char st[16];
        std::snprintf(st, sizeof st, "%04d", ++number);
        text += "ST*835*" + std::string(st) + "~";
        for (const std::string& s : set) text += s + "~";
        text += "SE*" + std::to_string(set.size() + 2) + "*" + st + "~";
    }
    char iea[24];
    std::snprintf(iea, sizeof iea, "%09d", control);
    text += "GE*" + std::to_string(sets.size()) + "*" + std::to_string(control) + "~IEA*1*" + iea + "~";
    return text;
}

// Two checks of one number, CHK1001, from two payers in one interchange:
// Medicare's $213.50 and Blue Shield's $28.00 with its $12.00 write-off.
inline std::string sharedNumberChecks() {
    std::vector<std::string> medicare =
        checkSet("213.5", "CHK1001", {"CLP*M1*1*300*213.5*0*MB*I1", "SVC*HC:99213*300*213.5**1", "CAS*CO*45*86.5"});
    std::vector<std::string> blueShield =
        checkSet("28", "CHK1001", {"CLP*B1*1*40*28*0*12*I2", "SVC*HC:99211*40*28**1", "CAS*CO*45*12"});
    for (std::string& segment : medicare)
        if (segment.rfind("N1*PR*", 0) == 0) segment = "N1*PR*MEDICARE";
    for (std::string& segment : blueShield) {
        if (segment.rfind("N1*PR*", 0) == 0) segment = "N1*PR*BLUE SHIELD";
        if (segment.rfind("TRN*", 0) == 0) segment = "TRN*1*CHK1001*1987654321";
    }
    return whole835({medicare, blueShield});
}

// Two checks of one number, CHK1001: $60.00 paying claim A1 and $28.00
// paying claim B1, told apart only by `differ`: "payers" (Medicare and Blue
// Shield, each its own TRN03), "dates" (one payer, BPR16 10 and 11 December,
// one DTM*405), "no DTM*405" (the same without any DTM*405), "ids" (one
// payer name, two TRN03). `secondInterchange` puts the second check in an
// interchange of its own, from another sender.
inline std::string sameNumberChecks(const std::string& differ, bool secondInterchange = false) {
    std::vector<std::string> first =
        checkSet("60", "CHK1001", {"CLP*A1*1*80*60*0*MB*I1", "SVC*HC:99213*80*60**1", "CAS*CO*45*20"});
    std::vector<std::string> second =
        checkSet("28", "CHK1001", {"CLP*B1*1*40*28*0*12*I2", "SVC*HC:99211*40*28**1", "CAS*CO*45*12"});
    auto edit = [](std::vector<std::string>& set, const std::string& id, const std::string& to) {
        for (std::string& segment : set)
            if (segment.rfind(id, 0) == 0) segment = to;
    };
    if (differ == "payers") {
        edit(first, "N1*PR*", "N1*PR*MEDICARE");
        edit(second, "N1*PR*", "N1*PR*BLUE SHIELD");
        edit(second, "TRN*", "TRN*1*CHK1001*1987654321");
    } else if (differ == "ids") {
        edit(second, "TRN*", "TRN*1*CHK1001*1987654321");
    } else {
        edit(second, "BPR*", "BPR*I*28*C*CHK************20261211");
        if (differ == "no DTM*405")
            for (auto* set : {&first, &second})
                set->erase(std::remove(set->begin(), set->end(), std::string("DTM*405*20261210")), set->end());
    }
    if (!secondInterchange) return whole835({first, second});
    std::string other = whole835({second}, 202);
    const std::string sender = "PAYERSUBMIT01  ";
    other.replace(other.find(sender), sender.size(), "OTHERPAYER02   ");
    other.replace(other.find("*PAYER01*"), 9, "*PAYER02*");
    return whole835({first}) + other;
}

}  // namespace qm::responses::testing
