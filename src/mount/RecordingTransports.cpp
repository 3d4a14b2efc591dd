/*
 * Provides test doubles of the ASCOM telescope, the GPUSB adapter and the serial line. Each
 * records every call that reaches the wire as a text with a microsecond time stamp. Recording
 * happens under a mutex because stops may come from the move timer's thread as well as the UI
 * thread. Calls set up to fail (failMoves, failing, unplugged, failWrites, a closed line) return
 * false and add nothing to the record. Tests read the record back through wire() or texts() and
 * can fix the clock with setTimeSource.
 */
#include "mount/RecordingTransports.h"

#include <algorithm>
#include <chrono>

namespace orrinel {

// An empty function sends the stamps back to the steady clock.
void WireRecorder::setTimeSource(std::function<std::int64_t()> microseconds) {
    std::lock_guard lock(mutex_);
    time_ = std::move(microseconds);
}

std::vector<WireEvent> WireRecorder::wire() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the caller can read it while the other thread keeps
    // recording.
    return wire_;
}

QStringList WireRecorder::texts() const {
    std::lock_guard lock(mutex_);
    QStringList out;
    for (const WireEvent& e : wire_)
        out << e.what;
    return out;
}

void WireRecorder::clearWire() {
    std::lock_guard lock(mutex_);
    wire_.clear();
}

void WireRecorder::record(const QString& what) {
    std::lock_guard lock(mutex_);
    wire_.push_back(WireEvent{what, nowUs()});
}

std::int64_t WireRecorder::nowUs() const {
    // Stamps come from the test's source when one is set, otherwise from steady_clock
    // microseconds, so only differences between stamps carry meaning.
    if (time_) return time_();
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- ASCOM ----

bool RecordingAscomTelescope::fail(int error) {
    // Keeps the error code for lastError() and reports failure without recording a wire event.
    lastError_ = error;
    return false;
}

std::optional<bool> RecordingAscomTelescope::Connected() {
    std::lock_guard lock(mutex_);
    return connected;
}

bool RecordingAscomTelescope::setConnected(bool c) {
    std::lock_guard lock(mutex_);
    record(QStringLiteral("Connected=%1").arg(c ? 1 : 0));
    connected = c;
    return true;
}

std::optional<bool> RecordingAscomTelescope::CanPulseGuide() {
    return canPulseGuide;
}

std::optional<bool> RecordingAscomTelescope::CanMoveAxis(int axis) {
    std::lock_guard lock(mutex_);
    record(QStringLiteral("CanMoveAxis(%1)").arg(axis));
    return canMoveAxis;
}

std::optional<bool> RecordingAscomTelescope::IsPulseGuiding() {
    std::lock_guard lock(mutex_);
    // A driver that does not answer gives an empty optional and sets an error code, which
    // pulseRunning reads as no pulse.
    if (!answersIsPulseGuiding) {
        lastError_ = 0x400;
        return std::nullopt;
    }
    // Reports a pulse until the latest end time set by PulseGuide, or forever when pulseNeverEnds
    // is set.
    return pulseNeverEnds || nowUs() < pulseEndUs_;
}

std::optional<bool> RecordingAscomTelescope::Slewing() {
    std::lock_guard lock(mutex_);
    if (!answersIsPulseGuiding) {
        lastError_ = 0x400;
        return std::nullopt;
    }
    return false;
}

bool RecordingAscomTelescope::PulseGuide(int direction, int durationMs) {
    std::lock_guard lock(mutex_);
    if (failMoves) return fail(0x407);
    record(QStringLiteral("PulseGuide(%1,%2)").arg(direction).arg(durationMs));
    // Overlapping pulses never shorten each other: the end time only moves later.
    pulseEndUs_ = std::max(pulseEndUs_, nowUs() + static_cast<std::int64_t>(durationMs) * 1000);
    return true;
}

bool RecordingAscomTelescope::MoveAxis(int axis, double rate) {
    std::lock_guard lock(mutex_);
    if (failMoves) return fail(0x407);
    // The rate is printed with up to six significant digits, so the stop MoveAxis(0, 0.0) is
    // recorded as MoveAxis(0,0).
    record(QStringLiteral("MoveAxis(%1,%2)").arg(axis).arg(rate, 0, 'g', 6));
    return true;
}

int RecordingAscomTelescope::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

// ---- GPUSB ----

namespace {
// These are bits of the report this double models: one per direction line, one for red and one for
// LED on.
constexpr std::uint8_t kRAM = 0x01, kRAP = 0x02, kDecM = 0x04, kDecP = 0x08, kLedRed = 0x10, kLedOn = 0x20;
}

std::uint8_t RecordingGpusb::report() const {
    std::lock_guard lock(mutex_);
    return report_;
}

bool RecordingGpusb::apply(const char* name, std::uint8_t clear, std::uint8_t set) {
    std::lock_guard lock(mutex_);
    // An unplugged adapter, or a call named in failing, changes nothing and records nothing.
    if (unplugged || failing.contains(QLatin1String(name))) return false;
    // Each call clears its bits, then sets its bits, and records its name with the whole report in
    // two hex digits. GPUSB_RAMAssert on an empty report records GPUSB_RAMAssert 0x01;
    // GPUSB_LEDGreen clears only the red bit.
    report_ = static_cast<std::uint8_t>((report_ & ~clear) | set);
    record(QStringLiteral("%1 0x%2").arg(QLatin1String(name)).arg(report_, 2, 16, QLatin1Char('0')));
    return true;
}

bool RecordingGpusb::GPUSB_Open() {
    return apply("GPUSB_Open", 0, 0);
}
bool RecordingGpusb::GPUSB_Close() {
    return apply("GPUSB_Close", 0, 0);
}
bool RecordingGpusb::GPUSB_Reset() {
    return apply("GPUSB_Reset", 0xFF, 0);
}
bool RecordingGpusb::GPUSB_RAPAssert() {
    return apply("GPUSB_RAPAssert", 0, kRAP);
}
bool RecordingGpusb::GPUSB_RAMAssert() {
    return apply("GPUSB_RAMAssert", 0, kRAM);
}
bool RecordingGpusb::GPUSB_DecPAssert() {
    return apply("GPUSB_DecPAssert", 0, kDecP);
}
bool RecordingGpusb::GPUSB_DecMAssert() {
    return apply("GPUSB_DecMAssert", 0, kDecM);
}
bool RecordingGpusb::GPUSB_RAPDeassert() {
    return apply("GPUSB_RAPDeassert", kRAP, 0);
}
bool RecordingGpusb::GPUSB_RAMDeassert() {
    return apply("GPUSB_RAMDeassert", kRAM, 0);
}
bool RecordingGpusb::GPUSB_DecPDeassert() {
    return apply("GPUSB_DecPDeassert", kDecP, 0);
}
bool RecordingGpusb::GPUSB_DecMDeassert() {
    return apply("GPUSB_DecMDeassert", kDecM, 0);
}
bool RecordingGpusb::GPUSB_AllDirDeassert() {
    return apply("GPUSB_AllDirDeassert", kRAM | kRAP | kDecM | kDecP, 0);
}
bool RecordingGpusb::GPUSB_LEDOn() {
    return apply("GPUSB_LEDOn", 0, kLedOn);
}
bool RecordingGpusb::GPUSB_LEDOff() {
    return apply("GPUSB_LEDOff", kLedOn, 0);
}
bool RecordingGpusb::GPUSB_LEDRed() {
    return apply("GPUSB_LEDRed", 0, kLedRed);
}
bool RecordingGpusb::GPUSB_LEDGreen() {
    return apply("GPUSB_LEDGreen", kLedRed, 0);
}

// ---- Serial ----

bool RecordingSerialLine::isOpen() const {
    std::lock_guard lock(mutex_);
    return open;
}

bool RecordingSerialLine::write(const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    // A closed line or failWrites refuses the write without recording it; otherwise the bytes are
    // recorded as Latin-1 text.
    if (!open || failWrites) return false;
    record(QString::fromLatin1(bytes));
    return true;
}

} // namespace orrinel
