/*
 * Implements the simulated camera. The constructor builds the pixel mapping, the star field and
 * the seeing model from the parameters, and places hot pixels that stay put for the camera's life.
 * startExposure() fixes the timing, gain, frame number and seeing, then makeJob() turns them into
 * an ExposureJob. That job holds the stars shifted by the mount's mean offset and cut to the
 * subframe, the hot pixels and the sensor model, and it goes to the worker if there is one.
 * isExposing() and readImage() first call refreshJob(), which remakes the job when a pulse or a
 * new subframe changed what the frame would show. readImage() then renders on the caller's thread
 * or copies the worker's result.
 */
#include "sim/SimCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orrinel::sim {

namespace {

ImageMotionParams motionParams(const SkyParams& sky) {
    return {sky.seeingArcsec, sky.seeingTimeS, sky.seeingCommon};
}

} // namespace

SimCamera::SimCamera(const SimParams& params, const SimClock& clock, SimMount& mount)
    : params_(params), clock_(clock), mount_(mount), mapping_(params.camera, params.mount),
      field_(makeStarField(params.sky, params.camera.width, params.camera.height)),
      motion_(motionParams(params.sky), field_.size(), seedFor(params.sky.seed, SeedStream::Seeing)),
      exposureMs_(params.camera.exposureMs) {
    // params_ is declared first, so fullWidth() and fullHeight() can already read it here; the
    // subframe starts as the whole sensor.
    clearSubframe();
    // Seeded from the sky seed alone, so one seed puts the same hot pixels at the same places on
    // every run and in every frame.
    SimRandom random(params.sky.seed * 0x9E3779B97F4A7C15ull + 3);
    for (int i = 0; i < params.camera.hotPixels; ++i) {
        HotPixel hot;
        hot.x = static_cast<int>(random.uniform() * params.camera.width);
        hot.y = static_cast<int>(random.uniform() * params.camera.height);
        // The rate is hotPixelPerSecond scaled by 0.5 plus a draw: with a rate of 100 and a draw
        // of 0.2 the pixel gains 70 electrons per second.
        hot.electrons = params.camera.hotPixelPerSecond * (0.5 + random.uniform());
        hotPixels_.push_back(hot);
    }
}

std::size_t SimCamera::frameBytes() const {
    // Each factor is widened before multiplying, so large subframes cannot overflow int. Example:
    // 1280 x 960 at 16 bits gives 2457600 bytes.
    return static_cast<std::size_t>(sub_.width) * static_cast<std::size_t>(sub_.height) *
           static_cast<std::size_t>(bitDepth() / 8);
}

void SimCamera::setExposureMs(int ms) {
    // Negative times become 0, which startExposure() turns into kShortestExposureMs.
    exposureMs_ = std::max(ms, 0);
}

void SimCamera::setGain(int gain) {
    gain_ = std::clamp(gain, 0, 255);
}

bool SimCamera::setSubframe(int left, int top, int width, int height) {
    // Example on a 1280-wide sensor: left -10, width 50 gives x0 0 and x1 40, so 40 columns. Left
    // 2000 gives x0 = x1 = 1280, so the call fails and sub_ keeps its old value.
    const int x0 = std::clamp(left, 0, fullWidth());
    const int y0 = std::clamp(top, 0, fullHeight());
    // 64-bit sums: a nonsense rectangle must not overflow into a plausible one.
    const auto x1 = std::clamp<std::int64_t>(std::int64_t{left} + width, 0, fullWidth());
    const auto y1 = std::clamp<std::int64_t>(std::int64_t{top} + height, 0, fullHeight());
    if (width <= 0 || height <= 0 || x1 <= x0 || y1 <= y0) return false;
    sub_ = {x0, y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    return true;
}

void SimCamera::clearSubframe() {
    sub_ = {0, 0, fullWidth(), fullHeight()};
}

void SimCamera::renderInBackground(bool waitForFrames) {
    waitForFrames_ = waitForFrames;
    // The worker is made once; later calls only switch between waiting for frames and polling
    // them.
    if (!worker_) worker_ = std::make_unique<FrameWorker>();
}

void SimCamera::abortExposure() {
    exposing_ = false;
    // The worker is stopped even when no exposure is running, so this also serves as the close
    // path.
    if (worker_) worker_->stop();
}

bool SimCamera::startExposure() {
    exposure_ = {};
    exposure_.startMs = clock_.nowMs();
    exposure_.endMs = exposure_.startMs + (exposureMs_ > 0 ? exposureMs_ : kShortestExposureMs);
    exposure_.gain = gain_;
    // The frame number seeds the noise in makeJob(), so each frame gets its own noise but a rerun
    // with the same seed repeats it.
    exposure_.frame = ++frameCount_;
    // Seeing is fixed here, and refreshJob() reuses it, so a remade job keeps the same image
    // motion.
    exposure_.seeing = motion_.expose(exposure_.startMs, exposure_.endMs);
    exposing_ = true;
    // Averaging only ever starts at this exposure's start, so the mount can fold older pulses into
    // its total and keep its segment list short.
    mount_.forgetBefore(exposure_.startMs);
    makeJob();
    return true;
}

bool SimCamera::isExposing() {
    if (!exposing_) return false;
    // Refreshing first lets a pulse that arrives mid-exposure resubmit the job before the end of
    // the exposure is checked.
    if (worker_) refreshJob();
    if (clock_.nowMs() < exposure_.endMs) return true;
    // Without a worker the exposure reads as finished at its end time; readImage() renders it
    // then.
    if (!worker_) return false;
    if (waitForFrames_) {
        worker_->wait(job_.id);
        return false;
    }
    // Polling mode: the camera stays exposing while the worker has not finished, like a slow
    // download.
    return worker_->state(job_.id) == FrameWorker::Pending;
}

SimCamera::ReadResult SimCamera::readImage(void* buffer) {
    if (!exposing_) return NoExposure;
    if (clock_.nowMs() < exposure_.endMs) return StillExposing;
    // Refreshing here too means a synchronous render uses the current subframe and the latest
    // pulses.
    refreshJob();
    if (!worker_) {
        const std::vector<std::uint8_t> bytes = renderExposure(job_);
        // Cleared before the size check, so a failed render ends the exposure and the caller must
        // start a new one.
        exposing_ = false;
        if (bytes.size() != frameBytes()) return RenderFailed;
        std::memcpy(buffer, bytes.data(), bytes.size());
        return Written;
    }
    const FrameWorker::State state = waitForFrames_ ? worker_->wait(job_.id) : worker_->state(job_.id);
    // Pending keeps exposing_ set, so the next call asks again for the same job.
    if (state == FrameWorker::Pending) return StillExposing;
    exposing_ = false;
    return worker_->copyFrame(job_.id, buffer, frameBytes()) ? Written : RenderFailed;
}

SkyOffset SimCamera::meanOffset(std::int64_t startMs, std::int64_t endMs) const {
    // Sampling the middle of eight equal slices is plenty for guide pulses of 10 ms and more.
    constexpr int kSlices = 8;
    SkyOffset sum;
    const double span = static_cast<double>(endMs - startMs);
    for (int i = 0; i < kSlices; ++i) {
        // The middle of each slice: for 0 to 800 ms the samples fall at 50, 150, …, 750 ms.
        const auto t = startMs + static_cast<std::int64_t>(std::llround(span * (i + 0.5) / kSlices));
        const SkyOffset o = mount_.offsetAt(t);
        sum.ra += o.ra;
        sum.dec += o.dec;
    }
    return {sum.ra / kSlices, sum.dec / kSlices};
}

PixelShift SimCamera::starPosition(const FieldStar& star, std::int64_t startMs, std::int64_t endMs) const {
    const PixelShift shift = mapping_.toPixels(meanOffset(startMs, endMs));
    // Uses the same mean offset as makeJob() but without seeing, giving subframe coordinates
    // comparable with rendered stars.
    return {star.x + shift.dx - sub_.left, star.y + shift.dy - sub_.top};
}

void SimCamera::makeJob() {
    const Exposure& e = exposure_;
    const CameraParams& cam = params_.camera;
    const double seconds = static_cast<double>(e.endMs - e.startMs) / 1000.0;
    // Records what this job was made from; refreshJob() compares these to decide whether to remake
    // it.
    exposure_.mountRevision = mount_.revision();
    exposure_.rect = sub_;

    ExposureJob job;
    job.id = ++jobCount_;
    job.width = sub_.width;
    job.height = sub_.height;
    job.skyElectrons = cam.skyPerSecond * seconds;

    // Round on the sky: the pixel's size along each axis sets the star's width in pixels.
    const double fwhm = std::hypot(params_.sky.fwhmArcsec, params_.sky.defocusArcsec);
    const double fwhmX = fwhm / mapping_.arcsecPerPixelX();
    const double fwhmY = fwhm / mapping_.arcsecPerPixelY();
    // Four times the wider FWHM is the margin beyond each edge within which a star may still put
    // light in the frame.
    const double reach = 4.0 * std::max(fwhmX, fwhmY);
    exposure_.shift = mapping_.toPixels(meanOffset(e.startMs, e.endMs));
    const PixelShift& shift = exposure_.shift;
    for (std::size_t i = 0; i < field_.size(); ++i) {
        const FieldStar& f = field_[i];
        SimStar s;
        // Seeing motion is in arc seconds, so each axis is divided by its own pixel scale before
        // being added.
        s.x = f.x + shift.dx - sub_.left + e.seeing[i].x / mapping_.arcsecPerPixelX();
        s.y = f.y + shift.dy - sub_.top + e.seeing[i].y / mapping_.arcsecPerPixelY();
        s.flux = f.fluxPerSecond * seconds;
        s.fwhm = fwhmX;
        s.fwhmY = fwhmY;
        // Stars well outside the frame cannot light it; skip them.
        if (s.x < -reach || s.y < -reach || s.x > sub_.width + reach || s.y > sub_.height + reach) continue;
        job.stars.push_back(s);
    }
    for (const HotPixel& h : hotPixels_) {
        const int x = h.x - sub_.left;
        const int y = h.y - sub_.top;
        if (x < 0 || y < 0 || x >= sub_.width || y >= sub_.height) continue;
        // Hot pixels move into subframe coordinates; their rate becomes electrons for this
        // exposure's length.
        job.hotPixels.push_back({x, y, h.electrons * seconds});
    }

    const bool eightBit = cam.bitDepth == 8;
    SensorModel& sensor = job.sensor;
    sensor.bitsPerPixel = cam.bitDepth;
    // Gain divides electrons per ADU: 1.0 e/ADU at gain 64 becomes 0.5, and gain 255 divides by
    // about 4.98.
    sensor.gain = (eightBit ? cam.electronsPerAdu8 : cam.electronsPerAdu) / (1.0 + e.gain / 64.0);
    sensor.offset = eightBit ? cam.bias8 : cam.bias;
    sensor.readNoise = eightBit ? cam.readNoise8 : cam.readNoise;
    sensor.noise = cam.noise;
    // Derived from the sky seed and the frame number, both fixed at the start, so every remake of
    // this exposure's job draws the same noise.
    sensor.seed = seedFor(params_.sky.seed, SeedStream::Noise, e.frame);

    job_ = std::move(job);
    // job_ gets a fresh id, and isExposing() and readImage() follow job_.id, so results for an
    // earlier job are no longer asked for.
    if (worker_) worker_->submit(job_);
}

void SimCamera::refreshJob() {
    // Unchanged mount and subframe: the current job still holds.
    if (exposure_.mountRevision == mount_.revision() && exposure_.rect == sub_) return;
    if (exposure_.rect == sub_) {
        // A pulse that starts after the exposure leaves its frame as it is.
        exposure_.mountRevision = mount_.revision();
        const PixelShift shift = mapping_.toPixels(meanOffset(exposure_.startMs, exposure_.endMs));
        // Exact comparison: a pulse that starts after the exposure ends leaves the mean offset,
        // and so the job, unchanged.
        if (shift.dx == exposure_.shift.dx && shift.dy == exposure_.shift.dy) return;
    }
    // Subframe changed or stars moved: a new job with a new id, keeping the seeing and noise seed
    // fixed at the start.
    makeJob();
}

} // namespace orrinel::sim
