/*
 * Keeps the process-wide driver as a plain pointer that owns nothing, so a driver handed to
 * setDefaultDriver() must outlive its use here.
 */
#include "platform/event/driver.h"

#include "platform/event/poll_driver.h"

namespace qm::ev {

namespace {
Driver* current = nullptr;
}

Driver& defaultDriver() {
    if (!current) {
        // Built on first need; setting null later brings this same object back.
        static PollDriver fallback;
        current = &fallback;
    }
    return *current;
}

void setDefaultDriver(Driver* driver) { current = driver; }

}  // namespace qm::ev
