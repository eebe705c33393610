// A road of the common shape and the suite of the four sweeps most roads
// take, for the test files that each sweep a few short roads.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

// The road `name`: laid out by `lay`, gone by `doings`, finished after a
// restart by `finish`, and judged beyond the shared rules by `extra` (may be
// empty). CI tries every `stride`-th step, and every `otherStride`-th of a
// second workstation, a power cut and a failed call (0: `stride`).
inline Road roadOf(std::string name, std::function<void(const stdfs::path& root)> lay,
                   std::vector<std::string> doings, std::vector<std::string> finish, int stride, int otherStride,
                   std::function<void(const stdfs::path& data, Findings&)> extra) {
    Road road;
    road.name = std::move(name);
    road.lay = std::move(lay);
    road.doings = std::move(doings);
    road.finish = std::move(finish);
    road.stride = stride;
    road.secondStride = road.powerStride = road.faultStride = otherStride;
    road.extra = std::move(extra);
    return road;
}

}  // namespace qm::sweep

// The tests of the suite `Suite` killed while another workstation goes the
// whole road the next morning, met by a second user of the folder's group
// (its folders setgid or not), and every question asked answered each way,
// with the road that follows.
#define QM_SWEEP_NIGHT_USERS_ANSWERS(Suite)                                                          \
    TEST_F(Suite, AnotherWorkstationsRoadTheNextMorning) { sweep_->sweep("night"); }               \
    TEST_F(Suite, ASecondUserOfTheGroupAtEveryStep) { sweep_->sweep("second user"); }             \
    TEST_F(Suite, ASecondUserOfASetgidFolderAtEveryStep) { sweep_->sweep("second user setgid"); } \
    TEST_F(Suite, EveryAnswerAtEveryStep) { sweep_->sweep("answers"); }                            \
    static_assert(true, "a semicolon follows the tests")

// The suite `Suite` over the road `makeRoad()` with the faults `known()`
// lists, killed, met by a second workstation, cut off by a power cut and
// given a failed call at every step; killed while another workstation goes
// the whole road the same day; and the tests above.
#define QM_ROAD_SWEEP_SUITE(Suite, makeRoad, known)                                                    \
    using Suite = ::qm::sweep::RoadSweepSuite<makeRoad, known>;                                       \
    TEST_F(Suite, KilledAfterEveryStep) { sweep_->sweep("kill"); }                                   \
    TEST_F(Suite, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }                        \
    TEST_F(Suite, PowerCutAfterEveryStep) { sweep_->sweep("power"); }                                \
    TEST_F(Suite, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }                               \
    TEST_F(Suite, AnotherWorkstationsRoadBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); } \
    QM_SWEEP_NIGHT_USERS_ANSWERS(Suite)
