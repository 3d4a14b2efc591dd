#include "imagelib/StarMeasure.h"

#include "imagelib/PixelIntegral.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orrinel {

namespace {

constexpr double kInvSqrt2 = 0.70710678118654752;
constexpr double kInvSqrt2Pi = 0.39894228040143268;
constexpr double kNeighbourSigmas = 5.0; // significance of a neighbour in the residuals
constexpr double kLopsided = 4.0;        // and of its excess over the point opposite the star
constexpr double kAlwaysTryMoffatBelowFwhm = 2.5;

// A model of the stamp: sky plus stars of one PSF.
struct Model {
    PsfParams psf;
    std::vector<StarParams> stars; // the target first
    double background = 0.0;
};

// The stars' light over rect, row-major.
std::vector<double> starLight(const Model& m, PixelRect rect) {
    std::vector<double> out(static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height()), 0.0);
    for (const StarParams& s : m.stars) {
        const std::vector<double> p = renderPsf(m.psf, s.x, s.y, rect);
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] += s.flux * p[k];
    }
    return out;
}

// -2 ln L of the stamp under a model, the pixels' variance being noise^2 + gain * light.
double deviance(const ImageView& view, PixelRect rect, const std::vector<std::uint8_t>& use, const Model& m,
                double noise, double gain) {
    const std::vector<double> light = starLight(m, rect);
    double d = 0.0;
    for (int j = 0; j < rect.height(); ++j)
        for (int i = 0; i < rect.width(); ++i) {
            const std::size_t k = static_cast<std::size_t>(j * rect.width() + i);
            if (!use[k]) continue;
            const double var = noise * noise + gain * std::max(light[k], 0.0);
            const double r = view.at(rect.x0 + i, rect.y0 + j) - m.background - light[k];
            d += r * r / var + std::log(var);
        }
    return d;
}

// Lopsided bumps in the residuals of a model: stars the model is missing. The target's own
// mismatch leaves rings around it, the same on both sides; a neighbour stands out against the
// point opposite it. Returns at most `room` of them, strongest first.
std::vector<StarParams> neighbours(const ImageView& view, PixelRect rect, const std::vector<std::uint8_t>& use,
                                   const Model& m, double noise, double gain, int room) {
    std::vector<StarParams> out;
    if (room <= 0) return out;
    const int nx = rect.width(), ny = rect.height();
    const std::vector<double> light = starLight(m, rect);
    std::vector<double> r(light.size(), 0.0), var(light.size(), 0.0);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j * nx + i);
            if (!use[k]) continue;
            r[k] = view.at(rect.x0 + i, rect.y0 + j) - m.background - light[k];
            var[k] = noise * noise + gain * std::max(light[k], 0.0);
        }
    // 3x3 sums.
    std::vector<double> r3(r.size(), 0.0), v3(r.size(), 0.0);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            double sr = 0.0, sv = 0.0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int a = i + dx, b = j + dy;
                    if (a < 0 || b < 0 || a >= nx || b >= ny) continue;
                    sr += r[static_cast<std::size_t>(b * nx + a)];
                    sv += var[static_cast<std::size_t>(b * nx + a)];
                }
            r3[static_cast<std::size_t>(j * nx + i)] = sr;
            v3[static_cast<std::size_t>(j * nx + i)] = sv;
        }
    auto t = [&](int i, int j) {
        const std::size_t k = static_cast<std::size_t>(j * nx + i);
        return v3[k] > 0.0 ? r3[k] / std::sqrt(v3[k]) : 0.0;
    };
    // The 3x3 sum at any point, interpolated between pixel centres (0 beyond the stamp).
    auto r3At = [&](double x, double y, double& v) {
        const double fx = x - rect.x0 - 0.5, fy = y - rect.y0 - 0.5;
        const int i0 = static_cast<int>(std::floor(fx)), j0 = static_cast<int>(std::floor(fy));
        const double ax = fx - i0, ay = fy - j0;
        double sum = 0.0, sv = 0.0, wsum = 0.0;
        for (int dj = 0; dj <= 1; ++dj)
            for (int di = 0; di <= 1; ++di) {
                const int i = i0 + di, j = j0 + dj;
                if (i < 0 || j < 0 || i >= nx || j >= ny) continue;
                const double w = (di ? ax : 1.0 - ax) * (dj ? ay : 1.0 - ay);
                sum += w * r3[static_cast<std::size_t>(j * nx + i)];
                sv += w * v3[static_cast<std::size_t>(j * nx + i)];
                wsum += w;
            }
        v = wsum > 0.0 ? sv / wsum : 0.0;
        return wsum > 0.5 ? sum / wsum : 0.0;
    };
    const StarParams& target = m.stars.front();
    const double keepOut = std::max(2.0, 1.2 * m.psf.fwhm);
    struct Bump {
        double t, x, y, flux;
    };
    std::vector<Bump> bumps;
    // Flux in a 3x3 box around a star's peak, to turn a residual sum into a starting flux.
    const PixelRect box{0, 0, 2, 2};
    const std::vector<double> core = renderPsf(m.psf, 1.5, 1.5, box);
    double coreSum = 0.0;
    for (double c : core)
        coreSum += c;
    for (int j = 1; j < ny - 1; ++j)
        for (int i = 1; i < nx - 1; ++i) {
            const double ti = t(i, j);
            if (ti < kNeighbourSigmas) continue;
            bool peak = true;
            for (int dy = -1; dy <= 1 && peak; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && t(i + dx, j + dy) > ti) {
                        peak = false;
                        break;
                    }
            if (!peak) continue;
            const double px = rect.x0 + i + 0.5, py = rect.y0 + j + 0.5;
            bool free = true;
            for (const StarParams& s : m.stars)
                if (std::hypot(px - s.x, py - s.y) < (&s == &target ? keepOut : 1.5)) free = false;
            if (!free) continue;
            double vOpp = 0.0;
            const double rOpp = r3At(2 * target.x - px, 2 * target.y - py, vOpp);
            const std::size_t k = static_cast<std::size_t>(j * nx + i);
            const double excess = r3[k] - rOpp;
            if (excess < kLopsided * std::sqrt(v3[k] + vOpp) || excess < 0.5 * r3[k]) continue;
            // Centre: the residual's centroid over the 3x3 box.
            double sx = 0.0, sy = 0.0, sw = 0.0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const double w = std::max(0.0, r[static_cast<std::size_t>((j + dy) * nx + i + dx)]);
                    sx += w * dx;
                    sy += w * dy;
                    sw += w;
                }
            bumps.push_back({ti, px + (sw > 0 ? sx / sw : 0.0), py + (sw > 0 ? sy / sw : 0.0),
                             r3[k] / std::max(coreSum, 0.05)});
        }
    std::sort(bumps.begin(), bumps.end(), [](const Bump& a, const Bump& b) { return a.t > b.t; });
    for (const Bump& b : bumps) {
        bool apart = true;
        for (const StarParams& s : out)
            if (std::hypot(b.x - s.x, b.y - s.y) < 1.5) apart = false;
        if (!apart) continue;
        out.push_back({b.x, b.y, b.flux});
        if (static_cast<int>(out.size()) >= room) break;
    }
    return out;
}

bool solveSmall(std::array<std::array<double, 5>, 5> a, std::array<double, 5> b, std::array<double, 5>& x) {
    for (std::size_t k = 0; k < 5; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < 5; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        if (!(std::fabs(a[p][k]) > 1e-300)) return false;
        std::swap(a[k], a[p]);
        std::swap(b[k], b[p]);
        for (std::size_t i = k + 1; i < 5; ++i) {
            const double q = a[i][k] / a[k][k];
            for (std::size_t j = k; j < 5; ++j)
                a[i][j] -= q * a[k][j];
            b[i] -= q * b[k];
        }
    }
    for (int k = 4; k >= 0; --k) {
        const std::size_t kk = static_cast<std::size_t>(k);
        double sum = b[kk];
        for (std::size_t j = kk + 1; j < 5; ++j)
            sum -= a[kk][j] * x[j];
        x[kk] = sum / a[kk][kk];
    }
    return true;
}

// Significance of a Moffat-like departure from a Gaussian fit: the residuals' weighted projection
// on the first-order change from a Gaussian toward a Moffat (the Gaussian times r^4 / 8 sigma^4 - 1),
// taken orthogonal to what the fit itself can absorb (centre, flux, sky, width).
double moffatScore(const ImageView& view, const FitResult& g) {
    const PixelRect rect = g.stamp;
    if (rect.empty() || g.use.size() != static_cast<std::size_t>(rect.width() * rect.height())) return 0.0;
    const double s = g.sigma, f = g.flux;
    struct AxisTable {
        std::vector<double> e0, e2, e4, dc, ds;
    };
    auto table = [&](double c, int first, int n) {
        AxisTable t;
        for (auto* v : {&t.e0, &t.e2, &t.e4, &t.dc, &t.ds})
            v->resize(static_cast<std::size_t>(n));
        auto moments = [&](double u, double& m0, double& m2, double& m4, double& phi) {
            const double ex = std::exp(-0.5 * u * u);
            phi = kInvSqrt2Pi * ex;
            const double cdf = 0.5 * (1.0 + erfWithExp(u * kInvSqrt2, ex));
            m0 = cdf;
            m2 = cdf - u * phi;
            m4 = 3.0 * cdf - (u * u * u + 3.0 * u) * phi;
        };
        double a0, a2, a4, pa;
        moments((first - c) / s, a0, a2, a4, pa);
        for (int i = 0; i < n; ++i) {
            const double u1 = (first + i + 1 - c) / s, u0 = (first + i - c) / s;
            double b0, b2, b4, pb;
            moments(u1, b0, b2, b4, pb);
            const std::size_t k = static_cast<std::size_t>(i);
            t.e0[k] = b0 - a0;
            t.e2[k] = b2 - a2;
            t.e4[k] = b4 - a4;
            t.dc[k] = (pa - pb) / s;
            t.ds[k] = -(u1 * pb - u0 * pa) / s;
            a0 = b0, a2 = b2, a4 = b4, pa = pb;
        }
        return t;
    };
    const AxisTable tx = table(g.x, rect.x0, rect.width()), ty = table(g.y, rect.y0, rect.height());
    struct Pixel {
        double light, r, tmpl;
        std::array<double, 5> jac;
    };
    std::vector<Pixel> px;
    px.reserve(g.use.size());
    for (int j = 0; j < rect.height(); ++j)
        for (int i = 0; i < rect.width(); ++i) {
            if (!g.use[static_cast<std::size_t>(j * rect.width() + i)]) continue;
            const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
            const double ex = tx.e0[a], ey = ty.e0[b], light = f * ex * ey;
            px.push_back({light, view.at(rect.x0 + i, rect.y0 + j) - g.background - light,
                          f * ((tx.e4[a] * ey + 2.0 * tx.e2[a] * ty.e2[b] + ex * ty.e4[b]) / 8.0 - ex * ey),
                          {f * tx.dc[a] * ey, f * ex * ty.dc[b], ex * ey, 1.0, f * (tx.ds[a] * ey + ex * ty.ds[b])}});
        }
    // The gain the fit estimated took the mismatch for photon noise (and on a bright star would
    // hide it). The photon noise is estimated again from what is left of each residual after its
    // four neighbours' mean is taken away: noise is independent from pixel to pixel, a profile that
    // does not fit changes smoothly. (Not so on the sharpest stars: measureStar tries the Moffat on
    // bright sharp stars whatever the score.)
    const double n2 = g.noise * g.noise;
    double gain = g.gain;
    {
        const int nx = rect.width(), ny = rect.height();
        std::vector<double> res(g.use.size(), 0.0), light(g.use.size(), 0.0);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const std::size_t k = static_cast<std::size_t>(j * nx + i);
                light[k] = f * tx.e0[static_cast<std::size_t>(i)] * ty.e0[static_cast<std::size_t>(j)];
                res[k] = view.at(rect.x0 + i, rect.y0 + j) - g.background - light[k];
            }
        double num = 0.0, den = 0.0;
        for (int j = 1; j < ny - 1; ++j)
            for (int i = 1; i < nx - 1; ++i) {
                const std::size_t k = static_cast<std::size_t>(j * nx + i);
                const std::size_t nb[4] = {k - 1, k + 1, k - static_cast<std::size_t>(nx), k + static_cast<std::size_t>(nx)};
                if (!g.use[k] || !g.use[nb[0]] || !g.use[nb[1]] || !g.use[nb[2]] || !g.use[nb[3]]) continue;
                const double h = res[k] - 0.25 * (res[nb[0]] + res[nb[1]] + res[nb[2]] + res[nb[3]]);
                // E h^2 = var_k + (sum of the neighbours' variances) / 16.
                const double lightMix = light[k] + (light[nb[0]] + light[nb[1]] + light[nb[2]] + light[nb[3]]) / 16.0;
                num += lightMix * (h * h - 1.25 * n2);
                den += lightMix * lightMix;
            }
        if (den > 0.0) gain = std::max(0.0, num / den);
    }
    std::array<std::array<double, 5>, 5> n{};
    std::array<double, 5> v{}, u{};
    double tt = 0.0, tr = 0.0;
    for (const Pixel& p : px) {
        const double w = 1.0 / (n2 + gain * std::max(p.light, 0.0));
        for (std::size_t q = 0; q < 5; ++q) {
            const double wq = w * p.jac[q];
            v[q] += wq * p.tmpl;
            u[q] += wq * p.r;
            for (std::size_t k = q; k < 5; ++k)
                n[q][k] += wq * p.jac[k];
        }
        tt += w * p.tmpl * p.tmpl;
        tr += w * p.tmpl * p.r;
    }
    for (std::size_t q = 0; q < 5; ++q)
        for (std::size_t k = 0; k < q; ++k)
            n[q][k] = n[k][q];
    // x = N^-1 v: the part of the template the fit's own parameters absorb; what is left of the
    // template, and of the residuals along it, is the test.
    std::array<double, 5> x{};
    if (!solveSmall(n, v, x)) return 0.0;
    double left = tt, along = tr;
    for (std::size_t q = 0; q < 5; ++q) {
        left -= v[q] * x[q];
        along -= u[q] * x[q];
    }
    return left > 0.0 ? along / std::sqrt(left) : 0.0;
}

StarFit fromGaussian(const FitResult& g) {
    StarFit m;
    m.status = g.status;
    m.x = g.x;
    m.y = g.y;
    m.fwhm = g.sigma * kFwhmPerSigma;
    m.flux = g.flux;
    m.background = g.background;
    m.errorX = g.errorX;
    m.errorY = g.errorY;
    m.snr = g.snr;
    m.psf = {PsfShape::Gaussian, m.fwhm, 0.0};
    m.saturated = g.saturated;
    m.pixelsUsed = g.pixelsUsed;
    return m;
}

// Fits a model with fitPsf; false when it did not converge.
bool refit(const ImageView& view, const FitResult& g, Model& model, PsfFitOutput& out) {
    PsfFitInput in;
    in.psf = model.psf;
    in.stars = model.stars;
    in.background = model.background;
    in.noise = g.noise;
    in.rect = g.stamp;
    in.use = g.use;
    out = fitPsf(view, in);
    if (!out.converged) return false;
    model.psf = out.psf;
    model.stars = out.stars;
    model.background = out.background;
    return true;
}

FitResult gaussianFor(const ImageView& view, const StarDetection& d) {
    return fitGaussian(view, {d.x, d.y, d.psfSigma, d.flux, d.background, d.noise});
}

} // namespace

CheckedStar findStar(const ImageView& view, PixelRect searchRect, const SearchOptions& options) {
    CheckedStar out;
    constexpr std::size_t kTries = 4;
    const std::vector<StarDetection> found = findStars(view, searchRect, options);
    for (std::size_t k = 0; k < found.size() && k < kTries; ++k) {
        FitResult g = gaussianFor(view, found[k]);
        if (g.status == FitStatus::TooSharp) continue;
        out.detection = found[k];
        out.gaussian = std::move(g);
        break;
    }
    return out;
}

StarFit measureStar(const ImageView& view, const StarDetection& detection, const FitResult* gaussian) {
    StarFit result;
    if (!view.valid() || !detection.found) return result;
    const FitResult g = gaussian ? *gaussian : gaussianFor(view, detection);
    result = fromGaussian(g);
    if (g.stamp.empty() || g.pixelsUsed < 12) return result;
    if (g.status != FitStatus::Ok && g.status != FitStatus::NoConvergence) return result;

    // How far the fit may move from the detection and still be on the same star.
    const double leash = std::max(1.5, 0.75 * detection.psfSigma * kFwhmPerSigma);
    auto onStar = [&](const StarParams& s) { return std::hypot(s.x - detection.x, s.y - detection.y) <= leash; };
    const bool gaussOk = g.status == FitStatus::Ok && onStar({g.x, g.y, g.flux});
    result.moffatScore = gaussOk ? moffatScore(view, g) : 0.0;
    // The score weakens on bright sharp stars, where a profile that does not fit looks like photon
    // noise on the pixel scale; there the Moffat is simply tried (its stamp is small).
    // (The Gaussian's own width can be far too wide on such a star: the search's is asked too.)
    const double sharpest = std::min(g.sigma, detection.psfSigma) * kFwhmPerSigma;
    const bool sharpAndBright = sharpest < kAlwaysTryMoffatBelowFwhm && g.snr > 30.0;
    const bool tryMoffat = !gaussOk || result.moffatScore > kMoffatScore || sharpAndBright;

    // The star alone: the Gaussian fit, and a Moffat fit when the Gaussian does not do.
    const Model seen{{PsfShape::Gaussian, detection.psfSigma * kFwhmPerSigma, 0.0},
                     {{detection.x, detection.y, detection.flux}},
                     detection.background};
    Model gauss{{PsfShape::Gaussian, g.sigma * kFwhmPerSigma, 0.0}, {{g.x, g.y, g.flux}}, g.background};
    Model moffat = gaussOk ? gauss : seen;
    moffat.psf = {PsfShape::Moffat, 0.85 * moffat.psf.fwhm, 3.0};
    PsfFitOutput moffatOut;
    const bool haveMoffat = tryMoffat && refit(view, g, moffat, moffatOut) && onStar(moffat.stars.front());
    bool useMoffat = haveMoffat;
    if (haveMoffat && gaussOk) {
        // By likelihood, with the variance of the better-fitting model (the smaller gain: a model
        // that does not fit inflates its own) and a parameter's worth for beta.
        const double common = std::min(g.gain, moffatOut.gain);
        useMoffat = deviance(view, g.stamp, g.use, moffat, g.noise, common) + 2.0 <
                    deviance(view, g.stamp, g.use, gauss, g.noise, common);
    }
    // The model whose residuals show what it misses: the better single star, or, when neither fit
    // stayed on the star, the star as the search saw it.
    const bool haveSingle = gaussOk || haveMoffat;
    Model base = useMoffat ? moffat : gaussOk ? gauss : seen;
    double gain = useMoffat ? moffatOut.gain : gaussOk ? g.gain : 0.0;
    const std::vector<StarParams> extra = neighbours(view, g.stamp, g.use, base, g.noise, gain, kMaxStars - 1);

    PsfFitOutput out = moffatOut;
    if (!extra.empty()) {
        // Fitted together with its neighbours, in the profile that fitted best (a Moffat when
        // nothing fitted: it takes any core).
        Model joint = base;
        if (!haveSingle) joint.psf = {PsfShape::Moffat, 0.85 * base.psf.fwhm, 3.0};
        joint.stars.insert(joint.stars.end(), extra.begin(), extra.end());
        PsfFitOutput jointOut;
        if (refit(view, g, joint, jointOut)) {
            base = joint;
            out = jointOut;
        } else if (!haveSingle) {
            result.status = FitStatus::NoConvergence;
            return result;
        }
    } else if (!haveSingle) {
        result.status = FitStatus::NoConvergence;
        return result;
    } else if (!useMoffat) {
        return result; // the single Gaussian fit stands
    }
    if (base.stars.size() == 1 && !useMoffat) return result;

    result.x = base.stars.front().x;
    result.y = base.stars.front().y;
    result.psf = base.psf;
    result.fwhm = base.psf.fwhm;
    result.flux = base.stars.front().flux;
    result.background = base.background;
    result.errorX = out.errorX;
    result.errorY = out.errorY;
    result.snr = out.snr;
    result.neighbours = static_cast<int>(base.stars.size()) - 1;
    result.pixelsUsed = out.pixelsUsed;
    result.status = out.snr >= 3.0 || g.saturatedCore ? FitStatus::Ok : FitStatus::TooFaint;
    // Still on the star the search found, and nearer its own start than any neighbour is.
    const double fromStart = std::hypot(result.x - detection.x, result.y - detection.y);
    bool stayed = fromStart <= leash;
    for (std::size_t k = 1; k < base.stars.size(); ++k)
        if (std::hypot(base.stars[k].x - detection.x, base.stars[k].y - detection.y) < fromStart) stayed = false;
    if (!stayed)
        result.status = FitStatus::LeftTheStar;
    else if (result.x < 0.0 || result.y < 0.0 || result.x >= view.width || result.y >= view.height)
        result.status = FitStatus::NearEdge;
    else if (tooSharp(result.fwhm / kFwhmPerSigma, out.errorFwhm / kFwhmPerSigma))
        result.status = FitStatus::TooSharp;
    return result;
}

} // namespace orrinel
