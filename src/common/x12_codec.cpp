/*
 * Finds an element or component of a delimited segment by counting separators, and reads it out or
 * splices a new value in; a further routine overlays text on a fixed-width record. The overloads
 * taking SharedValues collect the separators at each call and forward to the ones taking
 * X12Separators, which do the work. Reading cuts out the element first and then the component
 * within it, while writing makes a single scan that counts both kinds of separator. Inputs are
 * left untouched and the result is a new string. Separators may be longer than one character, and
 * an empty one matches nowhere in the scan.
 */
#include "common/x12_codec.h"

#include <algorithm>

#include "common/error_guard.h"
#include "common/routines.h"
#include "common/vbformat.h"
#include "platform/numbered_error.h"

namespace qm::common {
namespace {

// Always throws. The public routines call it before any other work, so a bad argument is reported
// under the routine's name.
void refuse(const char* routine, const char* what) {
    throw NumberedError(common::kGenericErrorNumber,
                        std::string(common::kGenericErrorText) + " (" + routine + ": " + what + ")");
}

bool startsAt(std::string_view text, std::size_t at, std::string_view what) {
    // A separator is nearly always one character: compared without a call.
    if (what.size() == 1) return at < text.size() && text[at] == what.front();
    // An empty separator must not match: the scan in PutFieldValue would count it without moving
    // on. A separator cut off by the end of the text does not match either.
    return !what.empty() && text.compare(at, what.size(), what) == 0;
}

// The n-th piece of `text` cut at every `sep` (0-based); false when there are
// fewer pieces. An empty separator leaves the text whole.
bool piece(std::string_view text, std::string_view sep, int n, std::string_view& out) {
    if (sep.empty()) {
        if (n != 0) return false;
        out = text;
        return true;
    }
    // A separator is nearly always one character, found without a compare.
    const auto next = [&](std::size_t from) {
        return sep.size() == 1 ? text.find(sep.front(), from) : text.find(sep, from);
    };
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t at = next(start);
        // Too few separators means the piece is missing, which differs from empty: "A*B*" has an
        // empty piece 2 and no piece 3.
        if (at == std::string_view::npos) return false;
        start = at + sep.size();
    }
    const std::size_t end = next(start);
    out = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    return true;
}

std::string removeAll(std::string_view text, std::string_view what) {
    // The test for an empty `what` also protects the loop below, which would find an empty text at
    // the same place forever.
    if (what.empty() || text.find(what) == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, start)) {
        out.append(text.substr(start, at - start));
        start = at + what.size();
    }
    out.append(text.substr(start));
    return out;
}

// Trimming comes before fitting, or it would take the padding off again: " ab " with width 4 and
// padding becomes "AB  ".
std::string preparedValue(std::string_view value, int width, bool pad, TextEncoding encoding) {
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    std::string out(value);
    if (width > 0) {
        // Letters are counted, never bytes: a cut never splits a UTF-8 letter.
        const auto w = static_cast<std::size_t>(width);
        const std::size_t letters = x12LetterCount(out, encoding);
        if (letters > w)
            out = cutToLetters(out, w, encoding);
        else if (pad && letters < w)
            out.append(w - letters, ' ');
    }
    return upperCaseX12Value(out, encoding);
}

// A value of any kind not tested here, Null among them, becomes an empty text.
std::string textOf(const dbf::Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return common::CStr(*i);
    if (const auto* d = std::get_if<double>(&value)) return common::CStr(*d);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    return {};
}

}  // namespace

std::string GetFieldValue(const X12Separators& seps, int element, int subElement, std::string_view segment,
                          bool plainEmpty) {
    if (element < 0) refuse("GetFieldValue", "element number below 0");
    if (subElement < 0) refuse("GetFieldValue", "sub-element number below 0");

    std::string_view value;
    std::string_view whole;
    if (!segment.empty() && piece(segment, seps.element, element, whole)) {
        const bool composite =
            !seps.subElement.empty() &&
            (seps.subElement.size() == 1 ? whole.find(seps.subElement.front()) : whole.find(seps.subElement)) !=
                std::string_view::npos;
        // Component 0 of a composite element falls to its first component. Component 1 of a simple
        // element is the whole element, since piece 0 exists without a separator; component 2 is
        // missing.
        if (composite || subElement > 0) {
            const int wanted = subElement > 0 ? subElement - 1 : 0;
            if (!piece(whole, seps.subElement, wanted, value)) value = {};
        } else {
            value = whole;
        }
    }
    // Missing and empty values look alike here, because `value` stays empty when a piece was not
    // found.
    if (value.empty() && !plainEmpty) return std::string(kBlankMarker);
    return removeAll(value, seps.terminator);
}

std::string GetFieldValue(const common::SharedValues& shared, int element, int subElement,
                          std::string_view segment, bool plainEmpty) {
    return GetFieldValue(X12Separators::of(shared), element, subElement, segment, plainEmpty);
}

// Looks for the separator that opens the wanted place. If it is found, the old value behind it is
// replaced; if not, the missing separators are written where the scan stopped, followed by the
// value.
std::string PutFieldValue(const X12Separators& seps, int element, int subElement, std::string_view segment,
                          std::string_view value, int width, bool pad) {
    if (element < 0) refuse("PutFieldValue", "element number below 0");
    if (subElement < 0) refuse("PutFieldValue", "sub-element number below 0");
    if (width < 0) refuse("PutFieldValue", "width below 0");

    const std::string fitted = preparedValue(value, width, pad, seps.encoding);
    const int wantedComponent = subElement > 0 ? subElement - 1 : 0;

    // Scan for the separator that opens the addressed element or component.
    int e = 0;  // element separators seen
    int k = 0;  // sub-element separators seen in the current element
    std::size_t i = 0;
    std::size_t headEnd = std::string_view::npos;  // one past the head
    // The identifier has no separator in front of it, so its place is known before the scan.
    if (e == element && k == wantedComponent) headEnd = 0;
    while (headEnd == std::string_view::npos && i < segment.size()) {
        // Stopping at the terminator keeps added elements in front of it.
        if (startsAt(segment, i, seps.terminator)) break;
        if (startsAt(segment, i, seps.element)) {
            // `i` stays on this separator and `k` keeps its count; both are needed below to insert
            // the missing components.
            if (e == element) break;  // the element ends before the wanted component
            ++e;
            // Components are counted afresh in each element.
            k = 0;
            i += seps.element.size();
        } else if (startsAt(segment, i, seps.subElement)) {
            ++k;
            i += seps.subElement.size();
        } else {
            ++i;
            continue;
        }
        // Reached only after a separator was passed, so `i` is the first character of the new
        // element or component.
        if (e == element && k == wantedComponent) headEnd = i;
    }

    std::string out;
    out.reserve(segment.size() + fitted.size() + 8);
    if (headEnd != std::string_view::npos) {
        // The old value runs to the next separator or terminator.
        std::size_t j = headEnd;
        // A sub-element separator ends the old value too, so writing component 0 or 1 of a
        // composite leaves its other components in place.
        while (j < segment.size() && !startsAt(segment, j, seps.element) &&
               !startsAt(segment, j, seps.subElement) && !startsAt(segment, j, seps.terminator))
            ++j;
        out.append(segment.substr(0, headEnd));
        out.append(fitted);
        out.append(segment.substr(j));
        return out;
    }
    // i stands on what closes the scan: the end of the element that lacks
    // components, a terminator, or the end of the text.
    out.append(segment.substr(0, i));
    if (e == element) {
        // Only the shortfall is added. For component 4 of "HC:99213", `k` is 1 and 3 are wanted,
        // so two separators go in before the value.
        for (int n = k; n < wantedComponent; ++n) out.append(seps.subElement);
    } else {
        // With three elements present and element 5 wanted, two element separators are added; the
        // new element then gets its own component separators.
        for (int n = e; n < element; ++n) out.append(seps.element);
        for (int n = 0; n < wantedComponent; ++n) out.append(seps.subElement);
    }
    out.append(fitted);
    out.append(segment.substr(i));
    return out;
}

std::string PutFieldValue(const common::SharedValues& shared, int element, int subElement,
                          std::string_view segment, std::string_view value, int width, bool pad) {
    return PutFieldValue(X12Separators::of(shared), element, subElement, segment, value, width, pad);
}

std::string PutFieldValue(const common::SharedValues& shared, int element, int subElement,
                          std::string_view segment, const dbf::Value& value, int width, bool pad) {
    // The temporary text from textOf lives until the call returns, and the result is a separate
    // string, so the view into it is never left dangling.
    return PutFieldValue(X12Separators::of(shared), element, subElement, segment, textOf(value), width, pad);
}

std::string StuffValue(std::string_view record, std::string_view value, int position, int width) {
    if (position < 1) refuse("StuffValue", "first position below 1");
    if (width < 0) refuse("StuffValue", "width below 0");
    // The checks above must come first: a negative number cast to size_t would become a huge
    // offset.
    const auto first = static_cast<std::size_t>(position - 1);
    const auto w = static_cast<std::size_t>(width);
    std::string out(record);
    // Makes sure the whole field exists before the replacement. "AB" with "xyz" at position 4,
    // width 2, grows to five characters and becomes "AB xy".
    if (out.size() < first + w) out.resize(first + w, ' ');
    std::string fitted(value.substr(0, std::min(value.size(), w)));
    fitted.resize(w, ' ');
    // Exactly `w` characters are exchanged for `w` others, so what follows the field keeps its
    // position.
    out.replace(first, w, fitted);
    return out;
}

}  // namespace qm::common
