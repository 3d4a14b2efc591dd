#include "sim/SensorNoise.h"

#include "sim/StarField.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace orrinel::sim {

namespace {

// Inverse of the standard normal distribution function (Acklam's rational approximation,
// relative error below 1.2e-9), used once to fill the table below.
double normalQuantile(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01, -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    if (p < 0.02425) {
        const double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    if (p > 1 - 0.02425) return -normalQuantile(1 - p);
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

// Gaussian numbers from a table of 65536 equally likely quantiles, four per 64-bit random
// number: a few nanoseconds each, and indistinguishable from the real thing in a noise image
// (the table reaches 4.3 sigma).
class Normals {
public:
    explicit Normals(std::uint64_t seed) : random_(seed) {}
    double next() {
        if (left_ == 0) {
            bits_ = random_.next();
            left_ = 4;
        }
        const auto index = static_cast<std::size_t>(bits_ & 0xFFFF);
        bits_ >>= 16;
        --left_;
        return table()[index];
    }
    // 32 random bits.
    std::uint32_t bits32() {
        if (!haveHalf_) {
            halves_ = random_.next();
            haveHalf_ = true;
            return static_cast<std::uint32_t>(halves_);
        }
        haveHalf_ = false;
        return static_cast<std::uint32_t>(halves_ >> 32);
    }

private:
    // Plain static storage with nothing to destroy: a frame may still be rendering on the
    // simulator's worker thread while the plug-in's static objects are torn down at unload (the
    // worker is joined by a later one), so the table must stay readable until the very end.
    static const std::array<double, 65536>& table() {
        static std::array<double, 65536> values;
        static const bool filled = [] {
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = normalQuantile((i + 0.5) / values.size());
            return true;
        }();
        (void)filled;
        return values;
    }

    SimRandom random_;
    std::uint64_t bits_ = 0;
    int left_ = 0;
    std::uint64_t halves_ = 0;
    bool haveHalf_ = false;
};

constexpr double kExactPoissonBelow = 10.0;

// Exact Poisson numbers for one small mean by inverting its distribution function, kept as a
// table of 32-bit thresholds with a guide table on the top bits of the random number, so a draw
// is one random number and about one comparison. Built again only when the mean changes, which
// across a frame's sky is rarely.
class SmallPoisson {
public:
    int draw(double mean, Normals& random) {
        if (mean != mean_) build(mean);
        const std::uint32_t u = random.bits32();
        int k = guide_[u >> (32 - kGuideBits)];
        while (k < size_ && u >= thresholds_[static_cast<std::size_t>(k)])
            ++k;
        return k;
    }

private:
    static constexpr int kGuideBits = 10;

    void build(double mean) {
        mean_ = mean;
        double term = std::exp(-mean);
        double cumulative = 0.0;
        size_ = 0;
        // Up to where the remaining probability no longer shows in 32 bits (k = 40 for a mean
        // of 10).
        while (size_ < static_cast<int>(thresholds_.size())) {
            cumulative += term;
            if (cumulative >= 1.0 - 0x1.0p-32) break;
            thresholds_[static_cast<std::size_t>(size_)] = static_cast<std::uint32_t>(cumulative * 0x1.0p32);
            ++size_;
            term *= mean / size_;
        }
        // guide_[i]: the answer for the smallest number with top bits i.
        int k = 0;
        for (std::size_t i = 0; i < guide_.size(); ++i) {
            const std::uint64_t lowest = static_cast<std::uint64_t>(i) << (32 - kGuideBits);
            while (k < size_ && lowest >= thresholds_[static_cast<std::size_t>(k)])
                ++k;
            guide_[i] = static_cast<std::uint8_t>(k);
        }
    }

    double mean_ = -1.0;
    int size_ = 0;
    std::array<std::uint32_t, 64> thresholds_{};
    std::array<std::uint8_t, std::size_t{1} << kGuideBits> guide_{};
};

} // namespace

bool exposeSensorInto(const float* electronsIn, std::size_t count, const SensorModel& model,
                      std::uint8_t* out, const std::atomic<bool>* cancel) {
    const bool eightBit = model.bitsPerPixel == 8;
    const double maxAdu = eightBit ? 255.0 : 65535.0;
    const double aduPerElectron = 1.0 / (model.gain > 0.0 ? model.gain : 1.0);
    const double readVariance = model.readNoise * model.readNoise;
    Normals random(model.seed);
    SmallPoisson poisson;
    // Most pixels hold the same sky level: keep the last noise sigma instead of a square root
    // each.
    double lastElectrons = -1.0;
    double lastSigma = 0.0;
    constexpr std::size_t kCancelCheck = 65536;
    for (std::size_t i = 0; i < count; ++i) {
        if (cancel && i % kCancelCheck == 0 && cancel->load(std::memory_order_relaxed)) return false;
        double electrons = std::max(0.0, static_cast<double>(electronsIn[i]));
        if (model.noise) {
            if (electrons < kExactPoissonBelow) {
                electrons = poisson.draw(electrons, random);
                if (model.readNoise > 0.0) electrons += model.readNoise * random.next();
            } else {
                if (electrons != lastElectrons) {
                    lastElectrons = electrons;
                    lastSigma = std::sqrt(electrons + readVariance);
                }
                electrons += lastSigma * random.next();
            }
        }
        // Round to the nearest whole ADU, halves to even, without a library call: adding 2^52
        // leaves no bits for a fraction.
        const double clamped = std::clamp(electrons * aduPerElectron + model.offset, 0.0, maxAdu);
        const auto value = static_cast<std::uint16_t>((clamped + 0x1.0p52) - 0x1.0p52);
        if (eightBit) {
            out[i] = static_cast<std::uint8_t>(value);
        } else {
            out[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
            out[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
        }
    }
    return true;
}

Frame exposeSensor(const Frame& expected, double electronsPerUnit, const SensorModel& model) {
    Frame frame;
    frame.width = expected.width;
    frame.height = expected.height;
    frame.bitsPerPixel = model.bitsPerPixel == 8 ? 8 : 16;
    const std::size_t count = expected.pixels.size();
    std::vector<float> electrons(count);
    for (std::size_t i = 0; i < count; ++i)
        electrons[i] = static_cast<float>(expected.pixels[i] * electronsPerUnit);
    std::vector<std::uint8_t> bytes(count * static_cast<std::size_t>(frame.bitsPerPixel / 8));
    exposeSensorInto(electrons.data(), count, model, bytes.data());
    frame.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        frame.pixels[i] = frame.bitsPerPixel == 8
                              ? bytes[i]
                              : static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return frame;
}

} // namespace orrinel::sim
