#include "sim/SensorNoise.h"

#include "sim/StarField.h"

#include <algorithm>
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
    double uniform() { return random_.uniform(); }

private:
    static const std::vector<double>& table() {
        static const std::vector<double> values = [] {
            std::vector<double> v(65536);
            for (std::size_t i = 0; i < v.size(); ++i)
                v[i] = normalQuantile((i + 0.5) / v.size());
            return v;
        }();
        return values;
    }

    SimRandom random_;
    std::uint64_t bits_ = 0;
    int left_ = 0;
};

constexpr double kExactPoissonBelow = 10.0;

// Knuth's method: fine for the small means it is used for.
double poissonSmall(double mean, Normals& random) {
    const double limit = std::exp(-mean);
    double product = random.uniform();
    int k = 0;
    while (product > limit) {
        ++k;
        product *= random.uniform();
    }
    return k;
}

} // namespace

Frame exposeSensor(const Frame& expected, double electronsPerUnit, const SensorModel& model) {
    Frame frame;
    frame.width = expected.width;
    frame.height = expected.height;
    frame.bitsPerPixel = model.bitsPerPixel == 8 ? 8 : 16;
    frame.pixels.resize(expected.pixels.size());
    const double maxAdu = frame.bitsPerPixel == 8 ? 255.0 : 65535.0;
    const double aduPerElectron = 1.0 / (model.gain > 0.0 ? model.gain : 1.0);
    const double readVariance = model.readNoise * model.readNoise;
    Normals random(model.seed);
    // Most pixels hold the same sky level: keep the last noise sigma instead of a square root each.
    double lastElectrons = -1.0;
    double lastSigma = 0.0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        double electrons = expected.pixels[i] * electronsPerUnit;
        if (model.noise) {
            if (electrons < kExactPoissonBelow) {
                electrons = poissonSmall(electrons, random);
                if (model.readNoise > 0.0) electrons += model.readNoise * random.next();
            } else {
                if (electrons != lastElectrons) {
                    lastElectrons = electrons;
                    lastSigma = std::sqrt(electrons + readVariance);
                }
                electrons += lastSigma * random.next();
            }
        }
        const double adu = std::nearbyint(electrons * aduPerElectron + model.offset);
        frame.pixels[i] = static_cast<std::uint16_t>(std::clamp(adu, 0.0, maxAdu));
    }
    return frame;
}

} // namespace orrinel::sim
