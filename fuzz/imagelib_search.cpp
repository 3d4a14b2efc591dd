// Random frames, windows and calls into the image library: nothing may crash or read out of bounds.
// Input layout: width-1 (1 byte), height-1 (1 byte), flags (1 byte), then call records of 9 bytes
// (op, size, x and y as int16, radius), then the pixel bytes.
#include "imagelib/ImageLib.h"

#include <QPainter>

#include <cstdint>
#include <cstring>

namespace {

std::int16_t i16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int width = data[0] + 1;
    const int height = data[1] + 1;
    const int flags = data[2];
    const int bits = (flags & 1) ? 16 : 8;
    data += 3;
    size -= 3;
    const std::size_t nCalls = std::min<std::size_t>((flags >> 1) & 7, size / 9);
    const std::uint8_t* calls = data;
    data += nCalls * 9;
    size -= nCalls * 9;

    orrinel::ImageLib lib;
    if (lib.OpenStack(width, height, bits) != orrinel::ImageStatus::Ok) return 0;
    std::uint8_t* buf = lib.GetBufPointer(true);
    const std::size_t bytes = lib.GetBufSize();
    // Repeat the input over the frame so small inputs still make full frames.
    for (std::size_t i = 0; i < bytes && size > 0; ++i) buf[i] = data[i % size];
    if (flags & 0x10) {
        lib.MakeDarkFrame();
        std::uint8_t* b2 = lib.GetBufPointer(true);
        for (std::size_t i = 0; i < bytes && size > 0; ++i) b2[i] = static_cast<std::uint8_t>(data[(i * 7) % size] ^ 0x5A);
    }
    if (flags & 0x20) {
        std::uint8_t* s = lib.GetBufPointer(false);
        for (std::size_t i = 0; i < bytes && size > 0; ++i) s[i] = data[(i * 3) % size];
        lib.StackImage();
    }

    lib.calculateSigma();
    lib.FindMaxHell(0, 0, 0);
    lib.calculateGaussSub();
    for (std::size_t c = 0; c < nCalls; ++c) {
        const std::uint8_t* r = calls + c * 9;
        const int op = r[0] % 6;
        const int win = i16(r + 1);
        const float x = i16(r + 3) / 8.0f, y = i16(r + 5) / 8.0f;
        switch (op) {
        case 0:
        case 1:
            if (lib.FindMaxHell(win % 64, x, y) >= 1.0f) {
                lib.calculateGausshape();
                lib.calculateGaussSub();
                lib.Get_MaxHell();
            }
            break;
        case 2:
            lib.CalcAreaHell(x, y, static_cast<float>(r[7]));
            break;
        case 3: {
            QImage box(200, 200, QImage::Format_RGB32);
            QPainter p(&box);
            lib.DisplayImageZoom(p, static_cast<int>(x), static_cast<int>(y));
            break;
        }
        case 4: {
            std::uint16_t row[300];
            for (int i = 0; i < 300; ++i) row[i] = static_cast<std::uint16_t>(r[(i % 5) + 3] * 257);
            lib.GetLine(row, r[7] + 40, i16(r + 1) % 300, r[8] & 1);
            break;
        }
        default:
            lib.setscalefactor(r[8] / 16.0f);
            QImage target;
            lib.DisplayImage(target);
            break;
        }
    }
    return 0;
}
