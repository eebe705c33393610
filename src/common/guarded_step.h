// ErrorGuard::step for the steps of a hot loop: the body runs straight,
// without the std::function and call of the guard, and only a body that
// throws is handed to the guard, whose first run of the step then meets the
// very failure the body met (the box, Retry, Ignore and Abort work as they
// do for any step).
#pragma once

#include <exception>
#include <utility>

#include "common/error_guard.h"

namespace qm::common {

// As guard().step(number, body), with the guard asked for only when the
// body throws (`guard` is any callable giving an ErrorGuard&; the caller
// checks aborted() before, as step() does).
template <class GuardOnFailure, class Body>
bool runStepGuardedOnFailure(GuardOnFailure&& guard, int number, Body&& body) {
    std::exception_ptr failure;
    try {
        body();
        return true;
    } catch (...) {
        failure = std::current_exception();
    }
    bool first = true;
    return std::forward<GuardOnFailure>(guard)().step(number, [&] {
        if (first) {
            first = false;
            std::rethrow_exception(failure);
        }
        body();
    });
}

// As guard.step(number, body).
template <class Body>
bool runGuardedStep(ErrorGuard& guard, int number, Body&& body) {
    if (guard.aborted()) return false;
    return runStepGuardedOnFailure([&]() -> ErrorGuard& { return guard; }, number, std::forward<Body>(body));
}

}  // namespace qm::common
