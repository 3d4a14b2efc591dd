// A stand-in for the SBIG universal driver library, for the tests only: it exports the library's
// one entry point, SBIGUnivDrvCommand, answers the commands the cooled camera sends, and shows a
// cooled CCD camera made of the simulator in sim/ (765 x 510 pixels of 9 um, 16 bits, readout
// modes 0 = 1x1, 1 = 2x2, 2 = 3x3 and 9 = 9x9, binned on the chip by adding the pixels).
//
// Built twice (see CMakeLists.txt): with the vendor's record layout (`unsigned long` fields), and
// with 32-bit fields in their place, a library of another record layout the program must refuse.
// Its records are declared here independently of the program's, from the same published layout.
//
// Test hooks, all extern "C":
//   fakesbig_Reset()                              driver closed, no failures, empty journal,
//                                                 temperature 25 C, time standing at 0
//   fakesbig_SetTimeMs(ms)                        the time the camera sees (exposures end by it)
//   fakesbig_FailCommand(command, error, skip, count)
//                                                 after `skip` more calls succeed, `count` calls of
//                                                 `command` (-1: every command) answer `error`
//                                                 (count < 0: for ever)
//   fakesbig_SetTemperature(raw, power)           the thermistor reading and cooler power reported
//   fakesbig_SetOverrun(command, bytes)           that command writes `bytes` past its result record
//   fakesbig_Journal(buffer, size)                every command received, one line each: the number
//                                                 and the parameter fields; returns the full length

#include "sim/Simulator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#ifndef FAKESBIG_LONG
// Every Long field in the records takes this type, so a build that defines FAKESBIG_LONG
// beforehand changes those fields' width and with it the size and offsets of every record that
// holds one.
#define FAKESBIG_LONG unsigned long
#endif

// Gives the entry point and the test hooks C linkage and default visibility, so they are exported
// under their plain names even when other symbols are hidden.
#define FAKESBIG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Long = FAKESBIG_LONG;

#pragma pack(push, 8)
// On x86_64 with an 8-byte Long this is 24 bytes: ccd at 0, padding to 8, exposureTime at 8,
// abgState at 16, openShutter at 18, then padding to 24. exposureTime counts units of 10 ms, as
// the start-exposure case uses it.
struct StartExposureParams {
    unsigned short ccd;
    Long exposureTime;
    unsigned short abgState;
    unsigned short openShutter;
};
struct EndExposureParams {
    unsigned short ccd;
};
struct ReadoutLineParams {
    unsigned short ccd, readoutMode, pixelStart, pixelLength;
};
struct SetTemperatureRegulationParams {
    unsigned short regulation, ccdSetpoint;
};
struct QueryTemperatureStatusResults {
    unsigned short enabled, ccdSetpoint, power, ccdThermistor, ambientThermistor;
};
// Shared by command 11, where value is the info request and only 0 is accepted, and by command 12,
// where value is the command whose status is asked.
struct RequestParams { // establish link, driver info, CCD info, command status
    unsigned short value;
};
struct GetDriverInfoResults0 {
    unsigned short version;
    char name[64];
    unsigned short maxRequest;
};
// Pixel sizes are BCD hundredths of a micrometre: in 2x2 mode 900 * 2 = 1800 becomes 0x1800.
struct ReadoutInfo {
    unsigned short mode, width, height, gain;
    Long pixelWidth, pixelHeight;
};
// On x86_64: 70 bytes of leading fields, padded to 72 for the 8-byte Long inside ReadoutInfo, then
// 20 entries of 24 bytes each, giving 552.
struct GetCcdInfoResults0 {
    unsigned short firmwareVersion, cameraType;
    char name[64];
    unsigned short readoutModes;
    ReadoutInfo readoutInfo[20];
};
struct OpenDeviceParams {
    unsigned short deviceType, lptBaseAddress;
    Long ipAddress;
};
// On x86_64: two shorts and padding take 8 bytes, two Longs take 16, and each length short is
// padded to 8 before its pointer, giving 56.
struct CfwParams {
    unsigned short cfwModel, cfwCommand;
    Long cfwParam1, cfwParam2;
    unsigned short outLength;
    unsigned char* outPtr;
    unsigned short inLength;
    unsigned char* inPtr;
};
struct CfwResults {
    unsigned short cfwModel, cfwPosition, cfwStatus, cfwError;
    Long cfwResult1, cfwResult2;
};
#pragma pack(pop)

#if defined(__x86_64__) && !defined(FAKESBIG_NARROW)
// These sizes are checked only for the x86_64 build with unsigned long fields. The narrow build is
// meant to differ from them.
static_assert(sizeof(StartExposureParams) == 24 && sizeof(GetCcdInfoResults0) == 552 &&
              sizeof(OpenDeviceParams) == 16 && sizeof(CfwParams) == 56 && sizeof(CfwResults) == 24);
#endif

// Nonzero answers of SBIGUnivDrvCommand. A command returns 0 on success.
enum : int {
    kCameraNotFound = 1,
    kNoExposureInProgress = 3,
    kUnknownCommand = 4,
    kBadParameter = 6,
    kDriverNotOpen = 20,
    kDriverNotClosed = 21,
    kDeviceNotOpen = 28,
    kDeviceNotClosed = 29,
};

// Binned sizes come from integer division, so the remainders are dropped: 2x2 gives 382 x 255, and
// 9x9 gives 85 x 56.
constexpr int kWidth = 765;
constexpr int kHeight = 510;
// Multiplied by the bin factor before the BCD encoding, so 3x3 reports 2700.
constexpr unsigned kPixelHundredthsUm = 900; // 9.00 um
// Always reported as the ambient reading. It is also reported as the CCD reading when there is
// neither regulation nor an override.
constexpr unsigned short kAmbientRaw = 945;  // 25 C

// number is the value callers pass as readoutMode. bin is the factor applied along both axes.
struct Mode {
    unsigned short number;
    int bin;
};
constexpr Mode kModes[] = {{0, 1}, {1, 2}, {2, 3}, {9, 9}};

// The simulator sees only this value. It moves only through fakesbig_SetTimeMs or reset, and end
// exposure advances it briefly.
class ManualClock final : public orrinel::sim::SimClock {
public:
    std::int64_t nowMs() const override { return ms; }
    std::int64_t ms = 0;
};

// command -1 matches every command. skip counts matching calls still to let through. count 0 means
// the entry is spent, and a negative count never runs out.
struct Failure {
    int command;
    int error;
    int skip;
    int count;
};

// A single state machine for the camera. The driver must be opened, then the device, then the link
// established, before the camera commands are accepted.
class Camera {
public:
    Camera() { reset(); }

    // sim.reset() destroys the simulator, and simulator() rebuilds it on next use against a clock
    // set back to 0. Clearing frameReady keeps a frame read before the reset from being read out
    // afterwards.
    void reset() {
        driverOpen = deviceOpen = linked = false;
        exposing = frameReady = false;
        failures.clear();
        journal.clear();
        overrunCommand = -1;
        overrunBytes = 0;
        regulation = false;
        setpoint = 0;
        thermistorOverride = -1;
        power = 0;
        clock.ms = 0;
        sim.reset();
    }

    int command(short number, void* params, void* results);

    ManualClock clock;
    std::vector<Failure> failures;
    std::string journal;
    // -1 means no command overruns.
    int overrunCommand = -1;
    int overrunBytes = 0;
    // -1 means the temperature report is derived from the regulation state. Any value 0 or above
    // is reported as the CCD reading, together with power.
    int thermistorOverride = -1;
    int power = 0;

private:
    // Built lazily on first use. It holds a reference to clock, so clock must outlive it.
    orrinel::sim::Simulator& simulator() {
        if (!sim) {
            orrinel::sim::SimParams p;
            p.camera.width = kWidth;
            p.camera.height = kHeight;
            p.camera.bitDepth = 16;
            p.camera.pixelWidthUm = p.camera.pixelHeightUm = 9.0;
            p.mount.focalLengthMm = 800.0;
            sim = std::make_unique<orrinel::sim::Simulator>(p, clock);
        }
        return *sim;
    }
    // Entries are tried in the order they were added. A matching entry that is still skipping uses
    // up one skip and lets the next entry decide, so one call can use up skips on several entries.
    // Example: {-1, 6, 2, 1} lets two calls through, fails the third with 6, and is then spent.
    int failure(int number) {
        for (Failure& f : failures) {
            if (f.command != -1 && f.command != number) continue;
            if (f.count == 0) continue;
            if (f.skip > 0) {
                --f.skip;
                continue;
            }
            if (f.count > 0) --f.count;
            return f.error;
        }
        return 0;
    }
    void log(const std::string& line) {
        // Emptied once it passes 1 MiB, so a long run cannot grow the journal without bound.
        if (journal.size() > (1u << 20)) journal.clear();
        journal += line;
        journal += '\n';
    }
    // written receives the number of result bytes filled in. command() starts the overrun right
    // after them.
    int run(short number, void* params, void* results, std::size_t& written);
    int readoutLine(const ReadoutLineParams& p, std::uint16_t* out);

    std::unique_ptr<orrinel::sim::Simulator> sim;
    bool driverOpen = false, deviceOpen = false, linked = false;
    bool exposing = false, frameReady = false;
    std::int64_t startMs = 0, endMs = 0;
    std::vector<std::uint16_t> frame;
    int readoutMode = -1;
    int nextRow = 0;
    bool regulation = false;
    unsigned short setpoint = 0;
};

// 1234 -> 0x1234
Long toBcd(unsigned value) {
    // Each decimal digit fills four bits, lowest digit first: 1800 gives 0x1800, and 0 gives 0.
    Long bcd = 0;
    for (int shift = 0; value > 0; shift += 4, value /= 10)
        bcd |= static_cast<Long>(value % 10) << shift;
    return bcd;
}

template <typename T> std::string fields(const T& value) {
    return std::to_string(value);
}

// A forced failure skips run() completely, so no state changes, and it is journaled as "number
// failed error".
int Camera::command(short number, void* params, void* results) {
    std::size_t written = 0;
    const int error = failure(number);
    int answer = error;
    if (error == 0)
        answer = run(number, params, results, written);
    else {
        char line[32];
        std::snprintf(line, sizeof line, "%d failed %d", number, error);
        log(line);
    }
    // The overrun applies whether the command succeeded or failed. After a failure written is 0,
    // so the 0x5A bytes cover the start of the results.
    if (number == overrunCommand && results && overrunBytes > 0)
        std::memset(static_cast<unsigned char*>(results) + written, 0x5A,
                    static_cast<std::size_t>(overrunBytes));
    return answer;
}

int Camera::run(short number, void* params, void* results, std::size_t& written) {
    char line[160];
    // Opening and closing the driver and the device are handled here, before any state check. Each
    // checks its own order instead.
    switch (number) {
    case 17: // open driver
        log("17");
        if (driverOpen) return kDriverNotClosed;
        driverOpen = true;
        return 0;
    case 18: // close driver
        log("18");
        if (!driverOpen) return kDriverNotOpen;
        // Closing the driver also drops the device and the link.
        driverOpen = deviceOpen = linked = false;
        return 0;
    case 27: { // open device
        if (!params) return kBadParameter;
        const auto& p = *static_cast<const OpenDeviceParams*>(params);
        std::snprintf(line, sizeof line, "27 %u %u %llu", p.deviceType, p.lptBaseAddress,
                      static_cast<unsigned long long>(p.ipAddress));
        log(line);
        if (!driverOpen) return kDriverNotOpen;
        if (deviceOpen) return kDeviceNotClosed;
        deviceOpen = true;
        return 0;
    }
    case 28: // close device
        log("28");
        if (!deviceOpen) return kDeviceNotOpen;
        deviceOpen = linked = false;
        exposing = frameReady = false;
        return 0;
    default:
        break;
    }
    if (!driverOpen) {
        log(std::to_string(number));
        return kDriverNotOpen;
    }
    if (number == 10) { // driver information, available once the driver is open
        log("10");
        if (!results) return kBadParameter;
        auto& r = *static_cast<GetDriverInfoResults0*>(results);
        r.version = 0x0450;
        std::snprintf(r.name, sizeof r.name, "%s", "Simulated universal driver");
        r.maxRequest = 1;
        written = sizeof r;
        return 0;
    }
    // Every command except 9 and 10 needs the link. The error tells whether the device was open.
    if (number != 9 && !linked) {
        log(std::to_string(number));
        return deviceOpen ? kCameraNotFound : kDeviceNotOpen;
    }

    switch (number) {
    case 9: // establish link
        log("9");
        if (!deviceOpen) return kDeviceNotOpen;
        linked = true;
        if (results) {
            *static_cast<unsigned short*>(results) = 4;
            written = sizeof(unsigned short);
        }
        return 0;
    case 11: { // CCD information
        // A missing params counts as request 0.
        const unsigned request = params ? static_cast<const RequestParams*>(params)->value : 0;
        log("11 " + fields(request));
        if (!results || request != 0) return kBadParameter;
        auto& r = *static_cast<GetCcdInfoResults0*>(results);
        r.firmwareVersion = 0x0100;
        r.cameraType = 4;
        std::snprintf(r.name, sizeof r.name, "%s", "Simulated cooled CCD");
        r.readoutModes = static_cast<unsigned short>(std::size(kModes));
        for (std::size_t i = 0; i < std::size(kModes); ++i) {
            ReadoutInfo& m = r.readoutInfo[i];
            m.mode = kModes[i].number;
            m.width = static_cast<unsigned short>(kWidth / kModes[i].bin);
            m.height = static_cast<unsigned short>(kHeight / kModes[i].bin);
            m.gain = 0x0230;
            // The same pixel size serves both axes, scaled by the mode's bin factor.
            m.pixelWidth = m.pixelHeight = toBcd(kPixelHundredthsUm * static_cast<unsigned>(kModes[i].bin));
        }
        written = sizeof r;
        return 0;
    }
    case 43: { // filter wheel
        if (!params || !results) return kBadParameter;
        const auto& p = *static_cast<const CfwParams*>(params);
        std::snprintf(line, sizeof line, "43 %u %u %llu %llu", p.cfwModel, p.cfwCommand,
                      static_cast<unsigned long long>(p.cfwParam1),
                      static_cast<unsigned long long>(p.cfwParam2));
        log(line);
        // Only the model and the error are written. The position, status and result fields are
        // left as the caller supplied them.
        auto& r = *static_cast<CfwResults*>(results);
        r.cfwModel = p.cfwModel;
        r.cfwError = 0;
        written = sizeof r;
        return 0;
    }
    case 1: { // start exposure
        if (!params) return kBadParameter;
        const auto& p = *static_cast<const StartExposureParams*>(params);
        std::snprintf(line, sizeof line, "1 %u %llu %u %u", p.ccd,
                      static_cast<unsigned long long>(p.exposureTime), p.abgState, p.openShutter);
        log(line);
        if (p.ccd != 0) return kBadParameter;
        exposing = true;
        frameReady = false;
        startMs = clock.ms;
        // Example: exposureTime 150 gives endMs 1500 ms after the start. The max with 1 gives the
        // simulator a positive time even when exposureTime is 0.
        endMs = clock.ms + static_cast<std::int64_t>(p.exposureTime) * 10;
        simulator().camera().setExposureMs(static_cast<int>(std::max<std::int64_t>(1, endMs - startMs)));
        simulator().camera().startExposure();
        return 0;
    }
    case 12: { // command status
        const unsigned command = params ? static_cast<const RequestParams*>(params)->value : 0;
        log("12 " + fields(command));
        if (!results) return kBadParameter;
        unsigned short status = 0;
        // 2 while the clock is before endMs, 3 from endMs on. Any other command, or no exposure,
        // gives 0.
        if (command == 1 && exposing) status = clock.ms < endMs ? 2 : 3;
        *static_cast<unsigned short*>(results) = status;
        written = sizeof status;
        return 0;
    }
    case 2: { // end exposure
        const unsigned ccd = params ? static_cast<const EndExposureParams*>(params)->ccd : 0;
        log("2 " + fields(ccd));
        if (!exposing) return kNoExposureInProgress;
        exposing = false;
        {
            // The simulated camera hands out its frame once its exposure time is over; an exposure
            // ended early still gives a frame, rendered as the full exposure.
            const std::int64_t now = clock.ms;
            // The clock is moved to at least the exposure's end so the simulator hands out its
            // frame, then set back, so the test's time stays unchanged.
            clock.ms = std::max({clock.ms, endMs, startMs + orrinel::sim::SimCamera::kShortestExposureMs});
            auto& camera = simulator().camera();
            std::vector<std::uint8_t> bytes(camera.frameBytes());
            const bool ok = camera.readImage(bytes.data()) == orrinel::sim::SimCamera::Written;
            clock.ms = now;
            // frame holds 16-bit pixels copied in host byte order. If the read fails, it stays all
            // zeros.
            frame.assign(bytes.size() / 2, 0);
            if (ok) std::memcpy(frame.data(), bytes.data(), frame.size() * 2);
        }
        frameReady = true;
        // -1 matches no mode, so the first readout line after this starts the frame at row 0.
        readoutMode = -1;
        nextRow = 0;
        return 0;
    }
    case 3: { // readout line
        if (!params || !results) return kBadParameter;
        const auto& p = *static_cast<const ReadoutLineParams*>(params);
        std::snprintf(line, sizeof line, "3 %u %u %u %u", p.ccd, p.readoutMode, p.pixelStart, p.pixelLength);
        log(line);
        const int error = readoutLine(p, static_cast<std::uint16_t*>(results));
        if (error == 0) written = std::size_t{p.pixelLength} * 2;
        return error;
    }
    case 5: { // temperature regulation
        if (!params) return kBadParameter;
        const auto& p = *static_cast<const SetTemperatureRegulationParams*>(params);
        std::snprintf(line, sizeof line, "5 %u %u", p.regulation, p.ccdSetpoint);
        log(line);
        if (p.regulation > 1) return kBadParameter;
        regulation = p.regulation == 1;
        setpoint = p.ccdSetpoint;
        return 0;
    }
    case 6: { // temperature status
        log("6");
        if (!results) return kBadParameter;
        auto& r = *static_cast<QueryTemperatureStatusResults*>(results);
        r.enabled = regulation ? 1 : 0;
        r.ccdSetpoint = setpoint;
        // An override wins. Otherwise a regulating camera reports its setpoint and an idle one the
        // ambient value.
        r.ccdThermistor = thermistorOverride >= 0 ? static_cast<unsigned short>(thermistorOverride)
                                                  : (regulation ? setpoint : kAmbientRaw);
        r.power = static_cast<unsigned short>(thermistorOverride >= 0 ? power : (regulation ? 128 : 0));
        r.ambientThermistor = kAmbientRaw;
        written = sizeof r;
        return 0;
    }
    default:
        log(std::to_string(number));
        return kUnknownCommand;
    }
}

// Each call returns the next row of the current mode. Rows only move forward, and asking for
// another mode starts over at row 0.
int Camera::readoutLine(const ReadoutLineParams& p, std::uint16_t* out) {
    if (!frameReady || p.ccd != 0) return kNoExposureInProgress;
    const Mode* mode = nullptr;
    for (const Mode& m : kModes)
        if (m.number == p.readoutMode) mode = &m;
    if (!mode) return kBadParameter;
    const int width = kWidth / mode->bin;
    const int height = kHeight / mode->bin;
    if (readoutMode != p.readoutMode) { // a new mode starts the frame from its first line
        readoutMode = p.readoutMode;
        nextRow = 0;
    }
    // Example: in 2x2 mode (width 382), pixelStart 300 with length 82 fits, but length 83 is
    // refused. Once the last row is read, every further read fails.
    if (p.pixelStart + p.pixelLength > width || nextRow >= height) return kBadParameter;
    const int row = nextRow++;
    for (int x = 0; x < p.pixelLength; ++x) {
        unsigned sum = 0;
        for (int dy = 0; dy < mode->bin; ++dy)
            for (int dx = 0; dx < mode->bin; ++dx)
                sum += frame[static_cast<std::size_t>((row * mode->bin + dy) * kWidth +
                                                      (p.pixelStart + x) * mode->bin + dx)];
        // Capped, because up to 81 summed pixels in 9x9 mode can exceed 65535.
        out[x] = static_cast<std::uint16_t>(std::min(sum, 65535u));
    }
    return 0;
}

// A single instance shared by the entry point and every hook.
Camera& camera() {
    static Camera instance;
    return instance;
}

} // namespace

// The answer is one of the codes above or 0, so narrowing it to short keeps it intact.
FAKESBIG_EXPORT short SBIGUnivDrvCommand(short command, void* params, void* results) {
    return static_cast<short>(camera().command(command, params, results));
}

FAKESBIG_EXPORT void fakesbig_Reset() {
    camera().reset();
}

FAKESBIG_EXPORT void fakesbig_SetTimeMs(std::int64_t ms) {
    camera().clock.ms = ms;
}

FAKESBIG_EXPORT void fakesbig_FailCommand(int command, int error, int skip, int count) {
    camera().failures.push_back({command, error, skip, count});
}

FAKESBIG_EXPORT void fakesbig_SetTemperature(int raw, int power) {
    camera().thermistorOverride = raw;
    camera().power = power;
}

FAKESBIG_EXPORT void fakesbig_SetOverrun(int command, int bytes) {
    camera().overrunCommand = command;
    camera().overrunBytes = bytes;
}

FAKESBIG_EXPORT int fakesbig_Journal(char* buffer, int size) {
    const std::string& j = camera().journal;
    // snprintf writes at most size-1 characters plus a terminator. The full length returned lets
    // the caller see a cut and retry with a bigger buffer.
    if (buffer && size > 0) std::snprintf(buffer, static_cast<std::size_t>(size), "%s", j.c_str());
    return static_cast<int>(j.size());
}
