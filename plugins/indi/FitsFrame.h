#pragma once
// Turns a FITS image (the bytes of an INDI BLOB) into a frame in Orrinel's buffer layout: rows in
// the order the file stores them (INDI cameras write the sensor's top row first), pixels left to
// right, 8-bit or native 16-bit unsigned values, no padding.
//
// 8-bit images stay 8-bit; 16-bit ones (signed with BZERO 32768, as cameras write them) become
// unsigned 16-bit; 32-bit and floating-point images are clipped into 0..65535. A colour cube
// (NAXIS3 > 1) gives its first plane. Anything else, a file that is not FITS, or a header that
// promises more data than there is, is refused with a reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orrinel::indi {

struct Frame {
    int width = 0;
    int height = 0;
    int depth = 0; // 8 or 16 bits per pixel
    std::vector<std::uint8_t> pixels;
    std::size_t bytes() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(depth / 8);
    }
};

struct DecodedFrame {
    bool ok = false;
    Frame frame;
    std::string error; // why it was refused
};

// The largest side accepted; Orrinel itself takes at most 16384.
constexpr int kMaxFrameSide = 16384;

DecodedFrame decodeFits(const void* data, std::size_t size);

} // namespace orrinel::indi
