/*
 * Fits one to kMaxStars stars that share a single PSF to a stamp by Levenberg-Marquardt, and draws
 * that PSF for callers. fitPsf checks the input, builds a Problem holding the stamp, its use mask
 * and its weights, then clamps and checks the starting parameters. It runs one evenly weighted
 * pass, then reweight sets photon-noise weights, and a second pass uses the caller's tolerance.
 * Error bars come from the inverse of the final normal matrix. components turns the PSF into
 * weighted Gaussians. lightAt fills per-star light and slope tables from those Gaussians, and
 * signal and evaluate read the tables, so lightAt must run at the same parameters first.
 */
#include "imagelib/PsfFit.h"

#include "imagelib/PixelIntegral.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orrinel {

namespace {

// Bounds on the shape parameters; clamp pulls a trial step back inside them, and sane rejects
// anything still outside.
constexpr double kMinFwhm = 0.5, kMaxFwhm = 30.0;
constexpr double kMinBeta = 1.5, kMaxBeta = 12.0;
// The Moffat mixture: nodes ln t = kLnT0 + k * kStep.
constexpr double kStep = 0.35, kLnT0 = -6.0;
constexpr int kNodes = 30;
// Parameter layout: x, y and flux for each star at 3k, 3k+1 and 3k+2, then sky, FWHM and (Moffat)
// beta. With 4 stars and a Moffat that is 15.
constexpr int kMaxParams = 3 * kMaxStars + 3;
// Sizes the per-axis tables in lightAt; fitPsf rejects wider stamps, so a component's window of at
// most nx_ pixels always fits.
constexpr int kMaxSide = 64; // longest stamp side the fit takes

// Uses the recurrence psi(x) = psi(x + 1) - 1/x to raise x to at least 6, then the asymptotic
// series. For example, x = 0.5 collects -1/0.5 - 1/1.5 - ... - 1/5.5 before the series at 6.5. It
// needs x > 0, which beta >= 1.5 gives, since it is called with beta - 1.
double digamma(double x) {
    double r = 0.0;
    while (x < 6.0) {
        r -= 1.0 / x;
        x += 1.0;
    }
    const double f = 1.0 / (x * x);
    return r + std::log(x) - 0.5 / x - f * (1.0 / 12 - f * (1.0 / 120 - f * (1.0 / 252 - f / 240)));
}

// One Gaussian component of the PSF: its sigma and weight, and how both move with FWHM and beta.
struct Component {
    double sigma = 1.0, weight = 1.0;
    double dWeightDBeta = 0.0, dSigmaDFwhm = 0.0, dSigmaDBeta = 0.0;
};

// Returns how many entries of out are filled; later entries are left as they were. A Gaussian
// gives one component of weight 1. A Moffat sets alpha from FWHM = 2 alpha sqrt(2^(1/beta) - 1).
// For example, fwhm 3 and beta 3 give p = 1.26, c = 0.26 and alpha = 2.94, and the node at t gives
// sigma = alpha / sqrt(2t). Nodes whose weight is below 1e-10 are dropped. dWeightDBeta comes from
// differentiating (beta - 1) s - lgamma(beta - 1), and dSigmaDBeta comes from ln alpha = ln fwhm -
// ln 2 - 0.5 ln c.
int components(const PsfParams& psf, std::array<Component, kNodes>& out) {
    if (psf.shape == PsfShape::Gaussian) {
        out[0] = {psf.fwhm / kFwhmPerSigma, 1.0, 0.0, 1.0 / kFwhmPerSigma, 0.0};
        return 1;
    }
    const double beta = psf.beta;
    const double p = std::pow(2.0, 1.0 / beta), c = p - 1.0;
    const double alpha = psf.fwhm / (2.0 * std::sqrt(c));
    const double dLnAlphaDBeta = p * std::log(2.0) / (2.0 * beta * beta * c);
    // Weights of the Gamma(beta - 1) density over ln t (the 1 / t of the Gaussians' normalisation
    // turns Gamma(beta) into Gamma(beta - 1)).
    const double lg = std::lgamma(beta - 1.0), psi = digamma(beta - 1.0);
    int n = 0;
    for (int k = 0; k < kNodes; ++k) {
        const double s = kLnT0 + k * kStep, t = std::exp(s);
        const double w = kStep * std::exp((beta - 1.0) * s - t - lg);
        if (w < 1e-10) continue;
        Component& cp = out[static_cast<std::size_t>(n++)];
        cp.sigma = alpha / std::sqrt(2.0 * t);
        cp.weight = w;
        cp.dWeightDBeta = w * (s - psi);
        cp.dSigmaDFwhm = cp.sigma / psf.fwhm;
        cp.dSigmaDBeta = cp.sigma * dLnAlphaDBeta;
    }
    return n;
}

// The caller's buffers must hold n entries each; pixel indices are absolute image columns or rows.
void axis(double c, double sigma, int first, int n, double* e, double* dc, double* ds) {
    pixelShares(c, sigma, first, n, e, dc, ds);
}

using Matrix = std::array<std::array<double, kMaxParams>, kMaxParams>;
using Vector = std::array<double, kMaxParams>;

// Gaussian elimination with partial pivoting on copies of a and b, so the caller's matrix is not
// disturbed. Only the leading n rows and columns are used. It fails on a pivot of 1e-300 or less,
// and the negated comparison catches NaN too. It also fails on any non-finite result.
bool solve(Matrix a, Vector b, int n, Vector& x) {
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        if (!(std::fabs(a[p][k]) > 1e-300)) return false;
        std::swap(a[k], a[p]);
        std::swap(b[k], b[p]);
        for (int i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (int j = k; j < n; ++j)
                a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    for (int k = n - 1; k >= 0; --k) {
        double s = b[k];
        for (int j = k + 1; j < n; ++j)
            s -= a[k][j] * x[j];
        x[k] = s / a[k][k];
        if (!std::isfinite(x[k])) return false;
    }
    return true;
}

// The fit's working state: the stamp, its weights, and the tables of one evaluation.
class Problem {
public:
    // Keeps a reference to the input, so the input must outlive the Problem. The rect is used as
    // given, and fitPsf has already checked that it lies inside the frame. Pixels beyond the
    // length of in.use count as used. Every weight starts at 1 / noise^2.
    Problem(const ImageView& view, const PsfFitInput& in) : in_(in) {
        nx_ = in.rect.width();
        ny_ = in.rect.height();
        stars_ = static_cast<int>(std::min<std::size_t>(in.stars.size(), kMaxStars));
        shape_ = in.psf.shape;
        const std::size_t n = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
        v_.resize(n);
        w_.assign(n, 1.0 / (in.noise * in.noise));
        use_.assign(n, 0);
        for (int j = 0; j < ny_; ++j)
            for (int i = 0; i < nx_; ++i) {
                const std::size_t k = static_cast<std::size_t>(j * nx_ + i);
                v_[k] = view.at(in.rect.x0 + i, in.rect.y0 + j);
                use_[k] = k < in.use.size() ? in.use[k] : 1;
                used_ += use_[k] ? 1 : 0;
            }
        params_ = 3 * stars_ + (shape_ == PsfShape::Moffat ? 3 : 2);
    }

    int params() const { return params_; }
    int used() const { return used_; }
    int bIndex() const { return 3 * stars_; }
    int fwhmIndex() const { return 3 * stars_ + 1; }
    int betaIndex() const { return 3 * stars_ + 2; }

    // Starting theta straight from the input; the clamped entries are adjusted afterwards by
    // clamp.
    Vector start() const {
        Vector th{};
        for (int k = 0; k < stars_; ++k) {
            th[3 * k] = in_.stars[static_cast<std::size_t>(k)].x;
            th[3 * k + 1] = in_.stars[static_cast<std::size_t>(k)].y;
            th[3 * k + 2] = in_.stars[static_cast<std::size_t>(k)].flux;
        }
        th[bIndex()] = in_.background;
        th[fwhmIndex()] = in_.psf.fwhm;
        if (shape_ == PsfShape::Moffat) th[betaIndex()] = in_.psf.beta;
        return th;
    }

    PsfParams psfOf(const Vector& th) const {
        PsfParams p;
        p.shape = shape_;
        p.fwhm = th[fwhmIndex()];
        p.beta = shape_ == PsfShape::Moffat ? th[betaIndex()] : 0.0;
        return p;
    }

    // A centre may lie up to 2 pixels beyond the stamp. The right bound is x1 + 3 because pixel x1
    // spans up to x1 + 1. Each flux must be positive, and the negated comparisons also reject NaN.
    bool sane(const Vector& th) const {
        for (int k = 0; k < stars_; ++k) {
            const double x = th[3 * k], y = th[3 * k + 1];
            if (!std::isfinite(x) || !std::isfinite(y) || !(th[3 * k + 2] > 0.0)) return false;
            if (x < in_.rect.x0 - 2 || x > in_.rect.x1 + 3 || y < in_.rect.y0 - 2 || y > in_.rect.y1 + 3)
                return false;
        }
        const double f = th[fwhmIndex()];
        if (!(f >= kMinFwhm && f <= kMaxFwhm) || !std::isfinite(th[bIndex()])) return false;
        return shape_ == PsfShape::Gaussian || (th[betaIndex()] >= kMinBeta && th[betaIndex()] <= kMaxBeta);
    }

    // The target's flux is not floored here (sane rejects it when it is not positive). Other
    // stars' fluxes are floored at 1e-6 of it, so a neighbour driven to zero stays in the fit.
    void clamp(Vector& th) const {
        th[fwhmIndex()] = std::clamp(th[fwhmIndex()], kMinFwhm, kMaxFwhm);
        if (shape_ == PsfShape::Moffat) th[betaIndex()] = std::clamp(th[betaIndex()], kMinBeta, kMaxBeta);
        for (int k = 1; k < stars_; ++k)
            th[3 * k + 2] = std::max(th[3 * k + 2], 1e-6 * std::max(th[2], 1e-300));
    }

    // Every pixel's star light and its derivatives at theta: per star the light and its slopes
    // along x and y, and, summed over the stars, the slopes by FWHM and beta. Each Gaussian
    // component is laid down only over the pixels it reaches (8 of its sigmas), as a product of
    // its row and column fractions.
    void lightAt(const Vector& th, bool withSlopes) {
        // The light tables hold unit-flux shares; slopeX and slopeY are also per unit flux, and
        // signal scales them by the flux. The FWHM and beta slopes already include each star's
        // flux and are summed over stars. For Gaussian components, dWeightDBeta and dSigmaDBeta
        // are 0, so slopeBeta stays 0.
        nc_ = components(psfOf(th), comp_);
        const std::size_t n = v_.size();
        for (int k = 0; k < stars_; ++k) {
            light_[static_cast<std::size_t>(k)].assign(n, 0.0);
            if (withSlopes) {
                slopeX_[static_cast<std::size_t>(k)].assign(n, 0.0);
                slopeY_[static_cast<std::size_t>(k)].assign(n, 0.0);
            }
        }
        if (withSlopes) {
            slopeFwhm_.assign(n, 0.0);
            slopeBeta_.assign(n, 0.0);
        }
        std::array<double, kMaxSide> ex{}, dcx{}, dsx{}, ey{}, dcy{}, dsy{};
        for (int k = 0; k < stars_; ++k) {
            const double cx = th[3 * k], cy = th[3 * k + 1], f = th[3 * k + 2];
            double* L = light_[static_cast<std::size_t>(k)].data();
            double* SX = withSlopes ? slopeX_[static_cast<std::size_t>(k)].data() : nullptr;
            double* SY = withSlopes ? slopeY_[static_cast<std::size_t>(k)].data() : nullptr;
            for (int c = 0; c < nc_; ++c) {
                const Component& cp = comp_[static_cast<std::size_t>(c)];
                // Window half-width of 8 sigma + 1. For example, sigma 1.27 and cx = 30.4 in a
                // stamp starting at x0 = 10 give reach 11.2 and stamp columns 9 to 31, cut to the
                // stamp.
                const double reach = 8.0 * cp.sigma + 1.0;
                const int i0 = std::max(0, static_cast<int>(std::floor(cx - reach)) - in_.rect.x0);
                const int i1 = std::min(nx_ - 1, static_cast<int>(std::floor(cx + reach)) - in_.rect.x0);
                const int j0 = std::max(0, static_cast<int>(std::floor(cy - reach)) - in_.rect.y0);
                const int j1 = std::min(ny_ - 1, static_cast<int>(std::floor(cy + reach)) - in_.rect.y0);
                if (i0 > i1 || j0 > j1) continue;
                // Absolute start coordinates are passed, so the error-function edges fall on the
                // real pixel boundaries.
                axis(cx, cp.sigma, in_.rect.x0 + i0, i1 - i0 + 1, ex.data(), dcx.data(), dsx.data());
                axis(cy, cp.sigma, in_.rect.y0 + j0, j1 - j0 + 1, ey.data(), dcy.data(), dsy.data());
                const double w = cp.weight;
                const double wf = f * w * cp.dSigmaDFwhm, wbw = f * cp.dWeightDBeta, wbs = f * w * cp.dSigmaDBeta;
                for (int j = j0; j <= j1; ++j) {
                    const std::size_t jj = static_cast<std::size_t>(j - j0);
                    const double wy = w * ey[jj], wdy = w * dcy[jj], eyj = ey[jj], dsyj = dsy[jj];
                    const std::size_t row = static_cast<std::size_t>(j * nx_);
                    const int m = i1 - i0 + 1;
                    double* Lr = L + row + i0;
                    if (!withSlopes) {
                        for (int i = 0; i < m; ++i)
                            Lr[i] += wy * ex[static_cast<std::size_t>(i)];
                        continue;
                    }
                    double* SXr = SX + row + i0;
                    double* SYr = SY + row + i0;
                    double* SFr = slopeFwhm_.data() + row + i0;
                    double* SBr = slopeBeta_.data() + row + i0;
                    for (int i = 0; i < m; ++i) {
                        const std::size_t ii = static_cast<std::size_t>(i);
                        const double exy = ex[ii] * eyj;
                        const double dsig = dsx[ii] * eyj + ex[ii] * dsyj;
                        Lr[i] += w * exy;
                        SXr[i] += wy * dcx[ii];
                        SYr[i] += wdy * ex[ii];
                        SFr[i] += wf * dsig;
                        SBr[i] += wbw * exy + wbs * dsig;
                    }
                }
            }
        }
    }

    // The summed star light of pixel k, and its Jacobian row when asked (after lightAt).
    double signal(const Vector& th, std::size_t k, double* jac) const {
        // Reads tables that lightAt filled at this theta; asking for jac needs lightAt with
        // slopes. The target flux column is the unit-flux light itself.
        double total = 0.0;
        for (int s = 0; s < stars_; ++s) {
            const double f = th[3 * s + 2];
            const double v = light_[static_cast<std::size_t>(s)][k];
            total += f * v;
            if (!jac) continue;
            jac[3 * s] = f * slopeX_[static_cast<std::size_t>(s)][k];
            jac[3 * s + 1] = f * slopeY_[static_cast<std::size_t>(s)][k];
            jac[3 * s + 2] = v;
        }
        if (jac) {
            jac[bIndex()] = 1.0;
            jac[fwhmIndex()] = slopeFwhm_[k];
            if (shape_ == PsfShape::Moffat) jac[betaIndex()] = slopeBeta_[k];
        }
        return total;
    }

    // Weighted chi^2 at theta; with normal != nullptr also the normal equations.
    double evaluate(const Vector& th, Matrix* normal, Vector* gradient) {
        // Slopes are computed only when the normal equations are wanted, since the chi^2-only path
        // in reweight needs just the light.
        lightAt(th, normal != nullptr);
        double chi2 = 0.0;
        std::array<double, kMaxParams> jac{};
        if (normal) {
            for (auto& row : *normal)
                row.fill(0.0);
            gradient->fill(0.0);
        }
        // Unused pixels add nothing. The gradient is J^T W r with r = data - model, so solving N
        // step = g gives the Gauss-Newton step directly.
        const double b = th[bIndex()];
        for (std::size_t k = 0; k < v_.size(); ++k) {
            if (!use_[k]) continue;
            const double s = signal(th, k, normal ? jac.data() : nullptr);
            const double r = v_[k] - b - s;
            const double w = w_[k];
            chi2 += w * r * r;
            if (!normal) continue;
            for (int p = 0; p < params_; ++p) {
                const double wp = w * jac[static_cast<std::size_t>(p)];
                (*gradient)[static_cast<std::size_t>(p)] += wp * r;
                auto& row = (*normal)[static_cast<std::size_t>(p)];
                for (int q = p; q < params_; ++q)
                    row[static_cast<std::size_t>(q)] += wp * jac[static_cast<std::size_t>(q)];
            }
        }
        // Only the upper triangle was accumulated; it is mirrored here so that solve sees a full
        // symmetric matrix.
        if (normal)
            for (int p = 0; p < params_; ++p)
                for (int q = 0; q < p; ++q)
                    (*normal)[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)] =
                        (*normal)[static_cast<std::size_t>(q)][static_cast<std::size_t>(p)];
        return chi2;
    }

    // Levenberg-Marquardt with the weights held fixed; false when it did not settle.
    bool minimise(Vector& th, int maxIterations, double tolerance, int& iterations, Matrix& normal) {
        // lastStep starts huge, so a run with no accepted step reports failure at the end.
        double lambda = 1e-3, lastStep = 1e300;
        Vector g{};
        double chi2 = evaluate(th, &normal, &g);
        for (int it = 0; it < maxIterations; ++it) {
            ++iterations;
            Matrix a = normal;
            for (int p = 0; p < params_; ++p)
                a[static_cast<std::size_t>(p)][static_cast<std::size_t>(p)] *= 1.0 + lambda;
            Vector step{};
            if (!solve(a, g, params_, step)) return false;
            // Beta held at a bound the fit would push past: solved again with beta fixed (a star
            // too Gaussian for any Moffat rests at the upper bound).
            if (shape_ == PsfShape::Moffat) {
                const std::size_t bi = static_cast<std::size_t>(betaIndex());
                // Zeroing beta's row and column and setting the diagonal to 1 with a zero gradient
                // forces a beta step of exactly 0, while the others are re-solved.
                if ((th[bi] >= kMaxBeta && step[bi] > 0.0) || (th[bi] <= kMinBeta && step[bi] < 0.0)) {
                    for (int p = 0; p < params_; ++p)
                        a[bi][static_cast<std::size_t>(p)] = a[static_cast<std::size_t>(p)][bi] = 0.0;
                    a[bi][bi] = 1.0;
                    Vector gb = g;
                    gb[bi] = 0.0;
                    if (!solve(a, gb, params_, step)) return false;
                }
            }
            Vector trial = th;
            for (int p = 0; p < params_; ++p)
                trial[static_cast<std::size_t>(p)] += step[static_cast<std::size_t>(p)];
            clamp(trial);
            if (sane(trial)) {
                Matrix tn{};
                Vector tg{};
                const double tc = evaluate(trial, &tn, &tg);
                // A step is accepted when chi^2 did not rise. lambda then drops by 5, with a floor
                // of 1e-7; a rejected or insane trial raises lambda by 8.
                if (tc <= chi2) {
                    double move = 0.0;
                    for (int k = 0; k < stars_; ++k)
                        move = std::max({move, std::fabs(trial[3 * k] - th[3 * k]),
                                         std::fabs(trial[3 * k + 1] - th[3 * k + 1])});
                    double shapeMove = std::fabs(trial[fwhmIndex()] - th[fwhmIndex()]);
                    if (shape_ == PsfShape::Moffat)
                        shapeMove = std::max(shapeMove, 0.1 * std::fabs(trial[betaIndex()] - th[betaIndex()]));
                    th = trial;
                    normal = tn;
                    g = tg;
                    chi2 = tc;
                    lambda = std::max(lambda * 0.2, 1e-7);
                    lastStep = move;
                    // With tolerance 1e-2, the run stops once every centre moved under 0.01 px,
                    // FWHM under 0.05 and beta under 0.5.
                    if (move < tolerance && shapeMove < 5 * tolerance) return true;
                    continue;
                }
            }
            lambda *= 8.0;
            if (lambda > 1e8) break;
        }
        // When the loop runs out or lambda passes 1e8, the fit still counts as settled if its last
        // accepted centre move was small.
        return lastStep < std::max(1e-3, tolerance);
    }

    // Weights from the model at theta with the gain that the residuals show.
    double reweight(const Vector& th) {
        // Estimates the gain by least squares of r^2 - noise^2 against the model light, with each
        // pixel weighted by its light: gain = sum s (r^2 - n^2) / sum s^2. For example, a single
        // pixel with s = 100 and r^2 - n^2 = 50 gives 0.5. A negative result becomes 0. Weights
        // are then reset for every pixel, used or not.
        lightAt(th, false);
        const double b = th[bIndex()], n2 = in_.noise * in_.noise;
        double num = 0.0, den = 0.0;
        std::vector<double> s(v_.size(), 0.0);
        for (std::size_t k = 0; k < v_.size(); ++k) {
            s[k] = signal(th, k, nullptr);
            if (!use_[k]) continue;
            const double r = v_[k] - b - s[k];
            num += s[k] * (r * r - n2);
            den += s[k] * s[k];
        }
        const double gain = den > 0.0 ? std::max(0.0, num / den) : 0.0;
        for (std::size_t k = 0; k < v_.size(); ++k)
            w_[k] = 1.0 / (n2 + gain * std::max(s[k], 0.0));
        return gain;
    }

private:
    const PsfFitInput& in_;
    int nx_ = 0, ny_ = 0, stars_ = 0, params_ = 0, used_ = 0, nc_ = 0;
    PsfShape shape_ = PsfShape::Gaussian;
    std::vector<double> v_, w_;
    std::vector<std::uint8_t> use_;
    std::array<Component, kNodes> comp_{};
    std::array<std::vector<double>, kMaxStars> light_, slopeX_, slopeY_;
    std::vector<double> slopeFwhm_, slopeBeta_;
};

} // namespace

PsfFitOutput fitPsf(const ImageView& view, const PsfFitInput& input) {
    PsfFitOutput out;
    const PixelRect rect = clipToImage(view, input.rect);
    // The stamp must lie wholly inside the frame (clipping must not change it), be at most 64
    // pixels a side, and hold 1 to kMaxStars stars with positive noise. On any early return,
    // converged stays false.
    if (!view.valid() || rect.empty() || input.stars.empty() || input.stars.size() > kMaxStars ||
        rect.width() > kMaxSide || rect.height() > kMaxSide ||
        rect.x0 != input.rect.x0 || rect.y0 != input.rect.y0 || rect.x1 != input.rect.x1 ||
        rect.y1 != input.rect.y1 || !(input.noise > 0.0))
        return out;
    Problem problem(view, input);
    out.pixelsUsed = problem.used();
    // Needs at least six pixels more than parameters; for example, one Moffat star has 6
    // parameters and so needs 12 pixels.
    if (out.pixelsUsed < problem.params() + 6) return out;
    Vector th = problem.start();
    problem.clamp(th);
    if (!problem.sane(th)) return out;
    Matrix normal{};
    // Pass 1, even weights, to a hundredth of a pixel; pass 2 with the stars' photon noise.
    if (!problem.minimise(th, 40, 1e-2, out.iterations, normal)) return out;
    out.gain = problem.reweight(th);
    if (!problem.minimise(th, 40, input.tolerance, out.iterations, normal)) return out;
    Vector g{};
    // Evaluated again at the final theta, so chi2 and the normal matrix match the weights reweight
    // set.
    out.chi2 = problem.evaluate(th, &normal, &g);

    const int n = problem.params();
    // Solving N col = e_p gives column p of N^-1, and its diagonal entry is parameter p's
    // variance. A singular matrix gives -1, and the result then stays unconverged.
    auto variance = [&](int p) {
        Vector unit{}, col{};
        unit[static_cast<std::size_t>(p)] = 1.0;
        return solve(normal, unit, n, col) ? std::max(col[static_cast<std::size_t>(p)], 0.0) : -1.0;
    };
    const double vx = variance(0), vy = variance(1), vf = variance(2), vw = variance(problem.fwhmIndex());
    if (vx < 0.0 || vy < 0.0 || vf < 0.0 || vw < 0.0) return out;
    out.psf = problem.psfOf(th);
    for (std::size_t k = 0; k < input.stars.size(); ++k)
        out.stars.push_back({th[3 * k], th[3 * k + 1], th[3 * k + 2]});
    out.background = th[static_cast<std::size_t>(problem.bIndex())];
    out.errorX = std::sqrt(vx);
    out.errorY = std::sqrt(vy);
    out.errorFwhm = std::sqrt(vw);
    // Only the target's flux, at index 2, is used; a zero variance gives snr 0.
    out.snr = vf > 0.0 ? th[2] / std::sqrt(vf) : 0.0;
    out.converged = true;
    return out;
}

// Sums weight * row share * column share over the components. The Moffat weights approximate a
// density that integrates to 1, so the whole plane holds about unit flux. An empty rect gives an
// empty vector. The slopes that axis computes go to scratch and are discarded.
std::vector<double> renderPsf(const PsfParams& psf, double x, double y, PixelRect rect) {
    std::vector<double> out(static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height()), 0.0);
    if (rect.empty()) return out;
    std::array<Component, kNodes> comp{};
    const int nc = components(psf, comp);
    const int nx = rect.width(), ny = rect.height();
    std::vector<double> ex(static_cast<std::size_t>(nx)), ey(static_cast<std::size_t>(ny)),
        scratch1(static_cast<std::size_t>(std::max(nx, ny))), scratch2(scratch1.size());
    for (int c = 0; c < nc; ++c) {
        const Component& cp = comp[static_cast<std::size_t>(c)];
        axis(x, cp.sigma, rect.x0, nx, ex.data(), scratch1.data(), scratch2.data());
        axis(y, cp.sigma, rect.y0, ny, ey.data(), scratch1.data(), scratch2.data());
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                out[static_cast<std::size_t>(j * nx + i)] +=
                    cp.weight * ex[static_cast<std::size_t>(i)] * ey[static_cast<std::size_t>(j)];
    }
    return out;
}

} // namespace orrinel
