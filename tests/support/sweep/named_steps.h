// Steps of a road's clean run found by their call and path, and the tests
// that fail a few such chosen steps: a step's number moves whenever the
// program adds or drops a write, its name does not.
#pragma once

#include <span>
#include <string>

#include <gtest/gtest.h>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

namespace detail {

// The `nth` step (from 1) of the clean run whose call and path `matches`,
// after the first step whose name holds `after` ("" from the start); 0 when
// there is none.
template <typename Matches>
int nthStepWhere(const RoadSweep& sweep, Matches matches, const std::string& after, int nth) {
    bool past = after.empty();
    for (const std::string& step : sweep.killResult().stepNames) {
        const std::string name = step.substr(step.find(' ') + 1);
        if (!past) {
            past = name.find(after) != std::string::npos;
            continue;
        }
        if (matches(name) && --nth == 0) return std::stoi(step);
    }
    return 0;
}

}  // namespace detail

// The step of the clean run whose call and path are `what`, the `nth` such
// step (from 1) after the first step whose name holds `after` ("" from the
// start); 0 when there is none.
inline int stepOf(const RoadSweep& sweep, const std::string& what, const std::string& after = "", int nth = 1) {
    return detail::nthStepWhere(sweep, [&](const std::string& name) { return name == what; }, after, nth);
}

// The same for the first step whose call and path begin with `what` (a
// path whose end the program makes up: a temporary file's).
inline int stepStartingWith(const RoadSweep& sweep, const std::string& what, const std::string& after = "") {
    return detail::nthStepWhere(sweep, [&](const std::string& name) { return name.rfind(what, 0) == 0; }, after, 1);
}

// A step chosen by name, with what it does for the test's trace.
struct NamedStep {
    const char* when;
    int step;
};

// Breaks the road at each step by `breakAt` (&RoadSweep::faultAt: its call
// fails, the user answering as the road says; &RoadSweep::powerAt: the power
// is cut after it) and expects no rule broken; a step the clean run lacks
// ends the test.
inline void expectTheRulesKeptAt(RoadSweep& sweep, Findings (RoadSweep::*breakAt)(int),
                                 std::span<const NamedStep> steps) {
    for (const NamedStep& c : steps) {
        SCOPED_TRACE(c.when);
        ASSERT_GT(c.step, 0) << "no such step in the clean run";
        const Findings f = (sweep.*breakAt)(c.step);
        EXPECT_TRUE(f.empty()) << "k=" << c.step << "\n" << f.text();
    }
}

}  // namespace qm::sweep
