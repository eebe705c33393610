/*
 * Cuts, reads and rewrites the text of 835 files. The separators are not fixed but taken from set
 * places in the ISA header, so the normalise functions first turn a line break used as terminator
 * into "~" and drop other line breaks, each by its own rule. cutAfter then yields segments that
 * keep their terminator, and GetANSIValue reads single values out of them. CheckPR45 and
 * CheckCLP01 use the same cutting to rewrite certain segments and put the text together again.
 */
#include "responses/era_text.h"

#include "common/routines.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace qm::responses {
namespace {

constexpr std::size_t kElementAt = 103;     // 0-based place of character 104
constexpr std::size_t kSubElementAt = 104;  // character 105
constexpr std::size_t kTerminatorAt = 105;  // character 106

// Only spaces are trimmed, not tabs or line breaks. The result is a view into the argument and
// must not outlive its text.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string removeChars(std::string_view text, char a, char b) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != a && c != b) out += c;
    return out;
}

using era_pieces::cutAfter;
using era_pieces::firstAt106;
using era_pieces::joinWith;
using common::SplitAt;

}  // namespace

namespace era_pieces {

// Segments of `text` cut after every terminator, each keeping it; the piece
// after the last terminator (normally empty) is the last entry.
std::vector<std::string> cutAfter(std::string_view text, char terminator) {
    // There is at least one entry, and the entries put together give the text back: "A~B~" becomes
    // "A~", "B~" and "".
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(terminator, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start + 1));
        start = at + 1;
    }
}

std::string joinWith(const std::vector<std::string>& parts, char sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // An empty part still gets its separator: "A", "" and "B" give "A**B", so the elements
        // keep their places.
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// Only the first occurrence counts. A line break earlier in the text makes the test fail, and the
// breaks are then not taken for the terminator.
bool firstAt106(std::string_view text, std::string_view form) { return text.find(form) == kTerminatorAt; }

}  // namespace era_pieces

EraSeparators EraSeparators::of(std::string_view text) {
    EraSeparators s;
    if (text.size() > kElementAt) s.element = std::string(1, text[kElementAt]);
    if (text.size() > kSubElementAt) s.subElement = std::string(1, text[kSubElementAt]);
    if (text.size() > kTerminatorAt) s.terminator = std::string(1, text[kTerminatorAt]);
    return s;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        // An empty search text would match without moving on, so it returns the text unchanged.
        // Replacements are not searched again: with ".." to "_", "..." becomes "_.".
        const std::size_t at = from.empty() ? std::string_view::npos : text.find(from, start);
        if (at == std::string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
}

std::string GetANSIValue(std::string_view segment, int element, int component, const EraSeparators& separators) {
    // Components count from 1 for the caller and from 0 here, so 0 and 1 both mean the first.
    if (component > 0) --component;
    const auto sepChar = [](const std::string& s) { return s.empty() ? std::optional<char>{} : std::optional<char>{s[0]}; };
    const auto es = sepChar(separators.element);
    const auto cs = sepChar(separators.subElement);
    const auto st = sepChar(separators.terminator);
    int elementCount = 0;
    int componentCount = 0;
    // No separator stands before the segment name, so for element 0 collecting has to start at
    // once.
    bool collecting = element == 0 && component == 0;
    std::string value;
    for (char c : segment) {
        if (es && c == *es) {
            if (collecting) break;
            ++elementCount;
            componentCount = 0;
        } else if (cs && c == *cs) {
            if (collecting) break;
            ++componentCount;
        } else if (st && c == *st) {
            break;
        } else if (collecting) {
            value += c;
        }
        // Tested after the separator was counted, so the separator itself is not collected. For
        // element 1, component 2 of "SVC*HC:99213*50~" the "*" makes elementCount 1, the ":" makes
        // componentCount 1, and collecting runs to the next "*", giving "99213". An element the
        // segment lacks gives "".
        if (!collecting && elementCount == element && componentCount == component) collecting = true;
    }
    return std::string(trimBlanks(value));
}

std::string CheckPR45(std::string_view input) {
    std::string text = replaceAll(input, "\r\n", "");
    // Without a character 106 the separators are unknown, so only the CR LF pairs are removed.
    if (text.size() <= kTerminatorAt) return text;
    const char terminator = text[kTerminatorAt];
    const char es = text[kElementAt];
    std::string out;
    out.reserve(text.size());
    for (std::string& segment : cutAfter(text, terminator)) {
        if (segment.rfind("CAS", 0) != 0) {
            out += segment;
            continue;
        }
        // The segment still carries its terminator, which therefore sits at the end of the last
        // element.
        std::vector<std::string> el = SplitAt(segment, es);
        const int last = static_cast<int>(el.size()) - 1;
        if (last < 1 || el[1] != "PR") {
            out += segment;
            continue;
        }
        bool removed = false;
        // Adjustments come in threes (reason, amount, quantity) starting at elements 2, 5, 8, 11,
        // 14 and 17. The bound makes sure el[k + 2] exists before it is cleared.
        for (int k : {17, 14, 11, 8, 5, 2}) {
            if (last > k + 1 && el[k] == "45") {
                el[k].clear();
                el[k + 1].clear();
                el[k + 2].clear();
                removed = true;
            }
        }
        if (!removed) {
            out += segment;
            continue;
        }
        // Closes the gaps by moving the following three elements left. The order must ascend:
        // moving 5 to 2 empties 5, which the next round fills from 8. A last adjustment may lack
        // its quantity, hence the separate test for el[k + 5].
        for (int k : {2, 5, 8, 11, 14, 17}) {
            if (last > k + 3 && el[k].empty()) {
                el[k] = std::move(el[k + 3]);
                el[k + 1] = std::move(el[k + 4]);
                el[k + 3].clear();
                el[k + 4].clear();
                if (last >= k + 5) {
                    el[k + 2] = std::move(el[k + 5]);
                    el[k + 5].clear();
                }
            }
        }
        std::string joined = joinWith(el, es);
        std::string rebuilt;
        // The terminator may have moved left with its element or been cleared, so it is taken out
        // wherever it stands and put back once at the end. "CAS*PR*45*10**1*20~" is joined as
        // "CAS*PR*1*20~***", becomes "CAS*PR*1*20***~" here and ends as "CAS*PR*1*20~" once the
        // empty last elements are gone.
        for (char c : joined)
            if (c != terminator) rebuilt += c;
        rebuilt += terminator;
        const std::string emptyLast{es, terminator};
        for (std::size_t at; (at = rebuilt.find(emptyLast)) != std::string::npos;)
            rebuilt.replace(at, 2, std::string(1, terminator));
        // "CAS*PR~" is seven characters long: with no adjustment left, the whole segment is
        // dropped.
        if (rebuilt.size() <= 7) continue;
        out += rebuilt;
    }
    return replaceAll(out, "\r\n", "");
}

std::string CheckCLP01(std::string_view input) {
    std::string text = replaceAll(input, "\r\n", "");
    if (text.size() <= kTerminatorAt) return text;
    const char terminator = text[kTerminatorAt];
    const char es = text[kElementAt];
    std::string out;
    out.reserve(text.size());
    for (std::string& segment : cutAfter(text, terminator)) {
        if (segment.rfind("CLP", 0) == 0) {
            std::vector<std::string> el = SplitAt(segment, es);
            if (el.size() > 1) {
                const std::size_t dash = el[1].find('-');
                // The claim number is cut at its first dash: "CLP*123-4*1~" becomes "CLP*123*1~".
                // Without a dash the segment goes out as it came.
                if (dash != std::string::npos) {
                    el[1].resize(dash);
                    segment = joinWith(el, es);
                }
            }
        }
        out += segment;
    }
    return replaceAll(out, "\r\n", "");
}

std::string PLBReasonText(std::string_view code) {
    // The size must match the number of entries: more entries than that do not compile, and fewer
    // would leave empty pairs at the end.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kReasons{{
        {"50", "50 Late Charge"},
        {"51", "51 Interest Penalty Charge"},
        {"72", "72 Authorized Return"},
        {"90", "90 Early Payment Allowance"},
        {"AM", "AM Applied to Borrower's Account"},
        {"B2", "B2 Rebate"},
        {"B3", "B3 Recovery Allowance"},
        {"BD", "BD Bad Debt Adjustment"},
        {"BN", "BN Bonus"},
        {"C5", "C5 Temporary Allowance"},
        {"CR", "CR Capitation Interest"},
        {"CS", "CS Adjustment"},
        {"CT", "CT Capitation Payment"},
        {"CV", "CV Capital Passthru"},
        {"CW", "CW Certified Registered Nurse Anesthetist Passthru"},
        {"DM", "DM Direct Medical Education Passthru"},
        {"E3", "E3 Withholding"},
        {"FB", "FB Forwarding Balance"},
        {"FC", "FC Fund Allocation"},
        {"GO", "GO Graduate Medical Education Passthru"},
        {"IP", "IP Incentive Premium Payment"},
        {"IR", "IR Internal Revenue Service Withholding"},
        {"IS", "IS Interim Settlement"},
        {"J1", "J1 Nonreimbursable"},
        {"L3", "L3 Penalty"},
        {"L6", "L6 Interest Owed"},
        {"LE", "LE IRS Levy"},
        {"LS", "LS Lump Sum"},
        {"OA", "OA Organ Acquisition Passthru"},
        {"OB", "OB Offset for Affiliated Providers"},
        {"PI", "PI Periodic Interim Payment"},
        {"PL", "PL Payment Final"},
        {"RA", "RA Retro-activity Adjustment"},
        {"RE", "RE Return on Equity"},
        {"SL", "SL Student Loan Repayment"},
        {"TL", "TL Third Party Liability"},
        {"WO", "WO Overpayment Recovery"},
        {"WU", "WU Unspecified Recovery"},
    }};
    for (const auto& [c, text] : kReasons)
        if (c == code) return std::string(text);
    // A code outside the table gives "". The comparison is exact, so lower case or added blanks do
    // not match.
    return {};
}

std::string normaliseForSummary(std::string_view text) {
    // The pair has to be tested first: its CR also stands at character 106, and replacing CR alone
    // would leave an LF after each "~".
    if (firstAt106(text, "\r\n")) return replaceAll(text, "\r\n", "~");
    if (firstAt106(text, "\n")) return replaceAll(text, "\n", "~");
    if (firstAt106(text, "\r")) return replaceAll(text, "\r", "~");
    // Here single CR and LF characters go as well, unlike in the two functions below, which remove
    // only the pairs.
    return removeChars(text, '\r', '\n');
}

std::string normaliseForParser(std::string_view text) {
    if (firstAt106(text, "\r\n")) return replaceAll(text, "\r\n", "~");
    if (firstAt106(text, "\n")) return replaceAll(text, "\n", "~");
    if (firstAt106(text, "\r")) return replaceAll(text, "\r", "~");
    return replaceAll(text, "\r\n", "");
}

std::string normaliseForAdvancedOptions(std::string_view text) {
    if (firstAt106(text, "\r\n")) return replaceAll(text, "\r\n", "~");
    // CR and LF cannot both stand at character 106, so the order of these two tests does not
    // matter and the result equals that of normaliseForParser.
    if (firstAt106(text, "\r")) return replaceAll(text, "\r", "~");
    if (firstAt106(text, "\n")) return replaceAll(text, "\n", "~");
    return replaceAll(text, "\r\n", "");
}

}  // namespace qm::responses
