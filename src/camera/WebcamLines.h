#pragma once
// The control lines of a webcam with the long-exposure modification, on the adapter chosen by
// GuideSettings::WEBCAM: 1 bits of the parallel port SCLPTMODPORT, 2 a handshake line of the
// serial port COMWEBCAM, 3 the LXUSB adapter, 0 none.
//
//   WEBCAMStartLX()  lines into the exposing state (start of a long exposure)
//   WEBCAMStopLX()   lines into the read-out state (end of it, and every plain video frame)
//   loaderHooks()    the serial port and the LXUSB adapter as the settings loader opens them
//
// The serial port stays open from one settings load to the next; the LXUSB adapter is opened on
// every load with mode 3. The real serial port and USB adapter can be replaced for tests.

#include "camera/LongExposureLines.h"
#include "camera/Lxusb.h"
#include "platform/SerialLines.h"
#include "settings/SettingsLoader.h"

#include <memory>

namespace orrinel {
class AppContext;

class WebcamLines {
public:
    explicit WebcamLines(AppContext& ctx);
    ~WebcamLines();

    void WEBCAMStartLX();
    void WEBCAMStopLX();

    LongExposureHooks loaderHooks();

    void setSerialLines(std::unique_ptr<SerialLines> lines);
    void setLxusbPort(std::unique_ptr<HidOutputPort> port);
    SerialLines& serial() { return *serial_; }
    Lxusb& lxusb() { return *lxusb_; }

private:
    void switchLines(LinePhase phase);
    void switchParallel(LinePhase phase);
    void switchSerial(LinePhase phase);
    void switchLxusb(LinePhase phase);

    AppContext& ctx_;
    std::unique_ptr<SerialLines> serial_;
    std::unique_ptr<Lxusb> lxusb_;
    bool lxusbFailing_ = false; // a failed write was logged; said again only after a success
};

} // namespace orrinel
