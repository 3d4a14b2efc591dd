#pragma once
// Synthetic star frames: the sky as a guide camera sees it.
//
// renderStarFrame() draws stars with a pixel-integrated Gaussian or Moffat PSF at sub-pixel positions,
// adds a sky background, Poisson photon noise and Gaussian read noise (all in electrons),
// converts to ADU with the gain, quantises to 8 or 16 bits with saturation, and sets hot pixels.
// Deterministic for a given seed. Used by the simulator plug-in, the tests and the benchmarks.

#include <cstdint>
#include <vector>

namespace orrinel::sim {

struct SimStar {
    double x = 0.0; // centre, pixels (pixel i spans [i, i+1); its centre is i + 0.5)
    double y = 0.0;
    double flux = 1e4; // total electrons over the whole PSF
    double fwhm = 3.0; // pixels
    // 0: a Gaussian profile. Above 1: a Moffat profile (1 + r^2 / alpha^2)^-beta of the same FWHM,
    // closer to real seeing (beta 2.5 to 4): a narrower core and wings that fall off as a power of r.
    double beta = 0.0;
    double fwhmY = 0.0; // pixels along y when it differs from x (non-square pixels); 0: fwhm
};

struct HotPixel {
    int x = 0;
    int y = 0;
    double electrons = 1e5;
};

struct FrameSpec {
    int width = 1280;
    int height = 960;
    int bitsPerPixel = 16;     // 8 or 16
    double background = 100.0; // sky, electrons per pixel
    double readNoise = 5.0;    // electrons RMS
    double gain = 1.0;         // electrons per ADU
    double offset = 0.0;       // ADU added before quantisation (bias)
    std::uint64_t seed = 1;
    bool noise = true; // false renders the exact expectation (tests)
};

// Pixels in row-major order; 8-bit frames use the low byte of each value (0..255).
struct Frame {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 16;
    std::vector<std::uint16_t> pixels;
    // Row-major raw bytes as a camera buffer would hold them (1 or 2 bytes per pixel, little endian).
    std::vector<std::uint8_t> bytes() const;
};

Frame renderStarFrame(const FrameSpec& frameSpec, const std::vector<SimStar>& stars,
                      const std::vector<HotPixel>& hotPixels = {});

// A cosmic-ray track from (x0, y0) to (x1, y1) (pixel coordinates as for stars), depositing
// electronsPerPixel for every pixel length of its path, shared by the pixels it crosses in
// proportion to the length it runs through each. Pass the result as hot pixels.
std::vector<HotPixel> cosmicTrack(double x0, double y0, double x1, double y1, double electronsPerPixel);

} // namespace orrinel::sim
