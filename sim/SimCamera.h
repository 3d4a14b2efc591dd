#pragma once
// The simulated guide camera: exposure timing, gain, subframes and the frames themselves.
//
// Use: setExposureMs / setGain at any time (they apply from the next exposure on);
// startExposure(); poll isExposing() until false; readImage(buffer) writes the frame. Time
// comes from the SimClock, so an exposure of 2 s is over when the clock says so, real or
// simulated.
//
// A frame shows the star field where the mount has carried it, averaged over the exposure (a
// guide pulse during the exposure moves the star part of the way), moved by the seeing's image
// motion averaged over the same time (ImageMotion: most of it shared by the whole field), plus
// the sky background, hot pixels, photon and read noise, the bias, the gain and 8- or 16-bit
// quantisation. Stars are round on the sky, so on non-square pixels they are wider along the
// shorter pixel side. An exposure time of 0 means the camera's shortest, 100 ms. Gain 0..255
// divides the electrons per ADU by 1 + gain / 64 (up to about 5 times the signal).
//
// Where frames are made: by default on the caller's thread when they are read (tests and
// benchmarks); after renderInBackground() on a worker thread while the exposure runs, so
// readImage() only copies. Everything random is fixed when the exposure starts, so a frame is
// the same whichever thread renders it and whenever. A pulse or a new subframe during the
// exposure makes the camera render the frame again.

#include "sim/ExposureFrame.h"
#include "sim/FrameWorker.h"
#include "sim/ImageMapping.h"
#include "sim/ImageMotion.h"
#include "sim/SimClock.h"
#include "sim/SimMount.h"
#include "sim/SimParams.h"
#include "sim/StarField.h"
#include "sim/StarFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orrinel::sim {

class SimCamera {
public:
    // Anything but Written: nothing was written, the caller asks again later.
    enum ReadResult : int { Written = 0, NoExposure = 1, StillExposing = 2, RenderFailed = 3 };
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
    // The focuser: blur of the star images from here on (FWHM arc seconds, 0 = in focus).
    void setDefocus(double arcsec) { params_.sky.defocusArcsec = arcsec >= 0.0 ? arcsec : 0.0; }
    double defocus() const { return params_.sky.defocusArcsec; }

    // Clipped to the sensor; false, and the frame keeps its current size, when nothing of the
    // rectangle is left.
    bool setSubframe(int left, int top, int width, int height);
    void clearSubframe();
    int subframeLeft() const { return sub_.left; }
    int subframeTop() const { return sub_.top; }

    // Renders each frame on a worker thread during its exposure. In real time a frame not yet
    // rendered when its exposure ends keeps the camera exposing a little longer, as a camera's
    // download would; with `waitForFrames` (simulated time, where no real time passes)
    // isExposing() and readImage() wait for it instead, so results never depend on the machine.
    void renderInBackground(bool waitForFrames);
    bool rendersInBackground() const { return worker_ != nullptr; }
    // Processor seconds the worker spent on the last frame it finished (benchmarks).
    double lastRenderCpuSeconds() const { return worker_ ? worker_->lastRenderCpuSeconds() : 0.0; }
    // Ends the exposure in progress, if any, and stops the worker thread (the camera closes).
    void abortExposure();

    bool startExposure();
    bool isExposing();
    // Written: frameBytes() bytes are in `buffer`. Otherwise nothing is written.
    ReadResult readImage(void* buffer);

    // Where a star of the field would be centred (current subframe pixels) with the mount's
    // mean offset over [startMs, endMs] and no seeing: the truth the tests measure against.
    PixelShift starPosition(const FieldStar& star, std::int64_t startMs, std::int64_t endMs) const;
    // The job the exposure in progress renders (tests, benchmarks); its id is 0 before any.
    const ExposureJob& currentJob() const { return job_; }

    const std::vector<FieldStar>& field() const { return field_; }
    const ImageMapping& mapping() const { return mapping_; }

private:
    struct Rect {
        int left = 0, top = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    // Everything an exposure fixed when it started.
    struct Exposure {
        std::int64_t startMs = 0;
        std::int64_t endMs = 0;
        int gain = 0;
        std::uint64_t frame = 0;          // numbers the noise
        std::vector<MotionOffset> seeing; // each field star's mean image motion, arc seconds
        // What the current job was made from, to see when it must be made again.
        std::uint64_t mountRevision = 0;
        Rect rect;
        PixelShift shift; // the mount's mean offset over the exposure
    };

    SkyOffset meanOffset(std::int64_t startMs, std::int64_t endMs) const;
    void makeJob();
    // Makes the job again when the mount moved or the subframe changed since it was made.
    void refreshJob();

    SimParams params_;
    const SimClock& clock_;
    SimMount& mount_;
    ImageMapping mapping_;
    std::vector<FieldStar> field_;
    std::vector<HotPixel> hotPixels_; // full-frame positions, electrons per second
    ImageMotion motion_;
    Rect sub_;
    int exposureMs_;
    int gain_ = 0;
    bool exposing_ = false;
    Exposure exposure_;
    ExposureJob job_;
    std::uint64_t jobCount_ = 0;
    std::uint64_t frameCount_ = 0;
    bool waitForFrames_ = false;
    std::unique_ptr<FrameWorker> worker_; // last: stopped before anything it could need goes
};

} // namespace orrinel::sim
