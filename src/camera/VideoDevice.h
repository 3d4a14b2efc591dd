#pragma once
// The video-capture devices of the two webcam drivers, behind a narrow interface: the real one
// is V4L2 through libv4l2 (V4l2Video.h); tests use a fake that serves simulated frames.
//
//   VideoSystem::devices()     the capture devices, in the system's order (/dev/video0, 1, ...)
//   VideoSystem::open(info)    one device, streaming from the moment it is open
//   VideoDevice::requestFrame()   ask for the next frame the camera completes from now on
//   VideoDevice::grabStatus()     Waiting until it is in, then Ready; Failed once the device is
//                                 gone or broken (lastError() says why)
//   VideoDevice::takeFrame()      the frame as 8-bit luminance
//
// Frames arrive on the device's own schedule (a capture thread for V4L2); nothing here ever
// blocks the caller.

#include "camera/LumaConversion.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orrinel {

struct VideoDeviceInfo {
    QString path;    // device node
    QString card;    // the device's name
    QString driver;  // kernel driver
    QString version; // driver version, "major.minor.patch"
    bool canOverlay = false;
};

// One pixel format at one frame size.
struct VideoMode {
    std::uint32_t pixelFormat = 0;
    int width = 0;
    int height = 0;
    bool operator==(const VideoMode&) const = default;
};

struct VideoPixelFormat {
    std::uint32_t code = 0;
    QString description;
    bool compressed = false;
};

struct VideoControl {
    enum class Type { Integer, Boolean, Menu, Button };
    std::uint32_t id = 0;
    QString name;
    Type type = Type::Integer;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    QStringList menuItems; // Menu: the text of value minimum + i ("" for values the device skips)
    bool readOnly = false;
};

enum class GrabStatus { Idle, Waiting, Ready, Failed };

class VideoDevice {
public:
    virtual ~VideoDevice() = default;
    virtual const VideoDeviceInfo& info() const = 0;

    // The format frames come in; nullopt when the device does not say.
    virtual std::optional<VideoMode> mode() = 0;
    virtual std::vector<VideoPixelFormat> pixelFormats() = 0;
    virtual std::vector<VideoMode> frameSizes(std::uint32_t pixelFormat) = 0;
    // Switches to `mode`; false (the previous mode kept, lastError() set) when the camera refuses
    // it or answers with another one.
    virtual bool setMode(const VideoMode& mode) = 0;

    virtual std::vector<VideoControl> controls() = 0;
    virtual bool setControl(std::uint32_t id, int value) = 0;

    virtual void requestFrame() = 0;
    virtual GrabStatus grabStatus() = 0;
    // The requested frame once grabStatus() is Ready (an empty frame otherwise); the request is
    // then done.
    virtual LumaFrame takeFrame() = 0;

    virtual QString lastError() const = 0;
    // The error number behind lastError() (errno for V4L2), 0 when none.
    virtual int lastErrorCode() const = 0;
};

class VideoSystem {
public:
    virtual ~VideoSystem() = default;
    // The capture devices; `error` (when given) receives an error number when the list could not
    // be read at all.
    virtual std::vector<VideoDeviceInfo> devices(int* error = nullptr) = 0;
    // Opens a device and starts its stream; nullptr (with `error` set) when it cannot be opened.
    virtual std::unique_ptr<VideoDevice> open(const VideoDeviceInfo& device, QString* error = nullptr) = 0;
};

} // namespace orrinel
