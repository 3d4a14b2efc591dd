#pragma once
// The plug-in camera (capture driver 3): connecting and disconnecting, the frame size, and the
// per-tick step that exposes, downloads, stacks and takes the dark frame.
//
//   ConnectPluginCamera()  at start-up and from Camera > Start Webcam
//   DOextcamPIC()          called by the frame cycle every tick while picval >= 1
//   extcamdisconnect()     Camera > Start Webcam while connected, and at program end; while an
//                          exposure runs (picval > 1) the disconnect waits for it without
//                          blocking: the frame cycle keeps running and poll() finishes the
//                          disconnect once the frame is in (or after a timeout for an exposure
//                          that never ends), then runs the continuation.

#include <QString>
#include <cstdint>
#include <functional>

namespace orrinel {

class AppContext;

class PluginCamera {
public:
    explicit PluginCamera(AppContext& ctx) : ctx_(ctx) {}

    void ConnectPluginCamera();
    void extcamdisconnect(std::function<void()> then = {});
    bool disconnectPending() const { return disconnectPending_; }
    // Run by the main tick after the frame cycle: completes a waiting disconnect.
    void poll();

    void DOextcamPIC();
    void readpictureinfo();
    void imagerezize();
    // The Camera menu entries for this driver (5 connect/disconnect, 20 format, 30 setup).
    void mControlClick(int index);

    // Seconds a disconnect waits beyond the exposure time for a frame before giving up.
    static constexpr double kDisconnectGraceSeconds = 30.0;
    // Seconds past the exposure time after which a missing frame is logged (once per frame).
    static constexpr int kOverdueSeconds = 60;

private:
    void finishDisconnect();
    void sizeViews();
    bool applyGeometry(int width, int height, int depth);

    AppContext& ctx_;
    bool disconnectPending_ = false;
    std::int64_t disconnectStartMs_ = 0;
    std::function<void()> afterDisconnect_;
    double downloadStart_ = 0.0;
};

} // namespace orrinel
