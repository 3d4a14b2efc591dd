#include "imagelib/StarSearch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace orrinel {

namespace {

constexpr int kBlock = 64;
constexpr int kStampRadius = 14; // matched-filter stamp: widest kernel plus the re-centring
constexpr int kClimb = 5;        // how far re-centring may walk from the candidate
constexpr double kSpikeSigmas = 5.0;
constexpr double kSpikeMargin = 1.25;  // room for the photon noise of bright pixels
constexpr double kConcaveMargin = 1.5; // room for noise and for the gently convex wings of real stars
// The same rule seen from one side only, where the other side cannot be seen: beyond the frame's
// border, or saturated. A Moffat star's wing bends by up to 1.6 over two pixels, so one side alone
// is trusted only with a wider margin.
constexpr double kOneSidedMargin = 3.0;
constexpr float kBinomial[5] = {1.0f / 16, 4.0f / 16, 6.0f / 16, 4.0f / 16, 1.0f / 16};
constexpr double kBinomialNorm = 0.2734375; // sqrt(sum of squared 2-D weights) = 70/256

// Matched filters: pixel-integrated Gaussians of these sigmas at phases -1/4 and +1/4 px.
constexpr int kScales = 5;
constexpr double kFwhmPerSigmaSearch = 2.3548200450309493;
constexpr double kScaleSigma[kScales] = {0.5, 0.8, 1.2, 1.8, 2.7};
constexpr double kPhase[2] = {-0.25, 0.25};

struct Kernel1D {
    int radius = 0;
    std::vector<double> w;  // weight of pixel offset k (index k + radius)
    std::vector<double> w2; // squared
};

struct KernelTable {
    Kernel1D k[kScales][2];
    KernelTable() {
        for (int s = 0; s < kScales; ++s) {
            const double sigma = kScaleSigma[s];
            const int radius =
                std::min(kStampRadius - kClimb - 1, static_cast<int>(std::ceil(2.5 * sigma)) + 1);
            for (int p = 0; p < 2; ++p) {
                Kernel1D& kk = k[s][p];
                kk.radius = radius;
                const double c = 0.5 + kPhase[p];
                const double f = 1.0 / (std::sqrt(2.0) * sigma);
                for (int i = -radius; i <= radius; ++i) {
                    const double v = 0.5 * (std::erf((i + 1 - c) * f) - std::erf((i - c) * f));
                    kk.w.push_back(v);
                    kk.w2.push_back(v * v);
                }
            }
        }
    }
};

const KernelTable& kernels() {
    static const KernelTable table;
    return table;
}

struct Candidate {
    int x = 0, y = 0;
    float strength = 0.0f;
};

// Per-block sky level and noise for the region; the noise of the whole region is the median of the
// blocks' noises, so one block full of nebula or a bright star cannot inflate it.
struct BlockLevels {
    PixelRect region;
    int nx = 0, ny = 0;
    std::vector<double> level;
    double sigma = 0.0;
    double at(int x, int y) const {
        const int bx = std::clamp((x - region.x0) / kBlock, 0, nx - 1);
        const int by = std::clamp((y - region.y0) / kBlock, 0, ny - 1);
        return level[static_cast<std::size_t>(by * nx + bx)];
    }
};

BlockLevels blockLevels(const ImageView& view, PixelRect region) {
    BlockLevels out;
    out.region = region;
    out.nx = (region.width() + kBlock - 1) / kBlock;
    out.ny = (region.height() + kBlock - 1) / kBlock;
    std::vector<float> sigmas;
    for (int by = 0; by < out.ny; ++by)
        for (int bx = 0; bx < out.nx; ++bx) {
            PixelRect b{region.x0 + bx * kBlock, region.y0 + by * kBlock,
                        std::min(region.x1, region.x0 + bx * kBlock + kBlock - 1),
                        std::min(region.y1, region.y0 + by * kBlock + kBlock - 1)};
            // A small search (a guiding window) has one or a few blocks: they get a bigger sample,
            // as the whole search's noise figure rests on them. A whole frame has hundreds, whose
            // median noise is sure enough from smaller samples.
            const int blocks = out.nx * out.ny;
            const RobustLevel l = regionLevel(view, b, blocks <= 4 ? 1024 : blocks <= 16 ? 256 : 128);
            out.level.push_back(l.level);
            sigmas.push_back(static_cast<float>(l.sigma));
        }
    out.sigma = std::max(median(sigmas), noiseFloor(view));
    return out;
}

// Prefilter pass over the candidate rectangle (which keeps 2 px from the border).
std::vector<Candidate> prefilter(const ImageView& view, PixelRect cand, const BlockLevels& levels,
                                 const SearchOptions& options) {
    std::vector<Candidate> out;
    const int x0 = cand.x0 - 2, x1 = cand.x1 + 2; // columns the horizontal pass reads
    const int n = x1 - x0 + 1;
    std::vector<float> vert(static_cast<std::size_t>(n));
    std::array<std::vector<float>, 3> rows; // smoothed rows y-1, y, y+1 (minus threshold)
    for (auto& r : rows)
        r.assign(static_cast<std::size_t>(n), 0.0f);
    std::vector<float> thr(static_cast<std::size_t>(n));
    const float thrNoise = static_cast<float>(options.prefilterSigma * levels.sigma * kBinomialNorm);
    const std::size_t cap = static_cast<std::size_t>(std::max(options.maxCandidates, 1)) * 8;
    int thrRow = -1;

    auto smoothRow = [&](int y, std::vector<float>& dst) {
        const float* r0 =
            view.pixels + static_cast<std::size_t>(y - 2) * static_cast<std::size_t>(view.width) + x0;
        const std::size_t w = static_cast<std::size_t>(view.width);
        const float* r1 = r0 + w;
        const float* r2 = r1 + w;
        const float* r3 = r2 + w;
        const float* r4 = r3 + w;
        for (int i = 0; i < n; ++i)
            vert[static_cast<std::size_t>(i)] =
                kBinomial[0] * (r0[i] + r4[i]) + kBinomial[1] * (r1[i] + r3[i]) + kBinomial[2] * r2[i];
        // The threshold only changes from one block row to the next.
        const int blockRow = (y - levels.region.y0) / kBlock;
        if (blockRow != thrRow) {
            thrRow = blockRow;
            for (int x = cand.x0; x <= cand.x1; ++x)
                thr[static_cast<std::size_t>(x - x0)] = static_cast<float>(levels.at(x, y)) + thrNoise;
        }
        const float* v = vert.data();
        float* d = dst.data();
        const float* t = thr.data();
        for (int i = 2; i < n - 2; ++i)
            d[i] = kBinomial[0] * (v[i - 2] + v[i + 2]) + kBinomial[1] * (v[i - 1] + v[i + 1]) +
                   kBinomial[2] * v[i] - t[i];
    };

    // Rows cand.y0-1 and cand.y1+1 are needed for the local-maximum test; they exist only when at
    // least 3 px from the border, otherwise the comparison row stays at "below threshold".
    auto rowOrFloor = [&](int y, std::vector<float>& dst) {
        if (y >= 2 && y <= view.height - 3)
            smoothRow(y, dst);
        else
            std::fill(dst.begin(), dst.end(), -1e30f);
    };
    rowOrFloor(cand.y0 - 1, rows[0]);
    rowOrFloor(cand.y0, rows[1]);
    for (int y = cand.y0; y <= cand.y1; ++y) {
        rowOrFloor(y + 1, rows[2]);
        const float* up = rows[0].data();
        const float* mid = rows[1].data();
        const float* down = rows[2].data();
        for (int i = 2; i < n - 2; ++i) {
            // Nearly every pixel is below the threshold: skip runs of 16 with one vectorisable test.
            if ((i & 15) == 0 && i + 16 <= n - 2) {
                float top = mid[i];
                for (int k = 1; k < 16; ++k)
                    top = std::max(top, mid[i + k]);
                if (top <= 0.0f) {
                    i += 15;
                    continue;
                }
            }
            const float s = mid[i];
            if (s <= 0.0f) continue;
            const bool lo = (i == 2) ? true : s > mid[i - 1];
            const bool hi = (i == n - 3) ? true : s >= mid[i + 1];
            if (!lo || !hi) continue;
            // Strict against neighbours already scanned, non-strict against the later ones, so a flat
            // top yields one candidate.
            if (s <= up[i] || (i > 2 && s <= up[i - 1]) || (i < n - 3 && s <= up[i + 1])) continue;
            if (s < down[i] || (i > 2 && s < down[i - 1]) || (i < n - 3 && s < down[i + 1])) continue;
            out.push_back({x0 + i, y, s});
            if (out.size() > cap) {
                std::nth_element(
                    out.begin(), out.begin() + options.maxCandidates, out.end(),
                    [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });
                out.resize(static_cast<std::size_t>(options.maxCandidates));
            }
        }
        std::rotate(rows.begin(), rows.begin() + 1, rows.end());
    }
    std::sort(out.begin(), out.end(),
              [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });
    if (out.size() > static_cast<std::size_t>(options.maxCandidates))
        out.resize(static_cast<std::size_t>(std::max(options.maxCandidates, 0)));
    return out;
}

double ringBackground(const ImageView& view, int cx, int cy, double fallback) {
    std::vector<float> ring;
    ring.reserve(200);
    for (int y = cy - 8; y <= cy + 8; ++y) {
        if (y < 0 || y >= view.height) continue;
        for (int x = cx - 8; x <= cx + 8; ++x) {
            if (x < 0 || x >= view.width) continue;
            if (std::max(std::abs(x - cx), std::abs(y - cy)) < 6) continue;
            ring.push_back(view.at(x, y));
        }
    }
    if (ring.size() < 24) return fallback;
    return median(ring);
}

// The matched-filter measurement of one candidate with a given spike mask.
struct Score {
    double t = -1e300; // significance
    double flux = 0.0;
    int scale = -1;          // index into kScaleSigma
    double x = 0.0, y = 0.0; // centre estimate
    int px = 0, py = 0;      // re-centred peak, stamp coordinates
    bool leashed = false;    // the climb was stopped by its leash at (px, py), still rising
};

constexpr int kStampSide = 2 * kStampRadius + 1;

Score score(const ImageView& view, PixelRect stamp, PixelRect clipped,
            const std::vector<std::uint8_t>& spikes, double bg, double sigma, int firstScale = 0,
            int lastScale = kScales - 1) {
    constexpr int S = kStampSide;
    // Cleaned stamp: excess over the sky, weight 0 outside the frame and on spikes.
    std::array<double, S * S> d{};
    std::array<double, S * S> m{};
    for (int y = clipped.y0; y <= clipped.y1; ++y)
        for (int x = clipped.x0; x <= clipped.x1; ++x) {
            if (spikes[static_cast<std::size_t>((y - clipped.y0) * clipped.width() + (x - clipped.x0))])
                continue;
            const std::size_t i = static_cast<std::size_t>((y - stamp.y0) * S + (x - stamp.x0));
            d[i] = view.at(x, y) - bg;
            m[i] = 1.0;
        }

    // Re-centre: climb the cleaned 3x3 means to their local maximum, so a candidate drawn by a spike
    // beside a star ends on the star's own peak. Means over the pixels that are left, so the hole
    // a removed spike leaves does not push the peak away from it.
    // Only pixels of the frame can be a star's peak: a star just beyond the border lights the border
    // column most, and the mean of that column alone would otherwise draw the climb out of the frame.
    auto inFrame = [&](int x, int y) { return view.inside(stamp.x0 + x, stamp.y0 + y); };
    auto sum3 = [&](int x, int y) {
        if (!inFrame(x, y)) return -1e300;
        double s = 0.0, n = 0.0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::size_t i = static_cast<std::size_t>((y + dy) * S + x + dx);
                s += d[i];
                n += m[i];
            }
        return n > 0.0 ? s / n : -1e300;
    };
    int px = kStampRadius, py = kStampRadius;
    double here = sum3(px, py);
    for (int step = 0; step < 4 * kClimb; ++step) {
        int bx = px, by = py;
        double best = here;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = px + dx, ny = py + dy;
                if (std::abs(nx - kStampRadius) > kClimb || std::abs(ny - kStampRadius) > kClimb) continue;
                const double v = sum3(nx, ny);
                if (v > best) {
                    best = v;
                    bx = nx;
                    by = ny;
                }
            }
        if (bx == px && by == py) break;
        px = bx;
        py = by;
        here = best;
    }

    Score out;
    // A climb stopped by its leash is still on a slope; the caller goes on from there.
    out.px = px;
    out.py = py;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if ((dx != 0 || dy != 0) && sum3(px + dx, py + dy) > here) {
                out.leashed = true;
                return out;
            }
    // The sky is fitted along with the star: each filter is made zero-sum over the stamp's usable
    // pixels, so an error in the sky estimate does not leak into the significance (for the widest
    // filter it would otherwise add about as much noise as the pixels themselves), at the price of
    // a few per cent of signal.
    double skySum = 0.0, usable = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        skySum += d[i];
        usable += m[i];
    }
    if (usable < 1.0) return out;
    const KernelTable& table = kernels();
    for (int s = firstScale; s <= lastScale; ++s)
        for (int phy = 0; phy < 2; ++phy)
            for (int phx = 0; phx < 2; ++phx) {
                const Kernel1D& kx = table.k[s][phx];
                const Kernel1D& ky = table.k[s][phy];
                const int r = kx.radius;
                double num = 0.0, den = 0.0, mass = 0.0;
                for (int dy = -r; dy <= r; ++dy) {
                    const std::size_t row = static_cast<std::size_t>((py + dy) * S + px);
                    double rn = 0.0, rd = 0.0, rm = 0.0;
                    for (int dx = -r; dx <= r; ++dx) {
                        const std::size_t i = row + static_cast<std::size_t>(dx);
                        const std::size_t k = static_cast<std::size_t>(dx + r);
                        rn += kx.w[k] * d[i];
                        rd += kx.w2[k] * m[i];
                        rm += kx.w[k] * m[i];
                    }
                    const std::size_t k = static_cast<std::size_t>(dy + r);
                    num += ky.w[k] * rn;
                    den += ky.w2[k] * rd;
                    mass += ky.w[k] * rm;
                }
                const double norm = den - mass * mass / usable;
                if (!(norm > 0.0)) continue;
                const double excess = num - mass * skySum / usable;
                const double t = excess / (sigma * std::sqrt(norm));
                if (t > out.t) {
                    out.t = t;
                    out.flux = excess / norm;
                    out.scale = s;
                    out.x = stamp.x0 + px + 0.5 + kPhase[phx];
                    out.y = stamp.y0 + py + 0.5 + kPhase[phy];
                }
            }
    return out;
}

// The detection a score stands for.
StarDetection describe(const ImageView& view, const Score& sc, PixelRect stamp, PixelRect clipped,
                       const std::vector<std::uint8_t>& spikes, double bg, double sigma) {
    StarDetection out;
    out.found = true;
    out.snr = sc.t;
    out.flux = sc.flux;
    out.psfSigma = kScaleSigma[sc.scale];
    out.scale = sc.scale;
    out.peakX = stamp.x0 + sc.px;
    out.peakY = stamp.y0 + sc.py;
    out.x = sc.x;
    out.y = sc.y;
    out.background = bg;
    out.noise = sigma;
    const int cx = stamp.x0 + sc.px, cy = stamp.y0 + sc.py;
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x) {
            if (!view.inside(x, y)) continue;
            // The tip of a barely saturated star is a thin saturated ridge, masked like a spike.
            if (std::abs(x - cx) <= 1 && std::abs(y - cy) <= 1 && view.saturatedAt(x, y)) out.saturated = true;
            if (spikes[static_cast<std::size_t>((y - clipped.y0) * clipped.width() + (x - clipped.x0))])
                continue;
            if (std::abs(x - cx) <= 1 && std::abs(y - cy) <= 1)
                out.peak = std::max(out.peak, double(view.at(x, y)));
            if (view.saturatedAt(x, y)) out.saturated = true;
        }
    return out;
}

StarDetection examine(const ImageView& view, Candidate c, double blockLevel, double sigma, PixelRect allowed,
                      const SearchOptions& options) {
    StarDetection out;
    // A candidate drawn by a spike or a track may lie further from the star than one climb reaches:
    // a climb stopped by its leash goes on from where it stopped, twice at most.
    for (int hop = 0; hop < 3; ++hop) {
        const double bg = ringBackground(view, c.x, c.y, blockLevel);
        const PixelRect stamp{c.x - kStampRadius, c.y - kStampRadius, c.x + kStampRadius, c.y + kStampRadius};
        const PixelRect clipped = clipToImage(view, stamp);
        std::vector<std::uint8_t> spikes = spikeMask(view, clipped, bg, sigma);
        Score sc = score(view, stamp, clipped, spikes, bg, sigma);
        if (sc.leashed) {
            c.x = stamp.x0 + sc.px;
            c.y = stamp.y0 + sc.py;
            continue;
        }
        if (!(sc.t >= options.detectionSigma)) return out;
        // Now that the star's width is known, a spike on its wing that the general test let through
        // (any star may be as sharp as FWHM 1.2 px) stands out against the wider profile.
        if (sc.scale > 0) {
            std::vector<std::uint8_t> wide = spikeMask(view, clipped, bg, sigma, kScaleSigma[sc.scale - 1]);
            if (wide != spikes) {
                spikes = std::move(wide);
                sc = score(view, stamp, clipped, spikes, bg, sigma);
                if (sc.leashed || !(sc.t >= options.detectionSigma)) return out;
            }
        }
        const int cx = stamp.x0 + sc.px, cy = stamp.y0 + sc.py;
        if (cx < allowed.x0 || cx > allowed.x1 || cy < allowed.y0 || cy > allowed.y1) return out;
        return describe(view, sc, stamp, clipped, spikes, bg, sigma);
    }
    return out;
}

// The matched-filter flux of a detection with one filter width, for comparing two stars close
// enough that the wider filter of one takes in light of the other.
double fluxAtScale(const ImageView& view, const StarDetection& d, int scale) {
    const double bg = ringBackground(view, d.peakX, d.peakY, d.background);
    const PixelRect stamp{d.peakX - kStampRadius, d.peakY - kStampRadius, d.peakX + kStampRadius,
                          d.peakY + kStampRadius};
    const PixelRect clipped = clipToImage(view, stamp);
    const std::vector<std::uint8_t> spikes = spikeMask(view, clipped, bg, d.noise);
    const Score sc = score(view, stamp, clipped, spikes, bg, d.noise, scale, scale);
    return sc.scale == scale ? sc.flux : 0.0;
}

} // namespace

double smoothnessLimit(double sharpestSigma) {
    // Tabled once on a grid of sigmas; a sigma between grid points takes the sharper one's limit.
    constexpr double kStep = 0.05, kFirst = 0.3;
    constexpr int kCount = 80; // up to 4.25 px
    static const std::array<double, kCount> table = [] {
        std::array<double, kCount> t{};
        for (int k = 0; k < kCount; ++k) {
            const double sigma = kFirst + kStep * k, f = 1.0 / (std::sqrt(2.0) * sigma);
            auto part = [f](double a) { return 0.5 * (std::erf((a + 1.0) * f) - std::erf(a * f)); };
            double worst = 1.0;
            for (int phase = 0; phase <= 20; ++phase)
                for (int offset = 0; offset <= 5; ++offset) {
                    const double a = offset - phase / 20.0; // left edge of the pixel, from the centre
                    const double left = part(a - 1.0), mid = part(a), right = part(a + 1.0);
                    if (left > 1e-12 && right > 1e-12) worst = std::max(worst, mid / std::sqrt(left * right));
                }
            t[static_cast<std::size_t>(k)] = worst;
        }
        return t;
    }();
    if (!(sharpestSigma >= kFirst)) return table[0];
    const int k = std::min(kCount - 1, static_cast<int>(std::floor((sharpestSigma - kFirst) / kStep)));
    return table[static_cast<std::size_t>(k)];
}

std::vector<std::uint8_t> spikeMask(const ImageView& view, PixelRect rect, double background, double noise,
                                    double sharpestSigma) {
    const int w = rect.width();
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * static_cast<std::size_t>(rect.height()), 0);
    if (rect.empty() || !view.valid()) return mask;
    const double limit = kSpikeSigmas * noise;
    const double ratio = kSpikeMargin * smoothnessLimit(sharpestSigma);
    const float top = static_cast<float>(background + limit);
    // The values the tests read: the image, with spikes already found replaced by the median of
    // their other neighbours (what the sky or the star beneath them shows), so that a spike's
    // neighbours are judged against the scene and not against the spike.
    const PixelRect work = clipToImage(view, {rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2});
    const int ww = work.width();
    std::vector<float> value;
    std::vector<std::uint8_t> cleaned;
    auto at = [&](int x, int y) {
        if (!value.empty() && x >= work.x0 && x <= work.x1 && y >= work.y0 && y <= work.y1)
            return value[static_cast<std::size_t>((y - work.y0) * ww + (x - work.x0))];
        return view.at(x, y);
    };
    // A neighbour's excess for the tests: Gone beyond the border, Clipped when saturated (its value
    // is unknown).
    enum class Side { Here, Gone, Clipped };
    auto neighbour = [&](int x, int y, double& e) {
        if (!view.inside(x, y)) return Side::Gone;
        if (view.saturatedAt(x, y)) return Side::Clipped;
        e = std::max(0.0, double(at(x, y)) - background) + noise;
        return Side::Here;
    };
    // lines: 1 = the row, 2 = the column, 3 = both; ratioLimit: the sharpness test's limit.
    auto isSpike = [&](int x, int y, int lines, double ratioLimit) {
        // A saturated pixel with no saturated neighbour along a row or a column is a thin ridge: a
        // track, a hot pixel, or the tip of a barely saturated star (whose saturated pixels no
        // measurement uses anyway). How far it stands above the sky does not matter: on a bright
        // sky an 8-bit camera saturates only a few noise sigmas above it.
        if (view.saturatedAt(x, y)) {
            double e = 0.0;
            auto thin = [&](int dx, int dy) {
                return neighbour(x - dx, y - dy, e) != Side::Clipped && neighbour(x + dx, y + dy, e) != Side::Clipped;
            };
            if (thin(1, 0) || thin(0, 1)) return true;
        }
        const double excess = double(view.at(x, y)) - background;
        if (excess <= limit) return false;
        // Along one line: too sharp for the narrowest star, or a kink no star has on either side;
        // where one side cannot be seen (beyond the border, or saturated), the kink on the other.
        auto stands = [&](int dx, int dy) {
            double a = 0.0, b = 0.0, a2 = 0.0, b2 = 0.0;
            const Side sa = neighbour(x - dx, y - dy, a), sb = neighbour(x + dx, y + dy, b);
            if (sa != Side::Here && sb != Side::Here) return sa == Side::Gone && sb == Side::Gone;
            const bool hasA2 = sa == Side::Here && neighbour(x - 2 * dx, y - 2 * dy, a2) == Side::Here;
            const bool hasB2 = sb == Side::Here && neighbour(x + 2 * dx, y + 2 * dy, b2) == Side::Here;
            if (sa != Side::Here) return hasB2 && excess > limit + kOneSidedMargin * b * b / b2;
            if (sb != Side::Here) return hasA2 && excess > limit + kOneSidedMargin * a * a / a2;
            if (excess > limit + ratioLimit * std::sqrt(a * b)) return true;
            return hasA2 && hasB2 && excess > limit + kConcaveMargin * a * a / a2 &&
                   excess > limit + kConcaveMargin * b * b / b2;
        };
        return ((lines & 1) && stands(1, 0)) || ((lines & 2) && stands(0, 1));
    };
    std::vector<int> fresh;
    for (int y = rect.y0; y <= rect.y1; ++y) {
        const float* row = view.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width);
        for (int x = rect.x0; x <= rect.x1; ++x)
            if ((row[x] > top || view.saturatedAt(x, y)) && isSpike(x, y, 3, ratio))
                fresh.push_back((y - rect.y0) * w + (x - rect.x0));
    }
    // A spike's neighbours are looked at again, along the line through it, with the spike replaced:
    // the weaker half of a track that crosses pixels at a slant leaned on the stronger half, and is
    // no star either. With the general sharpness limit: a star's pixel beside a spike on its core
    // must not be taken for a spike in turn (the median that replaces the spike is lower than the
    // core it hid).
    const double generalRatio = kSpikeMargin * smoothnessLimit(kSharpestStarSigma);
    for (int round = 0; round < 8 && !fresh.empty(); ++round) {
        if (value.empty()) {
            value.resize(static_cast<std::size_t>(ww) * static_cast<std::size_t>(work.height()));
            cleaned.assign(value.size(), 0);
            for (int y = work.y0; y <= work.y1; ++y)
                for (int x = work.x0; x <= work.x1; ++x)
                    value[static_cast<std::size_t>((y - work.y0) * ww + (x - work.x0))] = view.at(x, y);
        }
        for (int k : fresh) {
            mask[static_cast<std::size_t>(k)] = 1;
            const int x = rect.x0 + k % w, y = rect.y0 + k / w;
            cleaned[static_cast<std::size_t>((y - work.y0) * ww + (x - work.x0))] = 1;
        }
        for (int k : fresh) {
            const int x = rect.x0 + k % w, y = rect.y0 + k / w;
            std::array<float, 8> around{};
            std::size_t n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if ((dx == 0 && dy == 0) || u < work.x0 || u > work.x1 || v < work.y0 || v > work.y1) continue;
                    const std::size_t i = static_cast<std::size_t>((v - work.y0) * ww + (u - work.x0));
                    if (!cleaned[i]) around[n++] = value[i];
                }
            if (n == 0) continue;
            std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(n / 2),
                             around.begin() + static_cast<std::ptrdiff_t>(n));
            value[static_cast<std::size_t>((y - work.y0) * ww + (x - work.x0))] = around[n / 2];
        }
        std::vector<int> next;
        for (int k : fresh) {
            const int fx = rect.x0 + k % w, fy = rect.y0 + k / w;
            const int nx[4] = {fx - 1, fx + 1, fx, fx}, ny[4] = {fy, fy, fy - 1, fy + 1};
            for (int q = 0; q < 4; ++q) {
                const int x = nx[q], y = ny[q];
                if (x < rect.x0 || x > rect.x1 || y < rect.y0 || y > rect.y1) continue;
                const int idx = (y - rect.y0) * w + (x - rect.x0);
                if (mask[static_cast<std::size_t>(idx)] || std::find(next.begin(), next.end(), idx) != next.end())
                    continue;
                if ((view.at(x, y) > top || view.saturatedAt(x, y)) && isSpike(x, y, q < 2 ? 1 : 2, generalRatio))
                    next.push_back(idx);
            }
        }
        fresh = std::move(next);
    }
    for (int k : fresh)
        mask[static_cast<std::size_t>(k)] = 1;
    return mask;
}

std::vector<StarDetection> findStars(const ImageView& view, PixelRect searchRect, const SearchOptions& options) {
    std::vector<StarDetection> found;
    if (!view.valid() || view.width < 5 || view.height < 5) return found;
    // Candidates keep 2 px from the border so the 5x5 prefilter never leaves the frame.
    PixelRect cand = clipToImage(view, searchRect);
    cand.x0 = std::max(cand.x0, 2);
    cand.y0 = std::max(cand.y0, 2);
    cand.x1 = std::min(cand.x1, view.width - 3);
    cand.y1 = std::min(cand.y1, view.height - 3);
    if (cand.empty()) return found;

    const PixelRect region = clipToImage(view, {cand.x0 - 6, cand.y0 - 6, cand.x1 + 6, cand.y1 + 6});
    const BlockLevels levels = blockLevels(view, region);
    const std::vector<Candidate> candidates = prefilter(view, cand, levels, options);
    // A star's peak may lie a climb's length outside the rectangle its candidate was found in (and
    // on the frame's border rows and columns, where no candidate starts).
    const PixelRect allowed =
        clipToImage(view, {cand.x0 - kClimb, cand.y0 - kClimb, cand.x1 + kClimb, cand.y1 + kClimb});
    for (const Candidate& c : candidates) {
        const StarDetection d = examine(view, c, levels.at(c.x, c.y), levels.sigma, allowed, options);
        if (!d.found) continue;
        // Several candidates may climb to the same star.
        bool again = false;
        for (StarDetection& f : found)
            if (f.peakX == d.peakX && f.peakY == d.peakY) {
                if (d.snr > f.snr) f = d;
                again = true;
            }
        if (!again) found.push_back(d);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const StarDetection& a, const StarDetection& b) { return a.flux > b.flux; });
    if (found.empty()) return found;
    // A close pair: the wider filter that suits one star best may take in light of the other and
    // make the fainter one look brighter. Close contests are decided with the narrower filter.
    std::size_t best = 0;
    for (std::size_t k = 1; k < found.size(); ++k) {
        const StarDetection& d = found[k];
        const StarDetection& b = found[best];
        const double apart = std::hypot(d.x - b.x, d.y - b.y);
        const double reach = 4.0 * kFwhmPerSigmaSearch * std::max(d.psfSigma, b.psfSigma);
        if (apart < 1.0 || apart > reach || d.flux < 0.3 * b.flux || d.scale == b.scale) continue;
        const int common = std::min(d.scale, b.scale);
        if (fluxAtScale(view, d, common) > fluxAtScale(view, b, common)) best = k;
    }
    std::rotate(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(best),
                found.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    return found;
}

StarDetection findBrightestStar(const ImageView& view, PixelRect searchRect, const SearchOptions& options) {
    const std::vector<StarDetection> found = findStars(view, searchRect, options);
    return found.empty() ? StarDetection{} : found.front();
}

} // namespace orrinel
