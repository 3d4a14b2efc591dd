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
    // The dark frame no longer matches: flag cleared, button yellow, optionally dropped in the library.
    void discardDarkFrame(bool deleteInLibrary);

private:
    AppContext& ctx_;
};

} // namespace orrinel
