/*
 * Milliseconds from std::chrono::steady_clock, which never runs backwards; its zero point is
 * arbitrary.
 */
#include "sim/SimClock.h"

#include <chrono>

namespace orrinel::sim {

std::int64_t SteadySimClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace orrinel::sim
