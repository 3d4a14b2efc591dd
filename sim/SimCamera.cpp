#include "sim/SimCamera.h"

#include "sim/SensorNoise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace orrinel::sim {

namespace {
// One 8-bit ADU is this many 16-bit ones: a stand-in for the higher amplification of 8-bit
// video cameras, so a guide star stays visible without saturating at once.
constexpr double kEightBitStep = 64.0;

double skyElectrons(const CameraParams& cam, double seconds) {
    return cam.skyPerSecond * seconds;
}
} // namespace

SimCamera::SimCamera(const SimParams& params, const SimClock& clock, SimMount& mount)
    : params_(params), clock_(clock), mount_(mount), mapping_(params.camera, params.mount),
      field_(makeStarField(params.sky, params.camera.width, params.camera.height)),
      exposureMs_(params.camera.exposureMs) {
    clearSubframe();
    SimRandom random(params.sky.seed * 0x9E3779B97F4A7C15ull + 3);
    for (int i = 0; i < params.camera.hotPixels; ++i) {
        HotPixel hot;
        hot.x = static_cast<int>(random.uniform() * params.camera.width);
        hot.y = static_cast<int>(random.uniform() * params.camera.height);
        hot.electrons = params.camera.hotPixelPerSecond * (0.5 + random.uniform());
        hotPixels_.push_back(hot);
    }
}

std::size_t SimCamera::frameBytes() const {
    return static_cast<std::size_t>(sub_.width) * static_cast<std::size_t>(sub_.height) *
           static_cast<std::size_t>(bitDepth() / 8);
}

void SimCamera::setExposureMs(int ms) {
    exposureMs_ = std::max(ms, 0);
}

void SimCamera::setGain(int gain) {
    gain_ = std::clamp(gain, 0, 255);
}

bool SimCamera::setSubframe(int left, int top, int width, int height) {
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

bool SimCamera::startExposure() {
    startMs_ = clock_.nowMs();
    endMs_ = startMs_ + (exposureMs_ > 0 ? exposureMs_ : kShortestExposureMs);
    exposing_ = true;
    mount_.forgetBefore(startMs_);
    return true;
}

bool SimCamera::isExposing() const {
    return exposing_ && clock_.nowMs() < endMs_;
}

SimCamera::ReadResult SimCamera::readImage(void* buffer) {
    if (!exposing_) return NoExposure;
    if (clock_.nowMs() < endMs_) return StillExposing;
    exposing_ = false;
    const Frame frame = renderExposure(startMs_, endMs_);
    if (bitDepth() == 16) {
        std::memcpy(buffer, frame.pixels.data(), frame.pixels.size() * sizeof(std::uint16_t));
    } else {
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i)
            out[i] = static_cast<std::uint8_t>(frame.pixels[i]);
    }
    return Written;
}

SkyOffset SimCamera::meanOffset(std::int64_t startMs, std::int64_t endMs) const {
    // Sampling the middle of eight equal slices is plenty for guide pulses of 10 ms and more.
    constexpr int kSlices = 8;
    SkyOffset sum;
    const double span = static_cast<double>(endMs - startMs);
    for (int i = 0; i < kSlices; ++i) {
        const auto t = startMs + static_cast<std::int64_t>(std::llround(span * (i + 0.5) / kSlices));
        const SkyOffset o = mount_.offsetAt(t);
        sum.ra += o.ra;
        sum.dec += o.dec;
    }
    return {sum.ra / kSlices, sum.dec / kSlices};
}

PixelShift SimCamera::starPosition(const FieldStar& star, std::int64_t startMs, std::int64_t endMs) const {
    const PixelShift shift = mapping_.toPixels(meanOffset(startMs, endMs));
    return {star.x + shift.dx - sub_.left, star.y + shift.dy - sub_.top};
}

double SimCamera::starFwhmPixels() const {
    const double scale = (mapping_.arcsecPerPixelX() + mapping_.arcsecPerPixelY()) / 2.0;
    return params_.sky.fwhmArcsec / scale;
}

Frame SimCamera::renderExposure(std::int64_t startMs, std::int64_t endMs) {
    const std::uint64_t frame = ++frameNumber_;
    const double seconds = static_cast<double>(endMs - startMs) / 1000.0;
    const CameraParams& cam = params_.camera;
    const double step = cam.bitDepth == 8 ? kEightBitStep : 1.0;

    const PixelShift shift = mapping_.toPixels(meanOffset(startMs, endMs));
    SimRandom seeing(params_.sky.seed * 0xD1B54A32D192ED03ull + frame);
    const double jitterX = params_.sky.seeingArcsec / mapping_.arcsecPerPixelX();
    const double jitterY = params_.sky.seeingArcsec / mapping_.arcsecPerPixelY();
    const double fwhm = starFwhmPixels();

    std::vector<SimStar> stars;
    stars.reserve(field_.size());
    for (const FieldStar& f : field_) {
        SimStar s;
        s.x = f.x + shift.dx - sub_.left + jitterX * seeing.gaussian();
        s.y = f.y + shift.dy - sub_.top + jitterY * seeing.gaussian();
        s.flux = f.fluxPerSecond * seconds;
        s.fwhm = fwhm;
        // Stars well outside the frame cannot light it; skip them.
        const double reach = 4.0 * fwhm;
        if (s.x < -reach || s.y < -reach || s.x > sub_.width + reach || s.y > sub_.height + reach) continue;
        stars.push_back(s);
    }

    std::vector<HotPixel> hot;
    for (const HotPixel& h : hotPixels_) {
        const int x = h.x - sub_.left;
        const int y = h.y - sub_.top;
        if (x < 0 || y < 0 || x >= sub_.width || y >= sub_.height) continue;
        hot.push_back({x, y, h.electrons * seconds});
    }
    // The star-frame generator lays out the expected electrons (no noise, 16 bits, scaled so
    // the brightest possible pixel fits); the sensor model adds the noise and quantises.
    double peak = skyElectrons(cam, seconds);
    for (const SimStar& s : stars) {
        const double sigma = s.fwhm / 2.3548200450309493;
        peak += s.flux * std::min(1.0, 1.0 / (2.0 * std::numbers::pi * sigma * sigma));
    }
    double hottest = 0.0;
    for (const HotPixel& h : hot)
        hottest = std::max(hottest, h.electrons);
    const double electronsPerUnit = std::max((peak + hottest) / 65000.0, 1.0 / 64.0);

    FrameSpec frameSpec;
    frameSpec.width = sub_.width;
    frameSpec.height = sub_.height;
    frameSpec.bitsPerPixel = 16;
    frameSpec.background = skyElectrons(cam, seconds) / electronsPerUnit;
    frameSpec.gain = 1.0;
    frameSpec.offset = 0.0;
    frameSpec.noise = false;
    for (SimStar& s : stars)
        s.flux /= electronsPerUnit;
    for (HotPixel& h : hot)
        h.electrons /= electronsPerUnit;

    SensorModel sensor;
    sensor.bitsPerPixel = cam.bitDepth;
    sensor.gain = cam.electronsPerAdu * step / (1.0 + gain_ / 64.0);
    sensor.offset = cam.bias / step;
    sensor.readNoise = cam.readNoise;
    sensor.noise = cam.noise;
    sensor.seed = params_.sky.seed * 1000003ull + frame;
    return exposeSensor(renderStarFrame(frameSpec, stars, hot), electronsPerUnit, sensor);
}

} // namespace orrinel::sim
