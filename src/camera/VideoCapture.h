#pragma once
// The two webcam drivers. Capture driver 0 uses the first video-capture device: the Camera menu's
// "Start Webcam" opens and closes it, and the entries Format (frame size), Options (the camera's
// controls), Kompression (pixel format) and Overlay follow what the device offers. Capture driver
// 1 lists up to five devices by name in the Camera menu; clicking one opens it (closing any
// other), clicking the ticked one closes it, and the last device opened is remembered in
// settings.ini [DirectX] Camera.
//
//   ListVfwDrivers() / DirectXInit()   start-up, by driver
//   mControlClick(index)               the Camera menu's entries 0..50
//   DOWFWPIC() / DODIRECTXPIC()        the frame cycle's step, every tick while picval >= 1
//   hiddenPicture()                    the completed frame (Picturedummy), 8-bit luminance
//   poll()                             every tick: reopens a lost camera once it is back
//
// Frames come from a VideoDevice (V4L2 in the program, a fake in tests). The exposure counting of
// a long-exposure webcam is WebcamExposure's; this class carries out what it asks. A grab the
// camera has not delivered yet is waited for over the following ticks; nothing blocks.
//
// Where the device lets the program down: a device that vanishes, fails or sends nothing for
// kGrabTimeoutMs is closed as if the user had closed it, the lines go to the read-out state and
// the user is told; poll() then opens it again as soon as it is back (a USB camera that dropped
// off the bus for a moment in the night), unless the user opens or closes a camera first. A frame
// of another size resizes the views and buffers first (a stack in progress starts again); a
// format the camera refuses is reported and the previous one kept.

#include "camera/VideoDevice.h"

#include <QImage>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace orrinel {
class AppContext;
enum class WebcamStep : std::uint8_t;

class VideoCapture {
public:
    explicit VideoCapture(AppContext& ctx);
    ~VideoCapture();

    // The devices' source (V4L2 unless a test puts a fake here).
    void setVideoSystem(std::unique_ptr<VideoSystem> system);
    VideoSystem& videoSystem();

    // Driver 0.
    void ListVfwDrivers();
    bool OpenVfwCapture();
    void CloseVfwCapture();
    bool hasCaptureWindow() const { return device_ != nullptr && !directX_; }
    void clearCaptureCallbacks() {}

    // Driver 1.
    void DirectXInit();
    // Closes the device of a ticked device entry 0..4 (program end).
    void closeDirectXDevice(int entry);
    int DirectXGrabState() const { return grabState_; }

    // The Camera menu's entries for drivers 0 and 1.
    void mControlClick(int index);

    // Run by the main tick: reopens a camera that was lost, once it is back (every kReconnectMs).
    void poll();

    // The per-tick steps.
    void DOWFWPIC();
    void DODIRECTXPIC();
    // Takes (or keeps waiting for) the frame to use; picval 0 once it lies in the hidden picture.
    bool makeaVFWPICTURE();
    // Puts a frame into the hidden picture from its top-left corner.
    void ShowBitmap(const LumaFrame& frame);
    void readpictureinfo();
    // Sizes views and buffers for frames of width x height (a frame of another size arrived).
    void imagerezize(int width, int height);

    const QImage& hiddenPicture() const { return hidden_; }
    // The open device, or nullptr (tests, dialogs).
    VideoDevice* device() { return device_.get(); }
    bool overlayOn() const { return overlay_; }

    // A requested frame that has not come after this long means the camera has stopped.
    static constexpr std::int64_t kGrabTimeoutMs = 10000;
    static constexpr std::int64_t kReconnectMs = 5000;

private:
    void openDirectXEntry(int entry);
    void adoptVfwDevice(std::unique_ptr<VideoDevice> device);
    void adoptDirectXDevice(int entry, std::unique_ptr<VideoDevice> device);
    void closeDevice();
    void disconnectVfw();
    void deviceLost(const QString& why, int code);
    // Asks for a frame and takes it when it has come: true once done (kept or thrown away).
    bool grabFrame(bool keep);
    bool grabOverdue();
    void runPendingSteps();
    void setProgress(int value);
    void sizeViews(int width, int height);
    int exposureValue() const;
    QString caption(int entry) const;
    QString commandText(const char* key, const char* defaultText) const;

    void formatDialog();
    void compressionDialog();
    void optionsDialog();

    AppContext& ctx_;
    std::unique_ptr<VideoSystem> system_;
    std::unique_ptr<VideoDevice> device_;
    std::uint64_t deviceGeneration_ = 0; // changes whenever device_ does
    bool directX_ = false;               // device_ was opened from a device entry
    std::vector<VideoDeviceInfo> directXDevices_;
    QImage hidden_;
    int grabState_ = 0;
    bool overlay_ = false;
    // A camera lost while in use: looked for again until it is back or the user opens another.
    struct Lost {
        QString card;
        int entry = -1; // its device entry (driver 1)
        std::int64_t sinceMs = 0;
    } lost_;

    // Steps of the video driver still to run (a grab being waited for, and what follows it).
    std::deque<WebcamStep> pending_;
    int pendingProgress_ = 0;
    bool grabRequested_ = false;
    std::int64_t grabStartMs_ = 0;
};

} // namespace orrinel
