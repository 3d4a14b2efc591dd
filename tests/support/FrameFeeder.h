/*
 * Renders a noisy 16-bit star frame (background 100, read noise 5) and writes its bytes into the
 * image library's buffer, then commits it, as if a camera had delivered it.
 */
#pragma once
// Puts synthetic star frames straight into the program's image library, as a camera would.

#include "app/AppContext.h"
#include "sim/StarFrame.h"

#include <cstring>
#include <vector>

namespace orrinel::test {

inline void feedFrame(AppContext& ctx, const std::vector<sim::SimStar>& stars, int width = 320,
                      int height = 240, std::uint64_t seed = 7) {
    sim::FrameSpec frameSpec;
    frameSpec.width = width;
    frameSpec.height = height;
    frameSpec.bitsPerPixel = 16;
    frameSpec.background = 100;
    frameSpec.readNoise = 5;
    frameSpec.seed = seed;
    const sim::Frame frame = sim::renderStarFrame(frameSpec, stars);
    // The stack is reopened only when the size differs; an existing stack of another bit depth is
    // kept.
    if (ctx.imagelib.width() != width || ctx.imagelib.height() != height)
        ctx.imagelib.OpenStack(width, height, 16);
    ctx.g.ImageWidth = width;
    ctx.g.ImageHeight = height;
    const std::vector<std::uint8_t> bytes = frame.bytes();
    std::uint8_t* buffer = ctx.imagelib.GetBufPointer(true);
    // The copy is clamped to the buffer size, so a buffer smaller than the rendered frame gets a
    // truncated image rather than an overrun.
    std::memcpy(buffer, bytes.data(), std::min(bytes.size(), ctx.imagelib.GetBufSize()));
    ctx.imagelib.CommitBuffer();
}

inline sim::SimStar star(double x, double y, double flux = 40000, double fwhm = 3.0) {
    return sim::SimStar{x, y, flux, fwhm};
}

} // namespace orrinel::test
