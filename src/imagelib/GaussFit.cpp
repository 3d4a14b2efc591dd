#include "imagelib/GaussFit.h"

#include "imagelib/PixelIntegral.h"
#include "imagelib/StarSearch.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orrinel {

namespace {

constexpr int kMaxRadius = 15;
constexpr int kMaxSide = 2 * kMaxRadius + 1;
constexpr double kMinSigma = 0.25;
constexpr double kMaxSigma = 12.0;
constexpr double kNarrowestFit = 0.65; // of the sharpest star's width

using Vec5 = std::array<double, 5>;
using Mat5 = std::array<std::array<double, 5>, 5>;

// Solves a*x = b for a symmetric positive definite 5x5 matrix; false when it is singular.
bool solve5(Mat5 a, Vec5 b, Vec5& x) {
    for (int k = 0; k < 5; ++k) {
        int p = k;
        for (int i = k + 1; i < 5; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        if (!(std::fabs(a[p][k]) > 1e-300)) return false;
        std::swap(a[k], a[p]);
        std::swap(b[k], b[p]);
        for (int i = k + 1; i < 5; ++i) {
            const double f = a[i][k] / a[k][k];
            for (int j = k; j < 5; ++j)
                a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    for (int k = 4; k >= 0; --k) {
        double s = b[k];
        for (int j = k + 1; j < 5; ++j)
            s -= a[k][j] * x[j];
        x[k] = s / a[k][k];
    }
    return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]) && std::isfinite(x[3]) &&
           std::isfinite(x[4]);
}

// Pixel fractions of a 1-D Gaussian over pixels first..first+n-1 and their derivatives by the
// centre and by sigma.
struct Axis {
    std::array<double, kMaxSide> e{}, dc{}, ds{};
    void compute(double c, double sigma, int first, int n) {
        pixelShares(c, sigma, first, n, e.data(), dc.data(), ds.data());
    }
};

struct Stamp {
    int x0 = 0, y0 = 0, nx = 0, ny = 0;
    std::array<double, kMaxSide * kMaxSide> v{};
    std::array<double, kMaxSide * kMaxSide> w{}; // weight; 0 = left out
    std::array<std::uint8_t, kMaxSide * kMaxSide> use{};
};

struct Normal {
    Mat5 a{};
    Vec5 g{};
    double chi2 = 0.0;
};

// Normal equations of the weighted problem at theta = (x, y, F, b, sigma). The fit spends most of
// its time here, so the fifteen sums of the upper triangle are kept in plain locals (registers)
// and the sky's derivative (1) is not multiplied out.
Normal accumulate(const Stamp& st, const Vec5& th, Axis& ax, Axis& ay, bool withJacobian) {
    Normal n;
    ax.compute(th[0], th[4], st.x0, st.nx);
    ay.compute(th[1], th[4], st.y0, st.ny);
    const double f = th[2], b = th[3];
    double chi2 = 0.0;
    double axx = 0, axy = 0, axf = 0, axb = 0, axs = 0, ayy = 0, ayf = 0, ayb = 0, ays = 0, aff = 0, afb = 0,
           afs = 0, abb = 0, abSig = 0, ass = 0;
    double gx = 0, gy = 0, gf = 0, gb = 0, gs = 0;
    for (int j = 0; j < st.ny; ++j) {
        const double ey = ay.e[static_cast<std::size_t>(j)];
        const double fdcy = f * ay.dc[static_cast<std::size_t>(j)];
        const double dsy = ay.ds[static_cast<std::size_t>(j)];
        const std::size_t row = static_cast<std::size_t>(j * st.nx);
        for (int i = 0; i < st.nx; ++i) {
            const std::size_t k = row + static_cast<std::size_t>(i);
            if (!st.use[k]) continue;
            const double ex = ax.e[static_cast<std::size_t>(i)];
            const double exey = ex * ey;
            const double r = st.v[k] - (b + f * exey);
            const double w = st.w[k];
            chi2 += w * r * r;
            if (!withJacobian) continue;
            const double jx = f * ax.dc[static_cast<std::size_t>(i)] * ey;
            const double jy = ex * fdcy;
            const double jf = exey;
            const double js = f * (ax.ds[static_cast<std::size_t>(i)] * ey + ex * dsy);
            const double wx = w * jx, wy = w * jy, wf = w * jf, ws = w * js;
            axx += wx * jx;
            axy += wx * jy;
            axf += wx * jf;
            axb += wx;
            axs += wx * js;
            ayy += wy * jy;
            ayf += wy * jf;
            ayb += wy;
            ays += wy * js;
            aff += wf * jf;
            afb += wf;
            afs += wf * js;
            abb += w;
            abSig += ws;
            ass += ws * js;
            gx += wx * r;
            gy += wy * r;
            gf += wf * r;
            gb += w * r;
            gs += ws * r;
        }
    }
    n.chi2 = chi2;
    if (withJacobian) {
        n.a = {{{axx, axy, axf, axb, axs},
                {axy, ayy, ayf, ayb, ays},
                {axf, ayf, aff, afb, afs},
                {axb, ayb, afb, abb, abSig},
                {axs, ays, afs, abSig, ass}}};
        n.g = {gx, gy, gf, gb, gs};
    }
    return n;
}

// The centre may leave the stamp by a little: at the frame's border the stamp ends there, and a
// star centred just beyond it must be seen to be (and then fails as outside), not held at the edge.
bool sane(const Vec5& th, const Stamp& st) {
    return std::isfinite(th[0]) && std::isfinite(th[1]) && th[2] > 0.0 && th[4] >= kMinSigma &&
           th[4] <= kMaxSigma && th[0] > st.x0 - 2 && th[0] < st.x0 + st.nx + 2 && th[1] > st.y0 - 2 &&
           th[1] < st.y0 + st.ny + 2;
}

// Levenberg-Marquardt with the stamp's weights held fixed. Returns false when it did not settle.
bool levenbergMarquardt(const Stamp& st, Vec5& th, int maxIterations, double tolerance, int& iterations,
                        Mat5& normal) {
    Axis ax, ay;
    double lambda = 1e-4;
    double lastStep = 1e300;
    Normal n = accumulate(st, th, ax, ay, true);
    for (int it = 0; it < maxIterations; ++it) {
        ++iterations;
        Mat5 a = n.a;
        for (int p = 0; p < 5; ++p)
            a[static_cast<std::size_t>(p)][static_cast<std::size_t>(p)] *= 1.0 + lambda;
        Vec5 step{};
        if (!solve5(a, n.g, step)) return false;
        Vec5 trial = th;
        for (int p = 0; p < 5; ++p)
            trial[static_cast<std::size_t>(p)] += step[static_cast<std::size_t>(p)];
        trial[4] = std::clamp(trial[4], kMinSigma, kMaxSigma);
        if (sane(trial, st)) {
            const Normal t = accumulate(st, trial, ax, ay, true);
            if (t.chi2 <= n.chi2) {
                th = trial;
                n = t;
                lambda = std::max(lambda * 0.2, 1e-7);
                lastStep = std::max(std::fabs(step[0]), std::fabs(step[1]));
                if (std::fabs(step[0]) < tolerance && std::fabs(step[1]) < tolerance &&
                    std::fabs(step[4]) < 5 * tolerance) {
                    normal = n.a;
                    return true;
                }
                continue;
            }
        }
        lambda *= 8.0;
        if (lambda > 1e8) break;
    }
    // Out of iterations (or no downhill step left): good enough if the last moves were tiny.
    normal = n.a;
    return lastStep < std::max(1e-3, tolerance);
}

} // namespace

bool tooSharp(double sigma, double errorSigma) {
    // Noise and a star's shape may make the sharpest star look a little narrower than it is: only a
    // width clearly below it (by a tenth, and by 2.5 times its uncertainty) marks a hot pixel or a
    // track.
    // Narrower than 0.78 px FWHM (against the sharpest star's 1.2) is no star however faint. (A firm
    // limit nearer 1.2 would cost the sharpest faint stars: at 1.0 px a fifth of those at SNR 7-10.)
    return sigma <= kMinSigma * 1.01 || sigma < kNarrowestFit * kSharpestStarSigma ||
           sigma + 2.5 * errorSigma < 0.9 * kSharpestStarSigma;
}

FitResult fitGaussian(const ImageView& view, const FitGuess& guess) {
    FitResult out;
    if (!view.valid() || !std::isfinite(guess.x) || !std::isfinite(guess.y)) return out;
    const double sigma0 = std::clamp(std::isfinite(guess.sigma) ? guess.sigma : 1.2, 0.4, 5.0);
    const double noise = std::max(std::isfinite(guess.noise) ? guess.noise : 1.0, noiseFloor(view));
    // Near the border the stamp is clipped to the frame: the fit uses the pixels that exist.
    out.status = FitStatus::NearEdge;
    const int radius = std::clamp(static_cast<int>(std::ceil(3.0 * sigma0 + 3.0)), 5, kMaxRadius);
    const int cx = static_cast<int>(std::floor(guess.x)), cy = static_cast<int>(std::floor(guess.y));
    const PixelRect rect = clipToImage(view, {cx - radius, cy - radius, cx + radius, cy + radius});
    if (rect.empty()) return out;
    Stamp st;
    st.x0 = rect.x0;
    st.y0 = rect.y0;
    st.nx = rect.width();
    st.ny = rect.height();

    // Sky from the stamp's border, for the spike test and the starting point.
    std::vector<float> border;
    for (int y = rect.y0; y <= rect.y1; ++y)
        for (int x = rect.x0; x <= rect.x1; ++x)
            if (y == rect.y0 || y == rect.y1 || x == rect.x0 || x == rect.x1) border.push_back(view.at(x, y));
    const double sky =
        std::isfinite(guess.background) && guess.background > 0.0 ? guess.background : median(border);
    // A spike on the star's wing is judged against the star's own width (with room for the guess
    // being wide by half).
    const std::vector<std::uint8_t> spikes =
        spikeMask(view, rect, sky, noise, std::max(kSharpestStarSigma, sigma0 / 1.5));
    double sum = 0.0;
    for (int y = rect.y0; y <= rect.y1; ++y)
        for (int x = rect.x0; x <= rect.x1; ++x) {
            const std::size_t k = static_cast<std::size_t>((y - rect.y0) * st.nx + (x - rect.x0));
            st.v[k] = view.at(x, y);
            const bool sat = view.saturatedAt(x, y);
            out.saturated = out.saturated || sat;
            st.use[k] = !spikes[k] && !sat;
            st.w[k] = 1.0 / (noise * noise);
            if (st.use[k]) {
                ++out.pixelsUsed;
                sum += st.v[k] - sky;
            }
        }
    out.stamp = rect;
    out.use.assign(st.use.begin(), st.use.begin() + static_cast<std::ptrdiff_t>(st.nx * st.ny));
    out.noise = noise;
    if (out.pixelsUsed < 12) return out;

    Vec5 th{guess.x, guess.y,
            guess.flux > 0.0 && std::isfinite(guess.flux) ? guess.flux : std::max(sum, noise), sky, sigma0};
    Mat5 normal{};
    out.status = FitStatus::NoConvergence;
    // Pass 1: even weights (the right ones while the sky dominates), only to a hundredth of a pixel:
    // it sets up the weights of pass 2.
    // A fit that runs into the width floor is narrower than any star: no need to settle it.
    auto failed = [&]() {
        if (th[4] <= kMinSigma * 1.01) out.status = FitStatus::TooSharp;
        return out;
    };
    if (!levenbergMarquardt(st, th, 30, 1e-2, out.iterations, normal)) return failed();

    // The star's own photon noise: variance grows by g per unit of signal. Estimated from the residuals.
    {
        Axis ax, ay;
        ax.compute(th[0], th[4], st.x0, st.nx);
        ay.compute(th[1], th[4], st.y0, st.ny);
        double num = 0.0, den = 0.0;
        for (int j = 0; j < st.ny; ++j)
            for (int i = 0; i < st.nx; ++i) {
                const std::size_t k = static_cast<std::size_t>(j * st.nx + i);
                if (!st.use[k]) continue;
                const double s =
                    th[2] * ax.e[static_cast<std::size_t>(i)] * ay.e[static_cast<std::size_t>(j)];
                const double r = st.v[k] - th[3] - s;
                num += s * (r * r - noise * noise);
                den += s * s;
            }
        const double gain = den > 0.0 ? std::max(0.0, num / den) : 0.0;
        out.gain = gain;
        bool weighted = false;
        for (int j = 0; j < st.ny; ++j)
            for (int i = 0; i < st.nx; ++i) {
                const std::size_t k = static_cast<std::size_t>(j * st.nx + i);
                const double s =
                    th[2] * ax.e[static_cast<std::size_t>(i)] * ay.e[static_cast<std::size_t>(j)];
                st.w[k] = 1.0 / (noise * noise + gain * std::max(s, 0.0));
                weighted = weighted || gain > 0.0;
            }
        // Pass 2: the weighted fit, from where pass 1 ended.
        if (weighted && !levenbergMarquardt(st, th, 30, 1e-4, out.iterations, normal)) return failed();
    }

    // Uncertainties from the inverse of the normal matrix (weights are inverse variances).
    Vec5 ex{1, 0, 0, 0, 0}, ey{0, 1, 0, 0, 0}, ef{0, 0, 1, 0, 0}, es{0, 0, 0, 0, 1}, cx5{}, cy5{}, cf5{}, cs5{};
    if (!solve5(normal, ex, cx5) || !solve5(normal, ey, cy5) || !solve5(normal, ef, cf5) ||
        !solve5(normal, es, cs5))
        return out;
    out.x = th[0];
    out.y = th[1];
    out.flux = th[2];
    out.background = th[3];
    out.sigma = th[4];
    out.errorX = std::sqrt(std::max(cx5[0], 0.0));
    out.errorY = std::sqrt(std::max(cy5[1], 0.0));
    out.errorSigma = std::sqrt(std::max(cs5[4], 0.0));
    out.snr = cf5[2] > 0.0 ? th[2] / std::sqrt(cf5[2]) : 0.0;
    if (std::fabs(out.x - guess.x) > radius - 1.0 || std::fabs(out.y - guess.y) > radius - 1.0 ||
        out.sigma >= kMaxSigma * 0.99) {
        out.status = FitStatus::NoConvergence;
        return out;
    }
    // A centre beyond the border belongs to a star mostly outside the frame: nothing to guide on.
    if (out.x < 0.0 || out.y < 0.0 || out.x >= view.width || out.y >= view.height) {
        out.status = FitStatus::NearEdge;
        return out;
    }
    if (tooSharp(out.sigma, out.errorSigma)) {
        out.status = FitStatus::TooSharp;
        return out;
    }
    // A star whose core is saturated is there, however loosely the pixels around the core pin its
    // flux down.
    const double core = std::max(1.5, 2.0 * out.sigma);
    for (int y = rect.y0; y <= rect.y1 && !out.saturatedCore; ++y)
        for (int x = rect.x0; x <= rect.x1; ++x)
            if (view.saturatedAt(x, y) && std::hypot(x + 0.5 - out.x, y + 0.5 - out.y) <= core) {
                out.saturatedCore = true;
                break;
            }
    out.status = out.snr >= 3.0 || out.saturatedCore ? FitStatus::Ok : FitStatus::TooFaint;
    return out;
}

} // namespace orrinel
