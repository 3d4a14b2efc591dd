/*
 * Switches the control lines of a long-exposure webcam on whichever adapter the settings name, and
 * opens the serial port and LXUSB adapter for the settings loader. WEBCAMStartLX and WEBCAMStopLX
 * only pick the phase; switchLines reads GuideSettings::WEBCAM on every call and hands the phase
 * to the parallel, serial or LXUSB writer. The serial and LXUSB objects are owned here and shared
 * with the loader through the lambdas of loaderHooks.
 */
#include "camera/WebcamLines.h"

#include "app/AppContext.h"
#include "platform/ParallelPort.h"

namespace orrinel {

// Starts with the real serial lines and an LXUSB adapter over hidapi; the two setters swap them
// for test doubles.
WebcamLines::WebcamLines(AppContext& ctx)
    : ctx_(ctx), serial_(std::make_unique<QtSerialLines>()),
      lxusb_(std::make_unique<Lxusb>(std::make_unique<HidapiOutputPort>())) {}

WebcamLines::~WebcamLines() = default;

void WebcamLines::setSerialLines(std::unique_ptr<SerialLines> lines) {
    serial_ = std::move(lines);
}

void WebcamLines::setLxusbPort(std::unique_ptr<HidOutputPort> port) {
    // Wraps the port in a new Lxusb, so the previous adapter object is destroyed along with its
    // open state.
    lxusb_ = std::make_unique<Lxusb>(std::move(port));
}

void WebcamLines::WEBCAMStartLX() {
    switchLines(LinePhase::Exposing);
}

void WebcamLines::WEBCAMStopLX() {
    switchLines(LinePhase::ReadOut);
}

void WebcamLines::switchLines(LinePhase phase) {
    // The mode is read on every switch, so a settings change takes effect at the next frame; 0 and
    // any value outside 1 to 3 leave every line untouched.
    switch (ctx_.settings.WEBCAM) {
    case 1:
        switchParallel(phase);
        break;
    case 2:
        switchSerial(phase);
        break;
    case 3:
        switchLxusb(phase);
        break;
    default:
        break;
    }
}

void WebcamLines::switchParallel(LinePhase phase) {
    const GuideSettings& s = ctx_.settings;
    const ScPortWiring wiring{s.SHUTTER, s.AMP, s.FRAME1, s.FRAME2, s.SCLPTMODADVANCED == 1};
    ParallelPort& port = ctx_.parallelPort;
    // One read-modify-write per line: whatever else is wired to the port keeps its state.
    for (const PortBitChange& change : parallelLineChanges(phase, wiring)) {
        // The port is read again for each change, so a second bit change starts from the value the
        // first one wrote.
        const int value = port.Inp32(s.SCLPTMODPORT);
        port.Out32(s.SCLPTMODPORT,
                   change.set ? lptSetBit(value, change.bit) : lptClearBit(value, change.bit));
    }
}

void WebcamLines::switchSerial(LinePhase phase) {
    // A closed serial port is skipped without a log entry; only the loader's openSerialPort
    // reports serial errors.
    if (!serial_->isOpen()) return;
    const bool on = serialLineOn(phase, ctx_.settings.SCSERMODSHUTTERINV == 1);
    if (ctx_.settings.SHUTTERSER == 0)
        serial_->setDTR(on);
    else
        serial_->setRTS(on);
}

void WebcamLines::switchLxusb(LinePhase phase) {
    Lxusb& lx = *lxusb_;
    if (!lx.isOpen()) return;
    // The amplifier is asserted in both phases, and each call sits left of `&& ok` so every line
    // is still written after an earlier one fails.
    bool ok = lx.LXUSB_CCDAmpAssert();
    if (phase == LinePhase::Exposing) {
        ok = lx.LXUSB_Frame1Deassert() && ok;
        ok = lx.LXUSB_Frame2Deassert() && ok;
        ok = lx.LXUSB_ShutterDeassert() && ok;
    } else {
        ok = lx.LXUSB_Frame1Assert() && ok;
        ok = lx.LXUSB_Frame2Assert() && ok;
        ok = lx.LXUSB_ShutterAssert() && ok;
    }
    // The failure is logged only on the switch from working to failing, so a dead adapter does not
    // flood the log on every frame.
    if (!ok && !lxusbFailing_) ctx_.DebugLog(QStringLiteral("LXUSB does not answer: ") + lx.errorText());
    lxusbFailing_ = !ok;
}

LongExposureHooks WebcamLines::loaderHooks() {
    LongExposureHooks hooks;
    // Each lambda captures this, so the hooks are valid only while this WebcamLines lives.
    hooks.serialPortOpen = [this] { return serial_->isOpen(); };
    hooks.closeSerialPort = [this] { serial_->close(); };
    hooks.openSerialPort = [this](int comPort) {
        const QString device = comPortDevice(comPort, ctx_.paths.SettingsFilePath);
        const int error = serial_->open(device);
        if (error != 0)
            ctx_.DebugLog(QStringLiteral("Serial port ") + device + QStringLiteral(": ") +
                          serial_->errorText());
        return error;
    };
    hooks.LXUSB_Open = [this] {
        // Clearing the flag means a failure after a fresh open is logged again.
        lxusbFailing_ = false;
        const bool opened = lxusb_->LXUSB_Open();
        if (!opened) ctx_.DebugLog(QStringLiteral("LXUSB: ") + lxusb_->errorText());
        return opened;
    };
    hooks.LXUSB_Reset = [this] { return lxusb_->LXUSB_Reset(); };
    hooks.LXUSB_LEDGreen = [this] { return lxusb_->LXUSB_LEDGreen(); };
    hooks.LXUSB_LEDOn = [this] { return lxusb_->LXUSB_LEDOn(); };
    return hooks;
}

} // namespace orrinel
