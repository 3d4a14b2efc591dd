// Accuracy, detection and speed of the image library against its goals.
//
// Accuracy: synthetic stars (sim::renderStarFrame) over a grid of FWHM, flux, sky and bit depth at
// random sub-pixel positions; each trial is measured as the program does (FindMaxHell with window
// 10, then calculateGaussSub) and its error is compared with the Cramer-Rao bound of that trial:
// the Fisher information of a pixel-integrated Gaussian with Poisson and read noise, joint in x, y,
// flux and sky, over a stamp of +-6 sigma (plus one pixel). Quantisation is part of the camera's
// read noise here: r^2 + gain^2 / 12. Trials are binned by their matched-filter SNR
// sqrt(sum s^2 / (s + b + r^2)).
// Speed: Google Benchmark, single thread, Release build.
// Ends with one line per goal: name, measured, goal, met.

#include "imagelib/ImageLib.h"
#include "imagelib/ImageRender.h"
#include "sim/StarFrame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace orrinel;

namespace {

constexpr double kFwhmToSigma = 0.42466090014400953;

struct GoalLine {
    std::string name, measured, goal;
    bool met;
};
std::vector<GoalLine> goals;

void addGoal(const std::string& name, const std::string& measured, const std::string& goal, bool met) {
    goals.push_back({name, measured, goal, met});
}

std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// ---------------------------------------------------------------------------------------------
// Cramer-Rao bound and matched-filter SNR of one star (electrons).

struct Bound {
    double crbX = 0, crbY = 0, snr = 0;
};

bool invert4(std::array<std::array<double, 4>, 4> a, std::array<std::array<double, 4>, 4>& inv) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            inv[i][j] = i == j;
    for (int k = 0; k < 4; ++k) {
        int p = k;
        for (int i = k + 1; i < 4; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        std::swap(a[k], a[p]);
        std::swap(inv[k], inv[p]);
        const double d = a[k][k];
        if (!(std::fabs(d) > 0)) return false;
        for (int j = 0; j < 4; ++j) {
            a[k][j] /= d;
            inv[k][j] /= d;
        }
        for (int i = 0; i < 4; ++i) {
            if (i == k) continue;
            const double f = a[i][k];
            for (int j = 0; j < 4; ++j) {
                a[i][j] -= f * a[k][j];
                inv[i][j] -= f * inv[k][j];
            }
        }
    }
    return true;
}

Bound cramerRao(double x, double y, double flux, double fwhm, double sky, double read2) {
    const double s = fwhm * kFwhmToSigma;
    const int r = int(std::ceil(6 * s)) + 1;
    const int x0 = int(std::floor(x)) - r, y0 = int(std::floor(y)) - r, n = 2 * r + 1;
    std::vector<double> ex(n), dx(n), ey(n), dy(n);
    auto axis = [&](double c, int first, std::vector<double>& e, std::vector<double>& d) {
        const double k = 1 / (std::sqrt(2.0) * s), g = 1 / (std::sqrt(2 * M_PI) * s);
        for (int i = 0; i < n; ++i) {
            const double a = first + i - c, b = a + 1;
            e[i] = 0.5 * (std::erf(b * k) - std::erf(a * k));
            d[i] = g * (std::exp(-a * a / (2 * s * s)) - std::exp(-b * b / (2 * s * s)));
        }
    };
    axis(x, x0, ex, dx);
    axis(y, y0, ey, dy);
    std::array<std::array<double, 4>, 4> fi{};
    double snr2 = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double sig = flux * ex[i] * ey[j];
            const double var = sig + sky + read2;
            const double jac[4] = {flux * dx[i] * ey[j], flux * ex[i] * dy[j], ex[i] * ey[j], 1.0};
            for (int p = 0; p < 4; ++p)
                for (int q = 0; q < 4; ++q)
                    fi[p][q] += jac[p] * jac[q] / var;
            snr2 += sig * sig / var;
        }
    std::array<std::array<double, 4>, 4> inv{};
    Bound b;
    if (invert4(fi, inv)) {
        b.crbX = std::sqrt(inv[0][0]);
        b.crbY = std::sqrt(inv[1][1]);
    }
    b.snr = std::sqrt(snr2);
    return b;
}

// Closed form for a Gaussian, to check the numerical bound.
double closedForm(double flux, double fwhm, double sky, double read2) {
    const double s2 = std::pow(fwhm * kFwhmToSigma, 2) + 1.0 / 12;
    const double tau = 2 * M_PI * s2 * (sky + read2) / flux;
    return std::sqrt(s2 / flux * (1 + 4 * tau + std::sqrt(2 * tau / (1 + 4 * tau))));
}

// ---------------------------------------------------------------------------------------------
// Accuracy and detection over the grid.

struct Acc {
    double err2 = 0, crb2 = 0;
    long n = 0, outliers = 0, trials = 0, found = 0, fitted = 0;
};

int snrBin(double snr) {
    if (snr < 5) return -1;
    if (snr < 7) return 0;
    if (snr < 10) return 1;
    if (snr < 20) return 2;
    if (snr < 50) return 3;
    if (snr < 100) return 4;
    return 5;
}
const char* kBinName[] = {"5-7", "7-10", "10-20", "20-50", "50-100", ">=100"};

sim::FrameSpec cameraFor(int bits, double sky, double peak, std::uint64_t seed, int size) {
    sim::FrameSpec frameSpec;
    frameSpec.width = frameSpec.height = size;
    frameSpec.bitsPerPixel = bits;
    frameSpec.background = sky;
    frameSpec.readNoise = 5.0;
    frameSpec.seed = seed;
    // Gain keeps the star below full scale, as an exposure set by the observer would.
    const double room = bits == 8 ? 200.0 : 50000.0;
    frameSpec.offset = bits == 8 ? 8.0 : 200.0;
    frameSpec.gain = std::max(1.0, (peak + sky + 6 * std::sqrt(sky + 25)) / room);
    return frameSpec;
}

double peakFraction(double fwhm) {
    const double s = fwhm * kFwhmToSigma;
    const double e = std::erf(0.5 / (std::sqrt(2.0) * s));
    return e * e;
}

void accuracy(int trialsPerCell) {
    const double fwhms[] = {1.2, 1.6, 2.0, 3.0, 4.0, 6.0};
    const double fluxes[] = {1e2, 3e2, 1e3, 3e3, 1e4, 3e4, 1e5, 3e5};
    const double skies[] = {2, 20, 100, 500};
    const int depths[] = {8, 16};
    std::map<std::pair<int, int>, Acc> table; // (fwhm index, snr bin)
    std::map<int, Acc> detect;                // snr bin
    // Bias against sub-pixel phase, SNR >= 20: [fwhm][phase bin]
    std::vector<std::array<double, 10>> biasSum(6), biasCount(6);
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> u(0, 1);
    const double check = cramerRao(20.37, 20.81, 1e4, 3.0, 100, 25).crbX;
    std::printf("Cramer-Rao check, FWHM 3, N 1e4, b 100, r 5: numeric %.4f px, closed form %.4f px\n", check,
                closedForm(1e4, 3.0, 100, 25));
    const int size = 48;
    ImageLib lib;
    long cells = 0;
    for (int fi = 0; fi < 6; ++fi)
        for (double flux : fluxes)
            for (double sky : skies)
                for (int bits : depths) {
                    const double fwhm = fwhms[fi];
                    const double peak = flux * peakFraction(fwhm);
                    const sim::FrameSpec probe = cameraFor(bits, sky, peak, 1, size);
                    const double read2 = 25.0 + probe.gain * probe.gain / 12;
                    if (cramerRao(24.5, 24.5, flux, fwhm, sky, read2).snr < 4.5) continue;
                    ++cells;
                    for (int t = 0; t < trialsPerCell; ++t) {
                        const double x = 24 + u(rng), y = 24 + u(rng);
                        sim::FrameSpec frameSpec = probe;
                        frameSpec.seed = rng();
                        const sim::Frame frame = sim::renderStarFrame(frameSpec, {{x, y, flux, fwhm}});
                        lib.OpenStack(size, size, bits);
                        const auto bytes = frame.bytes();
                        std::memcpy(lib.GetBufPointer(true), bytes.data(), bytes.size());
                        const Bound b = cramerRao(x, y, flux, fwhm, sky, read2);
                        const int bin = snrBin(b.snr);
                        if (bin < 0) continue;
                        Acc& d = detect[bin];
                        Acc& a = table[{fi, bin}];
                        ++d.trials;
                        ++a.trials;
                        if (lib.FindMaxHell(10, 24.5f, 24.5f) < 1.0f) continue;
                        if (std::hypot(lib.Get_Xmax() - x, lib.Get_Ymax() - y) > std::max(2.0, fwhm))
                            continue;
                        ++d.found;
                        ++a.found;
                        if (lib.calculateGaussSub() != 0) continue;
                        ++a.fitted;
                        const double ex = lib.Get_Xmax() - x, ey = lib.Get_Ymax() - y;
                        a.err2 += ex * ex + ey * ey;
                        a.crb2 += b.crbX * b.crbX + b.crbY * b.crbY;
                        a.n += 2;
                        a.outliers += (std::fabs(ex) > 5 * b.crbX) + (std::fabs(ey) > 5 * b.crbY);
                        if (b.snr >= 20) {
                            const int ph = std::min(9, int((x - std::floor(x)) * 10));
                            biasSum[fi][ph] += ex;
                            biasCount[fi][ph] += 1;
                        }
                    }
                }
    std::printf("\nCentroid accuracy of calculateGaussSub (%ld cells, %d trials each)\n", cells,
                trialsPerCell);
    std::printf("FWHM  SNR_mf   trials  found%%  fitted%%  RMS/CRB  outliers%%\n");
    double worstLarge = 0, worstSmall = 0, worstLow = 0, worstOutlier = 0;
    for (const auto& [key, a] : table) {
        if (a.n == 0) continue;
        const double ratio = std::sqrt(a.err2 / a.crb2);
        const double out = 100.0 * a.outliers / a.n;
        std::printf("%4.1f  %-7s %7ld  %6.1f  %7.1f  %7.3f  %8.2f\n", fwhms[key.first], kBinName[key.second],
                    a.trials, 100.0 * a.found / a.trials, 100.0 * a.fitted / a.trials, ratio, out);
        if (a.n < 200) continue; // too few for a verdict
        if (key.second >= 2 && fwhms[key.first] >= 2) worstLarge = std::max(worstLarge, ratio);
        if (key.second >= 2 && fwhms[key.first] < 2) worstSmall = std::max(worstSmall, ratio);
        if (key.second <= 1) {
            worstLow = std::max(worstLow, ratio);
            worstOutlier = std::max(worstOutlier, out);
        }
    }
    double worstBias = 0;
    double biasNoise = 0;
    int worstBiasFwhm = 0, worstBiasPhase = 0;
    for (int fi = 0; fi < 6; ++fi)
        for (int p = 0; p < 10; ++p)
            if (biasCount[fi][p] > 50 && std::fabs(biasSum[fi][p] / biasCount[fi][p]) > worstBias) {
                worstBias = std::fabs(biasSum[fi][p] / biasCount[fi][p]);
                worstBiasFwhm = fi;
                worstBiasPhase = p;
            }
    // The statistical floor of that figure, for judging it.
    {
        double e2 = 0, n = 0;
        for (const auto& [key, a] : table)
            if (key.second >= 3) {
                e2 += a.err2;
                n += a.n;
            }
        double minCount = 1e18;
        for (int fi = 0; fi < 6; ++fi)
            for (int p = 0; p < 10; ++p)
                if (biasCount[fi][p] > 50) minCount = std::min(minCount, biasCount[fi][p]);
        biasNoise = n > 0 ? std::sqrt(e2 / n / minCount) : 0;
    }
    std::printf(
        "Largest mean error over sub-pixel phase (SNR_mf >= 20): %.4f px (noise of that figure ~%.4f px), "
        "FWHM %.1f, phase %.1f-%.1f\n",
        worstBias, biasNoise, fwhms[worstBiasFwhm], worstBiasPhase / 10.0, worstBiasPhase / 10.0 + 0.1);
    addGoal("RMS/CRB, FWHM>=2, SNR_mf>=10 (worst bin)", fmt("%.3f", worstLarge), "<= 1.10",
            worstLarge <= 1.10);
    addGoal("RMS/CRB, FWHM 1.2-1.6, SNR_mf>=10 (worst bin)", fmt("%.3f", worstSmall), "<= 1.30",
            worstSmall <= 1.30);
    addGoal("RMS/CRB, SNR_mf 5-10 (worst bin)", fmt("%.3f", worstLow), "<= 1.30", worstLow <= 1.30);
    addGoal("Outliers >5xCRB, SNR_mf 5-10 (worst bin)", fmt("%.2f%%", worstOutlier), "<= 1%",
            worstOutlier <= 1.0);
    addGoal("Bias over sub-pixel phase, SNR_mf>=20", fmt("%.4f px", worstBias), "<= 0.005 px",
            worstBias <= 0.005);

    std::printf("\nDetection with FindMaxHell(10) by SNR_mf (all FWHM, sky, depth)\n");
    for (const auto& [bin, d] : detect)
        std::printf("  SNR_mf %-7s found %.2f%% of %ld\n", kBinName[bin], 100.0 * d.found / d.trials,
                    d.trials);
    const Acc& d7 = detect[1];
    long t10 = 0, f10 = 0;
    for (const auto& [bin, d] : detect)
        if (bin >= 2) {
            t10 += d.trials;
            f10 += d.found;
        }
    const double r7 = d7.trials ? 100.0 * d7.found / d7.trials : 0, r10 = t10 ? 100.0 * f10 / t10 : 0;
    addGoal("Detection at SNR_mf 7-10", fmt("%.2f%%", r7), ">= 95%", r7 >= 95);
    addGoal("Detection at SNR_mf >= 10", fmt("%.2f%%", r10), ">= 99%", r10 >= 99);
}

// False detections, spikes and saturation on full frames.
void robustness() {
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> u(0, 1);
    long falseHits = 0, fullHits = 0;
    double megapixels = 0;
    const double skies[] = {2, 20, 100, 500};
    int frames = 0;
    for (int bits : {8, 16})
        for (double sky : skies) {
            const long before = falseHits;
            for (int k = 0; k < 12; ++k) {
                sim::FrameSpec frameSpec = cameraFor(bits, sky, 0, rng(), 1280);
                frameSpec.height = 960;
                if (bits == 8) frameSpec.gain = std::max(1.0, (sky + 6 * std::sqrt(sky + 25)) / 60);
                const sim::Frame f = sim::renderStarFrame(frameSpec, {});
                ImageLib lib;
                lib.OpenStack(f.width, f.height, bits);
                const auto bytes = f.bytes();
                std::memcpy(lib.GetBufPointer(true), bytes.data(), bytes.size());
                const bool fullHit = lib.FindMaxHell(0, 0, 0) >= 1.0f;
                falseHits += fullHit;
                fullHits += fullHit;
                // Small windows too, all over the frame.
                for (int w = 0; w < 200; ++w)
                    falseHits +=
                        lib.FindMaxHell(10, float(20 + u(rng) * 1240), float(20 + u(rng) * 920)) >= 1.0f;
                megapixels += 1280.0 * 960 / 1e6 + 200 * 21.0 * 21 / 1e6;
                ++frames;
            }
            std::printf("  noise only, %2d-bit, sky %3.0f e-: %ld false detections in 12 frames\n", bits, sky,
                        falseHits - before);
            if (bits == 16 && sky == 500)
                std::printf("  of all so far, %ld in full-frame searches\n", fullHits);
        }
    const double rate = falseHits / megapixels;
    std::printf("\nNoise-only frames: %d full frames plus 200 windows each, %ld false detections, %.3f per "
                "megapixel\n",
                frames, falseHits, rate);
    addGoal("False detections per megapixel (noise only)", fmt("%.3f", rate), "<= 0.1", rate <= 0.1);

    // Spikes brighter than the star, near it or anywhere.
    long lockOns = 0, trials = 0, missed = 0;
    for (int t = 0; t < 1500; ++t) {
        const double fwhm = 2.0 + 3.0 * u(rng);
        const double x = 60 + u(rng), y = 50 + u(rng);
        const double flux = std::pow(10, 3.5 + 1.5 * u(rng));
        const double starPeak = flux * peakFraction(fwhm);
        sim::FrameSpec frameSpec = cameraFor(16, 50, starPeak * 30, rng(), 120);
        frameSpec.height = 100;
        std::vector<sim::HotPixel> hot;
        const double amp = starPeak * (1.5 + 30 * u(rng));
        const double ang = 2 * M_PI * u(rng), dist = 2 + 3 * u(rng);
        const int hx = int(std::floor(x + dist * std::cos(ang))),
                  hy = int(std::floor(y + dist * std::sin(ang)));
        const int kind = t % 3;
        hot.push_back({hx, hy, amp});
        if (kind >= 1) hot.push_back({hx + 1, hy + (kind == 2), amp * 0.8});
        if (kind == 2) hot.push_back({hx + 2, hy + 2, amp * 0.6});
        hot.push_back({int(10 + 100 * u(rng)), int(10 + 80 * u(rng)), amp * 3});
        const sim::Frame f = sim::renderStarFrame(frameSpec, {{x, y, flux, fwhm}}, hot);
        ImageLib lib;
        lib.OpenStack(f.width, f.height, 16);
        const auto bytes = f.bytes();
        std::memcpy(lib.GetBufPointer(true), bytes.data(), bytes.size());
        ++trials;
        for (int mode = 0; mode < 2; ++mode) {
            const bool found = mode == 0 ? lib.FindMaxHell(0, 0, 0) >= 1.0f
                                         : lib.FindMaxHell(10, float(x), float(y)) >= 1.0f;
            if (!found) {
                ++missed;
                if (missed <= 5)
                    std::printf("  missed: %s search, FWHM %.2f, star peak %.0f e-, spike %.1fx at %.1f px, "
                                "%d px hit\n",
                                mode == 0 ? "full" : "window", fwhm, starPeak, amp / starPeak, dist,
                                kind + 1);
                continue;
            }
            bool onSpike = false;
            for (const auto& h : hot)
                if (std::hypot(lib.Get_Xmax() - (h.x + 0.5), lib.Get_Ymax() - (h.y + 0.5)) < 1.0 &&
                    std::hypot(lib.Get_Xmax() - x, lib.Get_Ymax() - y) > 1.0)
                    onSpike = true;
            if (std::hypot(lib.Get_Xmax() - x, lib.Get_Ymax() - y) > 1.5) onSpike = true;
            lockOns += onSpike;
            if (onSpike && lockOns <= 10)
                std::printf(
                    "  lock-on: %s search, FWHM %.2f, star peak %.0f e-, spike %.1fx at %.1f px, %d px hit, "
                    "found at %+.2f,%+.2f from the star\n",
                    mode == 0 ? "full" : "window", fwhm, starPeak, amp / starPeak, dist, kind + 1,
                    lib.Get_Xmax() - x, lib.Get_Ymax() - y);
        }
    }
    std::printf(
        "Spikes 1.5x to 30x the star's peak, 2-5 px from it and elsewhere: %ld searches, %ld on a spike, "
        "%ld missed the star\n",
        2 * trials, lockOns, missed);
    addGoal("Lock-ons to hot pixels / cosmic rays", fmt("%.0f", double(lockOns)), "0", lockOns == 0);

    long satFound = 0, satFlagged = 0, satTrials = 0;
    double satErr2 = 0;
    long satFitted = 0;
    for (int t = 0; t < 300; ++t) {
        const int bits = t % 2 ? 8 : 16;
        const double fwhm = 2.0 + 4.0 * u(rng);
        const double x = 30 + u(rng), y = 30 + u(rng);
        sim::FrameSpec frameSpec = cameraFor(bits, 50, 1000, rng(), 60);
        const double flux =
            (bits == 8 ? 255 : 65535) * frameSpec.gain / peakFraction(fwhm) * (2 + 20 * u(rng));
        const sim::Frame f = sim::renderStarFrame(frameSpec, {{x, y, flux, fwhm}});
        ImageLib lib;
        lib.OpenStack(f.width, f.height, bits);
        const auto bytes = f.bytes();
        std::memcpy(lib.GetBufPointer(true), bytes.data(), bytes.size());
        ++satTrials;
        // A saturated core is a plateau: the search may report any point of it, the fit then centres it.
        if (lib.FindMaxHell(10, 30, 30) < 1.0f ||
            std::hypot(lib.Get_Xmax() - x, lib.Get_Ymax() - y) > 1.5 * fwhm)
            continue;
        ++satFound;
        satFlagged += lib.lastStar().saturated;
        if (lib.calculateGaussSub() == 0) {
            ++satFitted;
            satErr2 += std::pow(lib.Get_Xmax() - x, 2) + std::pow(lib.Get_Ymax() - y, 2);
        }
    }
    std::printf(
        "Saturated stars (2x to 22x full scale): found %ld/%ld, flagged %ld, fitted %ld, RMS error %.3f px\n",
        satFound, satTrials, satFlagged, satFitted, satFitted ? std::sqrt(satErr2 / (2 * satFitted)) : 0.0);
    addGoal("Saturated stars found and flagged",
            fmt("%.1f%%", 100.0 * std::min(satFound, satFlagged) / satTrials), "100%",
            satFound == satTrials && satFlagged == satTrials);
}

// ---------------------------------------------------------------------------------------------
// Speed.

// One plain pass over the pixels the search reads (float), with independent partial sums so the
// compiler can vectorise it: the memory-bandwidth yardstick for the search.
float streamingSum(const std::vector<float>& px) {
    float part[16] = {};
    const std::size_t n = px.size() / 16 * 16;
    for (std::size_t i = 0; i < n; i += 16)
        for (int k = 0; k < 16; ++k)
            part[k] += px[i + static_cast<std::size_t>(k)];
    float s = 0;
    for (float p : part)
        s += p;
    return s;
}

struct Loaded {
    ImageLib lib;
    std::vector<std::uint8_t> bytes;
    Loaded(int w, int h, int stars) {
        sim::FrameSpec frameSpec;
        frameSpec.width = w;
        frameSpec.height = h;
        frameSpec.seed = 5;
        std::vector<sim::SimStar> list;
        std::mt19937 rng(3);
        for (int i = 0; i < stars; ++i)
            list.push_back({20 + (w - 40) * (rng() / 4294967296.0), 20 + (h - 40) * (rng() / 4294967296.0),
                            3e3 + 1e5 * (rng() / 4294967296.0), 2.5});
        list.push_back({w / 2.0 + 0.3, h / 2.0 + 0.6, 3e4, 3.0});
        const sim::Frame f = sim::renderStarFrame(frameSpec, list, {{w / 3, h / 3, 6e4}});
        bytes = f.bytes();
        lib.OpenStack(w, h, 16);
        std::memcpy(lib.GetBufPointer(true), bytes.data(), bytes.size());
        lib.CommitBuffer();
    }
};

Loaded& frame1280() {
    static Loaded l(1280, 960, 40);
    return l;
}
Loaded& frame4096() {
    static Loaded l(4096, 4096, 400);
    return l;
}

void BM_StreamingSum_1280x960(benchmark::State& state) {
    const std::size_t n = 1280 * 960;
    std::vector<float> px(n);
    for (std::size_t i = 0; i < n; ++i)
        px[i] = float(i % 1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(streamingSum(px));
}
void BM_StreamingSum_4096x4096(benchmark::State& state) {
    const std::size_t n = 4096 * 4096;
    std::vector<float> px(n);
    for (std::size_t i = 0; i < n; ++i)
        px[i] = float(i % 1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(streamingSum(px));
}
void BM_FindMaxHell_Full_1280x960(benchmark::State& state) {
    Loaded& l = frame1280();
    for (auto _ : state)
        benchmark::DoNotOptimize(l.lib.FindMaxHell(0, 0, 0));
}
void BM_FindMaxHell_Full_4096x4096(benchmark::State& state) {
    Loaded& l = frame4096();
    for (auto _ : state)
        benchmark::DoNotOptimize(l.lib.FindMaxHell(0, 0, 0));
}
void BM_Window10_SearchAndFit(benchmark::State& state) {
    Loaded& l = frame1280();
    for (auto _ : state) {
        benchmark::DoNotOptimize(l.lib.FindMaxHell(10, 641.0f, 480.0f));
        benchmark::DoNotOptimize(l.lib.calculateGaussSub());
    }
}
void BM_Memcpy_Frame_1280x960(benchmark::State& state) {
    std::vector<std::uint8_t> a(1280 * 960 * 2, 7), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
}
void BM_StackAndDark_1280x960(benchmark::State& state) {
    ImageLib lib;
    lib.OpenStack(1280, 960, 16);
    const auto& bytes = frame1280().bytes;
    std::memcpy(lib.GetBufPointer(true), bytes.data(), bytes.size());
    lib.MakeDarkFrame();
    std::memcpy(lib.GetBufPointer(true), bytes.data(), bytes.size());
    std::memcpy(lib.GetBufPointer(false), bytes.data(), bytes.size());
    lib.CommitBuffer();
    for (auto _ : state) {
        lib.GetBufPointer(false); // the camera has written the next frame there
        lib.StackImage();
        benchmark::DoNotOptimize(lib.CalcAreaHell(0.5f, 0.5f, 0.1f)); // takes the dark-subtracted image
    }
}

// What DisplayImage costs after a new frame: the stretch, then the drawing into an RGB32 picture.
void displayNewFrame(benchmark::State& state, double factor) {
    Loaded& l = frame1280();
    // The view of a frame, as the library hands it to the renderer.
    std::vector<float> px(1280 * 960);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = float(l.bytes[2 * i] | (l.bytes[2 * i + 1] << 8));
    ImageView v;
    v.pixels = v.raw = px.data();
    v.width = 1280;
    v.height = 960;
    QImage target(int(std::ceil(1280 * factor)), int(std::ceil(960 * factor)), QImage::Format_RGB32);
    for (auto _ : state) {
        const DisplayStretch s = displayStretch(v, 16);
        benchmark::DoNotOptimize(renderRgb32(v, s, factor, target));
    }
}
void BM_Display_1280x960_Zoom1(benchmark::State& state) {
    displayNewFrame(state, 1.0);
}
void BM_Display_1280x960_Zoom1_5(benchmark::State& state) {
    displayNewFrame(state, 1.5);
}
void BM_Display_1280x960_Zoom0_67(benchmark::State& state) {
    displayNewFrame(state, 2.0 / 3.0);
}

BENCHMARK(BM_StreamingSum_1280x960)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindMaxHell_Full_1280x960)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamingSum_4096x4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindMaxHell_Full_4096x4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Window10_SearchAndFit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_Frame_1280x960)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackAndDark_1280x960)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Display_1280x960_Zoom1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Display_1280x960_Zoom1_5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Display_1280x960_Zoom0_67)->Unit(benchmark::kMicrosecond);

class Collect : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> us;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            us[r.benchmark_name()] = r.GetAdjustedCPUTime(); // us; CPU time, the machine is shared
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    int trials = 300; // per cell; --trials=1000 for the full run (about 25 minutes here)
    bool speedOnly = false, accuracyOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--trials=", 9) == 0) trials = std::max(10, std::atoi(argv[i] + 9));
        if (std::strcmp(argv[i], "--speed-only") == 0) speedOnly = true;
        if (std::strcmp(argv[i], "--accuracy-only") == 0) accuracyOnly = true;
    }
    if (!accuracyOnly) {
        // Google Benchmark sees only its own options (--benchmark_filter=... and the like).
        std::vector<char*> bargv{argv[0]};
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], "--benchmark", 11) == 0) bargv.push_back(argv[i]);
        int bargc = static_cast<int>(bargv.size());
        benchmark::Initialize(&bargc, bargv.data());
        Collect rep;
        benchmark::RunSpecifiedBenchmarks(&rep);
        const double sum1 = rep.us["BM_StreamingSum_1280x960"],
                     find1 = rep.us["BM_FindMaxHell_Full_1280x960"];
        const double sum4 = rep.us["BM_StreamingSum_4096x4096"],
                     find4 = rep.us["BM_FindMaxHell_Full_4096x4096"];
        const double win = rep.us["BM_Window10_SearchAndFit"];
        const double mc = rep.us["BM_Memcpy_Frame_1280x960"], sd = rep.us["BM_StackAndDark_1280x960"];
        addGoal("FindMaxHell(0,0,0) 1280x960", fmt("%.2f ms", find1 / 1000), "<= 15 ms", find1 <= 15000);
        addGoal("FindMaxHell(0,0,0) 4096x4096", fmt("%.1f ms", find4 / 1000), "<= 150 ms", find4 <= 150000);
        addGoal("Full search / streaming sum, 1280x960", fmt("%.1fx", find1 / sum1), "<= 10x (aim)",
                find1 / sum1 <= 10);
        addGoal("Full search / streaming sum, 4096x4096", fmt("%.1fx", find4 / sum4), "<= 10x (aim)",
                find4 / sum4 <= 10);
        addGoal("Window-10 search + fit", fmt("%.1f us", win), "<= 50 us", win <= 50);
        addGoal("Stack + dark subtract / memcpy, 1280x960", fmt("%.2fx", sd / mc), "<= 2x", sd / mc <= 2);
        const double disp = rep.us["BM_Display_1280x960_Zoom1"];
        addGoal("Display after a new frame, 1280x960 zoom 1", fmt("%.2f ms", disp / 1000), "<= 1 ms",
                disp <= 1000);
    }
    if (!speedOnly) {
        accuracy(trials);
        robustness();
    }
    std::printf("\n==== Summary: goal | measured | goal | met ====\n");
    for (const GoalLine& g : goals)
        std::printf("%-48s | %-12s | %-14s | %s\n", g.name.c_str(), g.measured.c_str(), g.goal.c_str(),
                    g.met ? "yes" : "NO");
    return 0;
}
