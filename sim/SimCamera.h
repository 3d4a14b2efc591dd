#pragma once
// The simulated guide camera: exposure timing, gain, subframes and the frames themselves.
//
// Use: setExposureMs / setGain at any time; startExposure(); poll isExposing() until false;
// readImage(buffer) writes the frame. Time comes from the SimClock, so an exposure of 2 s is
// over when the clock says so, real or simulated.
//
// A frame shows the star field where the mount has carried it, averaged over the exposure (a
// guide pulse during the exposure moves the star part of the way), plus a seeing jitter of
// every star, the sky background, hot pixels, photon and read noise, the bias, the gain and
// 8- or 16-bit quantisation. An exposure time of 0 means the camera's shortest, 100 ms.
// Gain 0..255 raises the ADU per electron by up to about 5x (1 + gain / 64).

#include "sim/ImageMapping.h"
#include "sim/SimClock.h"
#include "sim/SimMount.h"
#include "sim/SimParams.h"
#include "sim/StarField.h"
#include "sim/StarFrame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrinel::sim {

class SimCamera {
public:
    enum ReadResult : int { Written = 0, NoExposure = 1, StillExposing = 2 };
    static constexpr int kShortestExposureMs = 100;

    SimCamera(const SimParams& params, const SimClock& clock, SimMount& mount);

    int fullWidth() const { return params_.camera.width; }
    int fullHeight() const { return params_.camera.height; }
    int width() const { return sub_.width; }
    int height() const { return sub_.height; }
    int bitDepth() const { return params_.camera.bitDepth; }
    std::size_t frameBytes() const;

    void setExposureMs(int ms);
    int exposureMs() const { return exposureMs_; }
    void setGain(int gain);
    int gain() const { return gain_; }

    // Clipped to the sensor; false (and the full frame kept) when nothing of it is left.
    bool setSubframe(int left, int top, int width, int height);
    void clearSubframe();
    int subframeLeft() const { return sub_.left; }
    int subframeTop() const { return sub_.top; }

    bool startExposure();
    bool isExposing() const;
    // Written: frameBytes() bytes are in `buffer`. Otherwise nothing is written.
    ReadResult readImage(void* buffer);

    // The frame an exposure over [startMs, endMs] gives in the current subframe (benchmarks,
    // tests). Each call is a new frame: new noise, new seeing.
    Frame renderExposure(std::int64_t startMs, std::int64_t endMs);
    // Where a star of the field would be centred (current subframe pixels) with the mount's
    // mean offset over [startMs, endMs] and no seeing: the truth the tests measure against.
    PixelShift starPosition(const FieldStar& star, std::int64_t startMs, std::int64_t endMs) const;

    const std::vector<FieldStar>& field() const { return field_; }
    const ImageMapping& mapping() const { return mapping_; }
    double starFwhmPixels() const;

private:
    struct Rect {
        int left = 0, top = 0, width = 0, height = 0;
    };

    SkyOffset meanOffset(std::int64_t startMs, std::int64_t endMs) const;

    SimParams params_;
    const SimClock& clock_;
    SimMount& mount_;
    ImageMapping mapping_;
    std::vector<FieldStar> field_;
    std::vector<HotPixel> hotPixels_; // full-frame positions, electrons per second
    Rect sub_;
    int exposureMs_;
    int gain_ = 0;
    bool exposing_ = false;
    std::int64_t startMs_ = 0;
    std::int64_t endMs_ = 0;
    std::uint64_t frameNumber_ = 0;
};

} // namespace orrinel::sim
