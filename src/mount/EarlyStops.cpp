/*
 * Holds one stop slot per Line under a mutex. arm fills a slot, and onTimerTick or stopNow issues
 * its stop through issue, whichever comes first, exactly once; stopNow then reports the outcome
 * and disarms the slot.
 */
#include "mount/EarlyStops.h"

namespace orrinel {

void EarlyStops::arm(Line line, std::int64_t tick, StopAction stop) {
    std::lock_guard lock(mutex_);
    Entry& e = lines_[static_cast<std::size_t>(line)];
    // Arming resets the whole entry, including issued and ok, from any previous move.
    e = Entry{};
    // An empty stop leaves the line unarmed, so stopNow tells the caller to stop it itself.
    e.armed = static_cast<bool>(stop);
    e.tick = tick;
    e.stop = std::move(stop);
}

bool EarlyStops::rearm(Line line, std::int64_t tick) {
    std::lock_guard lock(mutex_);
    Entry& e = lines_[static_cast<std::size_t>(line)];
    // Nothing scheduled on this line, so nothing stands in the way.
    if (!e.armed) return true;
    if (e.issued) return false;
    e.tick = tick;
    return true;
}

void EarlyStops::issue(Entry& e) {
    e.issued = true;
    // issued is set before the call; an empty stop counts as success, and at is the time after the
    // call returned.
    e.ok = e.stop ? e.stop() : true;
    e.at = Clock::now();
}

void EarlyStops::onTimerTick(std::int64_t tick) {
    std::lock_guard lock(mutex_);
    for (Entry& e : lines_)
        if (e.armed && !e.issued && tick >= e.tick) issue(e);
}

bool EarlyStops::due(std::int64_t tick) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : lines_)
        if (e.armed && !e.issued && tick >= e.tick) return true;
    return false;
}

EarlyStops::Outcome EarlyStops::stopNow(Line line) {
    std::lock_guard lock(mutex_);
    Entry& e = lines_[static_cast<std::size_t>(line)];
    Outcome out;
    if (!e.armed) return out;
    out.armed = true;
    out.early = e.issued;
    if (!e.issued) issue(e);
    out.ok = e.ok;
    out.at = e.at;
    // Disarming makes a second stopNow return armed false.
    e.armed = false;
    e.stop = nullptr;
    return out;
}

void EarlyStops::clear() {
    std::lock_guard lock(mutex_);
    for (Entry& e : lines_)
        e = Entry{};
}

bool EarlyStops::armed(Line line) const {
    std::lock_guard lock(mutex_);
    return lines_[static_cast<std::size_t>(line)].armed;
}

} // namespace orrinel
