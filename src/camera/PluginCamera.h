#pragma once
// The plug-in camera (capture driver 3): connecting and disconnecting, the frame size, and the
// per-tick step that exposes, downloads, stacks and takes the dark frame.
//
//   ConnectPluginCamera()  at start-up and from Camera > Start Webcam
//   DOextcamPIC()          called by the frame cycle every tick while picval >= 1
//   extcamdisconnect()     Camera > Start Webcam while connected, and at program end; while an
//                          exposure runs (picval > 1) the disconnect waits for it without
//                          blocking: the frame cycle keeps running and poll() finishes the
//                          disconnect once the frame is in, once the camera has failed to
//                          deliver it, or after a timeout for an exposure that never ends; then
//                          the continuations run, every one that was handed in, in order.
//                          The status line says that the program waits for the camera.
//   closeNow()             a second close request while waiting: close without the frame.
//
// The frame size is checked whenever the camera may have changed it (after every started
// exposure and before every read): width, height and bits per pixel, so a camera that changes
// only its depth gets buffers of the new layout before its next frame is read. A size the
// library cannot take is refused once (logged, said in the status line) and the camera is asked
// again on the following exposures without repeating the complaint.
//
// Problems the user should know about (an unusable frame size, an exposure that does not start,
// a frame long overdue, a plug-in call that throws) are shown in the status line; the next frame
// that arrives clears them.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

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
    // Completes a waiting disconnect at once, without the frame.
    void closeNow();

    void DOextcamPIC();
    void readpictureinfo();
    void imagerezize();
    // The Camera menu entries for this driver (5 connect/disconnect, 20 format, 30 setup).
    void mControlClick(int index);

    // Shows a camera problem in the status line (once per text) until a frame arrives.
    void showProblem(const QString& text);
    QString problem() const { return problem_; }

    // Seconds a disconnect waits beyond the exposure time for a frame before giving up.
    static constexpr double kDisconnectGraceSeconds = 30.0;
    // Seconds past the exposure time after which a missing frame is reported (once per frame).
    static constexpr int kOverdueSeconds = 60;

private:
    struct Geometry {
        int width = 0;
        int height = 0;
        int depth = 0;
        bool operator==(const Geometry&) const = default;
    };
    Geometry askGeometry();
    bool applyGeometry(const Geometry& geometry);
    void finishDisconnect();
    void sizeViews();
    void clearProblem();
    QString commandsText(const char* key, const QString& defaultText) const;

    AppContext& ctx_;
    bool disconnectPending_ = false;
    std::int64_t disconnectStartMs_ = 0;
    std::vector<std::function<void()>> afterDisconnect_;
    double downloadStart_ = 0.0;
    Geometry reported_;        // what the camera last reported, taken or refused
    bool geometryOk_ = false;  // reported_ was taken: the library holds buffers of that layout
    int readTries_ = 0;        // reads of the current frame so far
    bool frameFailed_ = false; // the exposure ended and the frame could not be read
    QString problem_;          // the camera problem the status line shows
    QString sizeProblem_;      // the text shown for a refused frame size
};

} // namespace orrinel
