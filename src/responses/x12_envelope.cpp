/*
 * Checks that an X12 file is whole: each interchange, functional group and transaction set must be
 * closed by a trailer that agrees with its header. One pass over the segments tracks what is open
 * and counts what it holds; the first fault of the envelope and the fault of each set are kept
 * apart and merged into one message at the end. The text overload reads the separators from the
 * header and cuts the text into segments for that pass. splitCutInterchanges works on segments
 * too, separating a new interchange that begins inside a broken-off segment.
 */
#include "responses/x12_envelope.h"

#include <charconv>

namespace qm::responses {
namespace {

// Leading breaks go first, then everything from the terminator on, then trailing blanks: with "~"
// as terminator, "\r\nSE*3*0001 ~" becomes "SE*3*0001". The result is a view into the caller's
// text.
std::string_view stripped(std::string_view segment, char terminator) {
    while (!segment.empty() && (segment.front() == '\r' || segment.front() == '\n' || segment.front() == ' '))
        segment.remove_prefix(1);
    if (const std::size_t end = segment.find(terminator); end != std::string_view::npos) segment = segment.substr(0, end);
    while (!segment.empty() && (segment.back() == '\r' || segment.back() == '\n' || segment.back() == ' '))
        segment.remove_suffix(1);
    return segment;
}

// Element `n` (0 = the identifier) of a stripped segment, blanks trimmed.
std::string_view elementOf(std::string_view segment, char element, int n) {
    // Each round drops one element with its separator: for n = 2, "SE*3*0001" shrinks to "3*0001"
    // and then "0001". A missing element comes back empty, just like a blank one.
    for (int i = 0; i < n; ++i) {
        const std::size_t at = segment.find(element);
        if (at == std::string_view::npos) return {};
        segment.remove_prefix(at + 1);
    }
    segment = segment.substr(0, segment.find(element));
    while (!segment.empty() && segment.front() == ' ') segment.remove_prefix(1);
    while (!segment.empty() && segment.back() == ' ') segment.remove_suffix(1);
    return segment;
}

// Whether a count element states `count` (digits only).
bool countIs(std::string_view said, std::size_t count) {
    std::size_t stated = 0;
    const auto [end, ec] = std::from_chars(said.data(), said.data() + said.size(), stated);
    // from_chars stops at the first character that is no digit, so the end must be reached as
    // well: "003" states 3, while "3A", an empty element and a number too large for size_t state
    // nothing.
    return !said.empty() && ec == std::errc() && end == said.data() + said.size() && stated == count;
}

// Whether a trailer's control number is its header's: the same digits
// (leading zeros aside) or the same text.
bool sameControl(std::string_view trailer, std::string_view header) {
    // "0001" matches "1", but "A01" does not match "A1", since zeros are dropped only when both
    // sides are all digits. The last digit is kept, so "000" becomes "0" and not an empty text.
    if (trailer == header) return true;
    auto digitsOnly = [](std::string_view s) {
        while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
        return s;
    };
    auto allDigits = [](std::string_view s) {
        if (s.empty()) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    return allDigits(trailer) && allDigits(header) && digitsOnly(trailer) == digitsOnly(header);
}

std::string setName(const std::string& control) {
    return control.empty() ? std::string("a transaction set") : "transaction set " + control;
}

}  // namespace

// The segments must still carry their terminators, because a last segment without one is how a cut
// file is recognised. Blank segments are skipped but keep their index, so first, last and
// cutSegment are positions in the caller's list.
EnvelopeCheck checkEnvelope(const std::vector<std::string>& segments, char element, char terminator) {
    EnvelopeCheck check;
    bool sawInterchange = false, interchangeOpen = false, groupOpen = false, setOpen = false;
    std::size_t count = 0, setsInGroup = 0, groupsInInterchange = 0;
    std::string interchangeControl, groupControl;
    auto envelopeFault = [&](std::string why) {
        // The first fault stays; later ones are often just its consequences.
        if (check.envelopeProblem.empty()) check.envelopeProblem = std::move(why);
    };
    // To be called only while setOpen is true, which guarantees that check.sets has a last entry.
    auto closeOpenSet = [&](std::size_t last, const std::string& why) {
        EnvelopeCheck::Set& set = check.sets.back();
        set.last = last;
        set.problem = "The file " + why + " inside " + setName(set.control) + " (it has no SE segment).";
        setOpen = false;
    };
    // What a trailer (SE, GE or IEA) gets wrong of what it closes: its count
    // of what that holds, or its control number; empty when both agree.
    auto trailerProblem = [&](std::string_view segment, const std::string& closes, const char* things,
                              std::size_t held, const std::string& control) -> std::string {
        const std::string id(elementOf(segment, element, 0));
        const std::string_view said = elementOf(segment, element, 1);
        // The count is tested before the control number, so a trailer wrong in both reports its
        // count.
        if (!countIs(said, held))
            return "The " + id + " segment of " + closes + " counts " +
                   (said.empty() ? std::string("no") : std::string(said)) + " " + things + ", but it holds " +
                   std::to_string(held) + ".";
        if (!sameControl(elementOf(segment, element, 2), control))
            return "The " + id + " segment of " + closes + " names the control number \"" +
                   std::string(elementOf(segment, element, 2)) + "\".";
        return {};
    };
    std::size_t lastNonEmpty = 0;
    bool any = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string_view segment = stripped(segments[i], terminator);
        if (segment.empty()) continue;
        lastNonEmpty = i;
        any = true;
        const std::string_view id = elementOf(segment, element, 0);
        // Counted before the segment is identified, so SE counts itself, and ST sets the count to
        // 1: ST, BHT, SE gives 3 and agrees with "SE*3".
        if (setOpen) ++count;
        if (id == "ISA") {
            // A new interchange while the last one is open: what was cut
            // before it is lost, whatever follows whole.
            if (setOpen) closeOpenSet(i - 1, "goes on to the next interchange");
            if (groupOpen)
                envelopeFault("The functional group " + groupControl +
                              " ends before it is closed: the next interchange begins (it has no GE segment).");
            if (interchangeOpen)
                envelopeFault("The interchange " + interchangeControl +
                              " ends before it is closed: the next interchange begins (it has no IEA segment).");
            // The old group is dropped here, or its missing GE would be reported again at the next
            // GS or at the end of the file.
            groupOpen = false;
            sawInterchange = interchangeOpen = true;
            // The control number is element 13 of ISA, 6 of GS and 2 of ST; the trailers repeat it
            // in their element 2.
            interchangeControl = std::string(elementOf(segment, element, 13));
            groupsInInterchange = 0;
        } else if (id == "GS") {
            if (setOpen) closeOpenSet(i - 1, "goes on to the next functional group");
            if (groupOpen)
                envelopeFault("The functional group " + groupControl +
                              " ends before it is closed: the next functional group begins (it has no GE segment).");
            groupOpen = true;
            groupControl = std::string(elementOf(segment, element, 6));
            setsInGroup = 0;
            ++groupsInInterchange;
        } else if (id == "ST") {
            if (setOpen) closeOpenSet(i - 1, "goes on to the next transaction set");
            // The set starts with itself as its last segment; SE or closeOpenSet moves the end.
            check.sets.push_back({i, i, std::string(elementOf(segment, element, 2)), {}});
            setOpen = true;
            count = 1;
            ++setsInGroup;
        } else if (id == "SE" && setOpen) {
            EnvelopeCheck::Set& set = check.sets.back();
            set.last = i;
            setOpen = false;
            set.problem = trailerProblem(segment, setName(set.control), "segments", count, set.control);
        } else if (id == "GE") {
            if (setOpen) closeOpenSet(i - 1, "closes its functional group");
            groupOpen = false;
            if (std::string why = trailerProblem(segment, "functional group " + groupControl, "transaction sets",
                                                 setsInGroup, groupControl);
                !why.empty())
                envelopeFault(std::move(why));
        } else if (id == "IEA") {
            if (setOpen) closeOpenSet(i - 1, "closes its interchange");
            if (groupOpen)
                envelopeFault("The functional group " + groupControl +
                              " ends before it is closed: its interchange ends (it has no GE segment).");
            // Closing the interchange also closes a group left open, whose fault is already noted,
            // so the tests after the loop do not report it once more.
            interchangeOpen = groupOpen = false;
            if (std::string why = trailerProblem(segment, "interchange " + interchangeControl, "functional groups",
                                                 groupsInInterchange, interchangeControl);
                !why.empty())
                envelopeFault(std::move(why));
        }
    }
    if (setOpen) closeOpenSet(lastNonEmpty, "ends");
    // Text after a closed interchange that is the start of an ISA cut short
    // ("I", "IS"): a next interchange was on its way.
    const bool cutInNextHeader = any && sawInterchange && !interchangeOpen &&
                                 segments[lastNonEmpty].find(terminator) == std::string::npos && [&] {
                                     // A full "ISA" would have opened an interchange in the loop,
                                     // so only these two beginnings are left to look for.
                                     const std::string_view last = stripped(segments[lastNonEmpty], terminator);
                                     return last == "I" || last == "IS";
                                 }();
    // The first three cases overwrite a fault noted in the loop, because how the file ends matters
    // more; the cut header goes through envelopeFault and yields to an earlier one.
    if (!sawInterchange)
        check.envelopeProblem = "The file has no interchange header (ISA segment).";
    else if (groupOpen)
        check.envelopeProblem = "The file ends before its functional group is closed (it has no GE segment).";
    else if (interchangeOpen)
        check.envelopeProblem = "The file ends before its interchange is closed (it has no IEA segment).";
    else if (cutInNextHeader)
        envelopeFault("The file ends inside the header of its next interchange (ISA segment).");
    // The first faulty set wins over the envelope's problem, which is used only when the sets are
    // in order.
    for (const EnvelopeCheck::Set& set : check.sets)
        if (check.problem.empty() && !set.problem.empty()) check.problem = set.problem;
    if (check.problem.empty()) check.problem = check.envelopeProblem;
    // A missing last terminator alone is no problem; it marks the cut segment only when something
    // else is wrong.
    if (!check.problem.empty() && any && segments[lastNonEmpty].find(terminator) == std::string::npos)
        check.cutSegment = lastNonEmpty;
    return check;
}

// Drops the element after the last separator, which may be cut short: "NM1*85*2*ACM" becomes
// "NM1*85*2*". A segment without a separator is returned whole.
std::string wholeElementsOf(std::string_view segment, char element) {
    const std::size_t last = segment.rfind(element);
    return std::string(last == std::string_view::npos ? segment : segment.substr(0, last + 1));
}

namespace {

// Whether `text` begins with an interchange header: "ISA" and its sixteen
// elements at their fixed places.
bool isInterchangeHeader(std::string_view text, char es) {
    static constexpr std::size_t kSeparatorsAt[] = {3, 6, 17, 20, 31, 34, 50, 53, 69, 76, 81, 83, 89, 99, 101, 103};
    // Must come first, since the positions below are read without a check of their own. The 106
    // characters include the segment terminator, so a header segment without it does not pass.
    if (text.size() < 106) return false;
    for (std::size_t at : kSeparatorsAt)
        if (text[at] != es) return false;
    return true;
}

}  // namespace

// Splits a segment in which a new interchange begins before the old segment ended:
// "CLM*A1*50ISA*00*..." becomes "CLM*A1*" and "ISA*00*...". Returns the positions of the shortened
// segments; they stay valid because each insertion comes after them.
std::vector<std::size_t> splitCutInterchanges(std::vector<std::string>& segments, char element) {
    std::vector<std::size_t> cut;
    if (element == '\0') return cut;
    const std::string header = std::string("ISA") + element;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Line breaks before a segment are no part of it.
        const std::size_t from = segments[i].find_first_not_of("\r\n");
        if (from == std::string::npos) continue;
        // The search starts one character later, so a segment that is itself an ISA header is not
        // split.
        const std::size_t at = segments[i].find(header, from + 1);
        if (at == std::string::npos || !isInterchangeHeader(std::string_view(segments[i]).substr(at), element)) continue;
        // Copied before the next line shortens the segment. The copy becomes segment i + 1 and is
        // searched in the next round, so several headers in one segment are found.
        std::string rest = segments[i].substr(at);
        segments[i] = wholeElementsOf(segments[i].substr(0, at), element);
        segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(rest));
        cut.push_back(i);
    }
    return cut;
}

EnvelopeCheck checkEnvelope(std::string_view text) {
    if (text.size() < 106) {
        EnvelopeCheck check;
        check.problem = "The file is too short to hold an interchange header (ISA segment).";
        return check;
    }
    // The header has a fixed length: its last element separator is at 103 and the segment
    // terminator at 105. Whether the text really begins with ISA is left to the pass over the
    // segments.
    const char element = text[103];
    const char terminator = text[105];
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t at = text.find(terminator, start);
        // The terminator stays with its segment. A line break after it begins the next segment,
        // where stripped removes it.
        const std::size_t end = at == std::string_view::npos ? text.size() : at + 1;
        segments.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return checkEnvelope(segments, element, terminator);
}

// The problem is placed between two sentences, so it has to be a full sentence with its stop, as
// checkEnvelope writes it.
std::string incompleteFileWarning(const std::string& problem) {
    return "WARNING: THIS FILE IS INCOMPLETE. " + problem + " Only what was read is shown.";
}

}  // namespace qm::responses
