/*
 * Tidies single X12 segments and converts amounts between text and number. Cleaning first sets or
 * blanks the qualifiers that depend on another element, then takes out separators with nothing
 * behind them; the order matters, because a blanked qualifier can leave a new empty end. With
 * one-character separators the tests scan the segment in place, otherwise GetFieldValue and
 * PutFieldValue do the work. Removing zero decimals is a rule of its own, paired with a test on
 * the segment index.
 */
#include "finishing/segment_rules.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "common/vbformat.h"
#include "platform/numbered_error.h"

namespace qm::finishing {
namespace {

constexpr int kTypeMismatch = 13;

// Separators of one character each (a sub-element separator may be
// missing), as claim data nearly always has them: the element tests below
// then read the segment in place, as GetFieldValue and PutFieldValue read
// it, without making texts.
struct OneCharSeparators {
    char element = 0, subElement = 0, terminator = 0;
    bool hasSubElement = false;
};

std::optional<OneCharSeparators> oneCharSeparators(const intake::X12Separators& seps) {
    if (seps.element.size() != 1 || seps.terminator.size() != 1 || seps.subElement.size() > 1) return std::nullopt;
    // The flag records a missing sub-element separator; the '\0' alone would be searched for as if
    // it were a real separator.
    return OneCharSeparators{seps.element.front(), seps.subElement.empty() ? '\0' : seps.subElement.front(),
                             seps.terminator.front(), !seps.subElement.empty()};
}

// GetFieldValue(seps, element, 0, segment, true).empty(): the element's
// first component (the whole element when it has none) is missing, empty or
// nothing but terminators.
bool emptyElement(const OneCharSeparators& c, std::string_view segment, int element) {
    // Element 0 is the segment id, so element n starts after the n-th separator: in NM1*85*2~
    // element 2 starts at the "2".
    std::size_t start = 0;
    for (int i = 0; i < element; ++i) {
        const std::size_t at = segment.find(c.element, start);
        // A segment with too few separators lacks the element, which counts as empty.
        if (at == std::string_view::npos) return true;
        start = at + 1;
    }
    const std::size_t end = segment.find(c.element, start);
    std::string_view value = segment.substr(start, end == std::string_view::npos ? end : end - start);
    // Cuts at the first sub-element separator, so ":X" counts as empty although its second
    // component is filled.
    if (c.hasSubElement) value = value.substr(0, value.find(c.subElement));
    // The last element still carries the terminator here, so a lone "~" must count as empty too.
    return value.find_first_not_of(c.terminator) == std::string_view::npos;
}

// True when PutFieldValue(seps, element, 0, segment, value) would give the
// segment back as it is: the element opens before any terminator and its
// first component reads `value` already (a value without blanks around it,
// in upper case).
bool alreadyHolds(const OneCharSeparators& c, std::string_view segment, int element, std::string_view value) {
    // In NM1*85*2~ element 2 gives head = 7 and end = 8, so "2" is compared.
    std::size_t head = 0;
    for (int e = 0; e < element; ++head) {
        // An absent element is never "held", not even for an empty value; put() then leaves the
        // case to PutFieldValue.
        if (head >= segment.size() || segment[head] == c.terminator) return false;
        if (segment[head] == c.element) ++e;
    }
    std::size_t end = head;
    while (end < segment.size() && segment[end] != c.element && segment[end] != c.terminator &&
           !(c.hasSubElement && segment[end] == c.subElement))
        ++end;
    // head may equal the size when the segment ends in a separator; substr allows that and gives
    // an empty text.
    return segment.substr(head, end - head) == value;
}

// A separator pair RemoveEmptyTrailing takes out: sub-element separator +
// element separator or terminator, element separator + terminator.
bool holdsEmptyTrailing(const OneCharSeparators& c, std::string_view segment) {
    // Terminators are few (one, at the end): what comes before each.
    for (std::size_t at = segment.find(c.terminator, 1); at != std::string_view::npos;
         at = segment.find(c.terminator, at + 1)) {
        // The search starts at 1, so there is a character before each hit.
        const char before = segment[at - 1];
        if (before == c.element || (c.hasSubElement && before == c.subElement)) return true;
    }
    if (!c.hasSubElement) return false;
    // Sub-element separators are few (composites only): what follows each.
    for (std::size_t at = segment.find(c.subElement); at != std::string_view::npos && at + 1 < segment.size();
         at = segment.find(c.subElement, at + 1))
        if (segment[at + 1] == c.element) return true;
    return false;
}

bool emptyElement(const intake::X12Separators& seps, const std::optional<OneCharSeparators>& one,
                  const std::string& segment, int element) {
    if (one) return emptyElement(*one, segment, element);
    return intake::GetFieldValue(seps, element, 0, segment, true).empty();
}

// PutFieldValue of a value without blanks around it, in upper case; the
// segment stays as it is when it holds the value already.
void put(const intake::X12Separators& seps, const std::optional<OneCharSeparators>& one, std::string& segment,
         int element, std::string_view value) {
    if (one && alreadyHolds(*one, segment, element, value)) return;
    segment = intake::PutFieldValue(seps, element, 0, segment, value);
}

// Replaces every `from` by `to`, left to right, until the text holds no
// `from` any more.
void replaceUntilStable(std::string& text, const std::string& from, const std::string& to) {
    // An empty text is found at every position, so the loop below would never end.
    if (from.empty()) return;
    // One pass can bring new pairs together: with "*~" to "~", "A***~" becomes "A**~", then "A*~",
    // then "A~".
    while (text.find(from) != std::string::npos) {
        std::string out;
        out.reserve(text.size());
        std::size_t start = 0;
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
            out.append(text, start, at - start);
            out.append(to);
            start = at + from.size();
        }
        out.append(text, start, std::string::npos);
        // A pass that changes nothing would repeat for ever, as when `from` and `to` are equal.
        if (out == text) return;
        text = std::move(out);
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An amount whose decimals are all zeros, at least two of them; the length
// of its part before the point, or npos.
std::size_t zeroDecimalsAt(std::string_view value) {
    // "-12.00" gives 3 and ".00" gives 0; "100.0" has too few zeros and "12.50" another digit, so
    // both give npos.
    std::size_t i = 0;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
    while (i < value.size() && isDigit(value[i])) ++i;
    const std::size_t point = i;
    if (i >= value.size() || value[i] != '.') return std::string_view::npos;
    ++i;
    std::size_t zeros = 0;
    while (i < value.size() && value[i] == '0') {
        ++i;
        ++zeros;
    }
    if (i != value.size() || zeros < 2) return std::string_view::npos;
    return point;
}

}  // namespace

bool TakesZeroDecimalRemoval(std::int64_t segindex) {
    switch (segindex) {
    case segnum::kClaim:
    case segnum::kServiceLine:
    case 7700:
    case 7800:
    case 7900:
    case 20100:
    case 20200:
    case 20300:
        return true;
    default:
        // Full hundreds only: 12400, 12500 and so on up to 13300, but not 12450.
        return segindex >= 12400 && segindex <= 13300 && segindex % 100 == 0;
    }
}

std::string ConditionalFormatting(const intake::X12Separators& seps, std::string segment) {
    // A view into `segment`, whose text put() may replace, so it is compared only before a
    // branch's first put().
    const std::string_view id = std::string_view(segment).substr(0, 3);
    const auto one = oneCharSeparators(seps);
    const auto empty = [&](int element) { return emptyElement(seps, one, segment, element); };
    if (id == "NM1") {
        // Element 4 is the first name: without one the entity type becomes 2 (not a person),
        // otherwise 1 (a person).
        put(seps, one, segment, 2, empty(4) ? "2" : "1");
        // Element 8 says what kind of identifier element 9 holds, so it is blanked when there is
        // none.
        if (empty(9)) put(seps, one, segment, 8, "");
    } else if (id == "PER") {
        // Elements 3 and 5 each qualify the contact number that follows them and are blanked
        // without it.
        if (empty(4)) put(seps, one, segment, 3, "");
        if (empty(6)) put(seps, one, segment, 5, "");
    } else if (id == "PAT") {
        // D8 announces a date written CCYYMMDD; the qualifier stands only when the date in element
        // 6 does. DMG follows the same rule with elements 1 and 2.
        put(seps, one, segment, 5, empty(6) ? "" : "D8");
    } else if (id == "DMG") {
        put(seps, one, segment, 1, empty(2) ? "" : "D8");
    }
    return segment;
}

std::string RemoveEmptyTrailing(const intake::X12Separators& seps, std::string segment) {
    // The ISA header has fixed-width elements, and its last one is the sub-element separator
    // itself; the pair rule would take that out before the terminator.
    if (segment.compare(0, 3, "ISA") == 0) return segment;
    if (const auto one = oneCharSeparators(seps); one && !holdsEmptyTrailing(*one, segment)) return segment;
    const std::string e(seps.element), s(seps.subElement), t(seps.terminator);
    // Sub-element separators go first, because an emptied composite can leave an empty last
    // element: "A*B*:~" becomes "A*B*~" here and "A*B~" below.
    if (!s.empty()) {
        replaceUntilStable(segment, s + e, e);
        replaceUntilStable(segment, s + t, t);
    }
    // Only separators before the terminator go. Empty elements in the middle, as in "A**B~", stay,
    // since they hold the position of what follows.
    replaceUntilStable(segment, e + t, t);
    return segment;
}

std::string CleanSegment(const intake::X12Separators& seps, std::string segment) {
    return RemoveEmptyTrailing(seps, ConditionalFormatting(seps, std::move(segment)));
}

bool MayNeedCleaning(const intake::X12Separators& seps, std::string_view segment) {
    const std::string_view id = segment.substr(0, 3);
    // These ids have dependent elements, so they answer true unread; true means only that cleaning
    // may change the segment.
    if (id == "NM1" || id == "PER" || id == "PAT" || id == "DMG") return true;
    if (id == "ISA") return false;
    if (const auto one = oneCharSeparators(seps)) return holdsEmptyTrailing(*one, segment);
    const auto holds = [&](std::string_view a, std::string_view b) {
        // A missing separator forms no pair.
        if (a.empty() || b.empty()) return false;
        for (std::size_t at = segment.find(a); at != std::string_view::npos; at = segment.find(a, at + 1))
            if (segment.substr(at + a.size(), b.size()) == b) return true;
        return false;
    };
    return holds(seps.subElement, seps.element) || holds(seps.subElement, seps.terminator) ||
           holds(seps.element, seps.terminator);
}

bool HoldsElementValue(const intake::X12Separators& seps, std::string_view segment, int element,
                       std::string_view value) {
    const auto one = oneCharSeparators(seps);
    // Longer separators give false whatever the element holds, so false means "not known to hold
    // it".
    return one && alreadyHolds(*one, segment, element, value);
}

std::string RemoveZeroDecimals(const intake::X12Separators& seps, std::string segment) {
    // A removable amount has at least two zeros after its point, so a segment without ".00" needs
    // no rebuilding.
    if (seps.element.empty() || segment.find(".00") == std::string::npos) return segment;
    const std::string_view e = seps.element, s = seps.subElement, t = seps.terminator;

    std::string_view body = segment;
    std::string_view tail;
    // The terminator is set aside and put back at the end; left on, it would make a last element
    // such as "12.00~" fail the test for zeros.
    if (!t.empty() && body.size() >= t.size() && body.substr(body.size() - t.size()) == t) {
        tail = body.substr(body.size() - t.size());
        body.remove_suffix(t.size());
    }
    std::string out;
    out.reserve(segment.size());
    std::size_t start = 0;
    for (int element = 0;; ++element) {
        const std::size_t end = body.find(e, start);
        const std::string_view value = body.substr(start, end == std::string_view::npos ? end : end - start);
        const bool composite = !s.empty() && value.find(s) != std::string_view::npos;
        // The id and element 1 are left alone, as are composites: "CLM*77.00*250.00~" becomes
        // "CLM*77.00*250~", since a claim number may look like an amount.
        const std::size_t point = (element >= 2 && !composite) ? zeroDecimalsAt(value) : std::string_view::npos;
        if (element > 0) out.append(e);
        if (point == std::string_view::npos) {
            out.append(value);
        } else {
            out.append(value.substr(0, point));
            // Without a digit before the point a zero is put in, so ".00" becomes "0" and "-.00"
            // becomes "-0" rather than an empty text or a bare sign.
            const bool hasDigit = point > 0 && isDigit(value[point - 1]);
            if (!hasDigit) out.push_back('0');
        }
        if (end == std::string_view::npos) break;
        start = end + e.size();
    }
    out.append(tail);
    return out;
}

std::string TotalText(double total) { return common::CStr(total); }

std::string ClaimChargeText(double total) {
    std::string text = TotalText(total);
    const std::size_t point = text.find('.');
    // A single decimal gets a second one: "12.5" becomes "12.50", while "12" and "12.25" stay as
    // they are.
    if (point != std::string::npos && text.size() - point - 1 == 1) text.push_back('0');
    return text;
}

double AmountValue(std::string_view text) {
    auto mismatch = [&]() -> double { throw NumberedError(kTypeMismatch, "Type mismatch"); };
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // The form is checked by hand first, because from_chars would also accept "inf" and "nan".
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    // Digits on either side of the point count together, so "5." and ".5" pass while "." and "-"
    // do not.
    if (digits == 0) return mismatch();
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        std::size_t exponent = 0;
        while (i < text.size() && isDigit(text[i])) ++i, ++exponent;
        if (exponent == 0) return mismatch();
    }
    // Anything left over is a mismatch, so "1,200" is refused and not read as 1.
    if (i != text.size()) return mismatch();
    // from_chars reads '.' whatever the locale; it takes no '+'.
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Tested before the general failure below, so that "1e400" gives Overflow and not Type
    // mismatch.
    if (ec == std::errc::result_out_of_range || !std::isfinite(value)) throw NumberedError(6, "Overflow");
    if (ec != std::errc() || end != text.data() + text.size()) return mismatch();
    return value;
}

}  // namespace qm::finishing
