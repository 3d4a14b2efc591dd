#pragma once
// Video-capture cameras (capture drivers 0 and 1). (Stubs until the camera issue.)

#include <QImage>

namespace orrinel {
class AppContext;

class VideoCapture {
public:
    explicit VideoCapture(AppContext& ctx) : ctx_(ctx) {}
    void ListVfwDrivers();
    void DirectXInit();
    // The Camera menu click of an entry of mControl (5 = "Start Webcam").
    void mControlClick(int index);
    bool hasCaptureWindow() const { return false; }
    void clearCaptureCallbacks();
    void CloseVfwCapture();
    // Closes the device of a ticked device entry 0..4 of the Camera menu.
    void closeDirectXDevice(int entry);
    // Per-tick frame steps of the two video drivers.
    void DOWFWPIC();
    void DODIRECTXPIC();
    // The hidden picture (Picturedummy) a completed video frame lies in.
    const QImage& hiddenPicture() const { return hidden_; }

private:
    AppContext& ctx_;
    QImage hidden_;
};

} // namespace orrinel
