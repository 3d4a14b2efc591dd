#pragma once
// The exposure and gain sliders of the main window and what their changes do: the label, the
// stored position, dropping the dark frame, and telling a plug-in camera. The slider's value is
// the exposure the webcam drivers count (WebcamExposure) and switch the lines for (WebcamLines).

#include <QString>

namespace orrinel {

class AppContext;

class ExposureControl {
public:
    explicit ExposureControl(AppContext& ctx) : ctx_(ctx) {}

    // The exposure slider's value v, in quarter seconds (0 = plain video frames).
    int exposureValue() const;
    static QString exposureLabel(int v); // "0.0 sec"

    void Exposuretime_Change();
    void SliderGain_Change();
    // Tells a connected plug-in camera the exposure and gain the sliders show (after start-up,
    // which sets the sliders without their Change handlers, and after a connect by hand).
    // Writes no settings and keeps the dark frame.
    void sendToCamera();
    // The dark frame no longer matches: flag cleared, button yellow, optionally dropped in the library.
    void discardDarkFrame(bool deleteInLibrary);

private:
    void sendExposure();
    void sendGain();

    AppContext& ctx_;
};

} // namespace orrinel
