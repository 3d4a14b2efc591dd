/*
 * Helpers that feed a synthetic frame in the way a camera would: open the stack at its size, fill
 * the camera buffer, and stack it unless it starts a new image.
 */
#pragma once
// Loading synthetic frames into an ImageLib the way a camera does.

#include "imagelib/ImageLib.h"
#include "sim/StarFrame.h"

#include <cstring>

namespace orrinel::test {

inline void loadFrame(ImageLib& lib, const sim::Frame& frame, bool newImage = true) {
    lib.OpenStack(frame.width, frame.height, frame.bitsPerPixel);
    const auto bytes = frame.bytes();
    std::uint8_t* dst = lib.GetBufPointer(newImage);
    // On a size mismatch the buffer is left as it was, so the frame is not loaded.
    if (dst && bytes.size() == lib.GetBufSize()) std::memcpy(dst, bytes.data(), bytes.size());
    if (!newImage) lib.StackImage();
}

inline sim::FrameSpec skySpec(int w = 160, int h = 120, std::uint64_t seed = 1) {
    sim::FrameSpec frameSpec;
    frameSpec.width = w;
    frameSpec.height = h;
    frameSpec.background = 100.0;
    frameSpec.readNoise = 5.0;
    frameSpec.seed = seed;
    return frameSpec;
}

} // namespace orrinel::test
