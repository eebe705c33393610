// Whether an X12 text a payer sent arrived whole: every transaction set
// closed by its SE with the count of segments it holds and its ST's control
// number, every functional group by its GE with the count of its sets and its
// GS's control number, and the interchange by its IEA with the count of its
// groups and its ISA's control number. A file cut short in
// transit (a download broken off, a disk that filled) reads as far as it
// goes; this check names what is missing so that what was read is not taken
// for the whole answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::responses {

struct EnvelopeCheck {
    // One transaction set, in file order: segments [first, last] of the
    // list checked (last is its SE, or the last segment read when it has
    // none), its ST02, and what is wrong with it ("" when it is whole).
    struct Set {
        std::size_t first = 0;
        std::size_t last = 0;
        std::string control;
        std::string problem;
    };
    std::vector<Set> sets;
    // What is wrong with the envelope around the sets (no ISA, or a group
    // or the interchange not closed); "" when it is whole.
    std::string envelopeProblem;
    // The first fault of the text in words; "" when it is whole.
    std::string problem;
    // The segment the text ends inside: the last one read, when it has no
    // terminator and the text is not whole; npos otherwise. Only its
    // elements before its last element separator were read whole.
    std::size_t cutSegment = static_cast<std::size_t>(-1);

    bool whole() const { return problem.empty(); }
    // What the contents of a set are marked with: its own fault, else the
    // envelope's ("" for a whole set in a whole envelope).
    const std::string& problemOfSet(std::size_t set) const {
        return set < sets.size() && !sets[set].problem.empty() ? sets[set].problem : envelopeProblem;
    }
};

// Checks `segments` (in order; each may end with `terminator` and start with
// line breaks). `element` is the element separator.
EnvelopeCheck checkEnvelope(const std::vector<std::string>& segments, char element, char terminator);
// The same for a whole text whose separators are characters 104 and 106.
EnvelopeCheck checkEnvelope(std::string_view text);

// A segment the text ends inside, up to and with its last element separator
// (the elements read whole); the segment itself when it has none.
std::string wholeElementsOf(std::string_view segment, char element);

// An interchange that begins inside a segment follows one cut short (it has
// no terminator): the cut segment is kept with its whole elements only
// (wholeElementsOf) and the interchange, from its header on, becomes a
// segment of its own. Returns the positions of the cut segments after the
// split.
std::vector<std::size_t> splitCutInterchanges(std::vector<std::string>& segments, char element);

// The warning a reader of an incomplete file shows above what it read.
std::string incompleteFileWarning(const std::string& problem);

}  // namespace qm::responses
