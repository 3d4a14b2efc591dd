#pragma once
// Video-capture devices through V4L2 and libv4l2 (which converts the formats of many cameras,
// MJPEG and Bayer among them, and emulates controls some cameras lack).
//
// The list holds the nodes of `deviceFolder` (normally /dev) named video<N> that capture video
// (metadata and output nodes are left out), in the order of N. An open device streams from the
// moment it is open: a capture thread of its own dequeues every frame, converts it to 8-bit
// luminance and keeps the newest one, so a grab never blocks the UI thread. A frame format the
// program cannot convert itself is asked of libv4l2 as planar YUV. A device that goes away (a
// USB camera unplugged) turns every later grab into Failed with the system's error.

#include "camera/VideoDevice.h"

namespace orrinel {

class V4l2VideoSystem final : public VideoSystem {
public:
    explicit V4l2VideoSystem(QString deviceFolder = QStringLiteral("/dev"));
    std::vector<VideoDeviceInfo> devices(int* error = nullptr) override;
    std::unique_ptr<VideoDevice> open(const VideoDeviceInfo& device, QString* error = nullptr) override;

private:
    QString folder_;
};

// "YUYV", "MJPG", ...: the four characters of a pixel format code.
QString fourccText(std::uint32_t code);

} // namespace orrinel
