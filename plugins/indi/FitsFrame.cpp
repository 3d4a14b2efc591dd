/*
 * Decodes an in-memory FITS image into a Frame using CFITSIO's memory-file interface. decodeFits
 * checks the SIMPLE card and opens the bytes read-only. It then reads the image parameters, checks
 * the sides against kMaxFrameSide and, through dataPresent, checks that the header's data fits in
 * the given size. Finally it reads the first plane, either as 8-bit or as unsigned 16-bit. Every
 * refusal leaves ok false, an empty frame and a reason in error.
 */
#include "FitsFrame.h"

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orrinel::indi {
namespace {

std::string fitsError(const char* what, int status) {
    // FLEN_STATUS is CFITSIO's buffer size for the short status text that fits_get_errstatus
    // writes.
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return std::string(what) + ": " + text;
}

// True when all the image data the header announces lies within the `size` bytes.
bool dataPresent(fitsfile* file, int bitpix, const long axes[3], std::size_t size, std::string& error) {
    int status = 0;
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    if (fits_get_hduaddrll(file, &headStart, &dataStart, &dataEnd, &status)) {
        error = fitsError("FITS image unreadable", status);
        return false;
    }
    // Bytes of data the header announces. For example, 640 x 480 at BITPIX 16 with two axes gives
    // 640*480*1*2 = 614400. The max(1, ...) stops a zero third axis from making the total 0.
    const LONGLONG bytes = static_cast<LONGLONG>(axes[0]) * axes[1] * std::max(1L, axes[2]) * (std::abs(bitpix) / 8);
    // dataStart is where the data begins, after the header blocks. With one 2880-byte header, the
    // example above needs at least 617280 bytes.
    if (dataStart < 0 || dataStart + bytes > static_cast<LONGLONG>(size)) {
        error = "FITS image unreadable: " + std::to_string(size) + " bytes where the header announces " +
                std::to_string(dataStart + bytes);
        return false;
    }
    return true;
}

} // namespace

DecodedFrame decodeFits(const void* data, std::size_t size) {
    DecodedFrame out;
    // A FITS file starts with a 2880-byte header block whose first card is SIMPLE = T.
    if (!data || size < 2880 || std::memcmp(data, "SIMPLE  =", 9) != 0) {
        out.error = "not a FITS image";
        return out;
    }
    // Opened read-only and without a reallocation function, CFITSIO reads the bytes in place.
    void* memory = const_cast<void*>(data);
    std::size_t memorySize = size;
    fitsfile* file = nullptr;
    int status = 0;
    // When the open fails no file exists, so this return skips the close below.
    if (fits_open_memfile(&file, "frame.fits", READONLY, &memory, &memorySize, 0, nullptr, &status)) {
        out.error = fitsError("not a readable FITS image", status);
        return out;
    }
    int bitpix = 0;
    int naxis = 0;
    // axes[2] starts at 1 for two-axis images. Reading up to three axes lets a colour cube
    // through, and count below covers only its first plane.
    long axes[3] = {0, 0, 1};
    if (fits_get_img_param(file, 3, &bitpix, &naxis, axes, &status)) {
        out.error = fitsError("FITS header unreadable", status);
    } else if (naxis < 2 || naxis > 3 || axes[0] < 1 || axes[1] < 1 || axes[0] > kMaxFrameSide ||
               axes[1] > kMaxFrameSide) {
        out.error = "FITS image of unusable dimensions (" + std::to_string(naxis) + " axes, " +
                    std::to_string(axes[0]) + " x " + std::to_string(axes[1]) + ")";
    } else if (!dataPresent(file, bitpix, axes, size, out.error)) {
        // CFITSIO's memory files trust the header: an image cut short would be read past the
        // end of the bytes we were given.
    } else {
        Frame& f = out.frame;
        f.width = static_cast<int>(axes[0]);
        f.height = static_cast<int>(axes[1]);
        // Only BYTE_IMG stays 8-bit. Every other BITPIX (16-bit, 32-bit, floating point) is
        // delivered as 16-bit.
        f.depth = bitpix == BYTE_IMG ? 8 : 16;
        const long count = axes[0] * axes[1];
        // CFITSIO counts pixels from 1, so reading count pixels from {1,1,1} covers exactly the
        // first plane.
        long first[3] = {1, 1, 1};
        int anyNull = 0;
        try {
            // The resize may throw std::bad_alloc for a large frame; the catch below turns that
            // into a refusal.
            f.pixels.resize(f.bytes());
            if (bitpix == BYTE_IMG) {
                fits_read_pix(file, TBYTE, first, count, nullptr, f.pixels.data(), &anyNull, &status);
            } else if (bitpix == SHORT_IMG || bitpix == USHORT_IMG) {
                std::vector<unsigned short> v(static_cast<std::size_t>(count));
                // Reading as TUSHORT makes CFITSIO apply BSCALE and BZERO, so a signed image with
                // BZERO 32768 comes out as 0..65535. Values out of range set NUM_OVERFLOW.
                fits_read_pix(file, TUSHORT, first, count, nullptr, v.data(), &anyNull, &status);
                // The copy keeps native byte order, which is the layout the frame promises.
                std::memcpy(f.pixels.data(), v.data(), f.bytes());
            } else {
                std::vector<double> v(static_cast<std::size_t>(count));
                fits_read_pix(file, TDOUBLE, first, count, nullptr, v.data(), &anyNull, &status);
                std::vector<unsigned short> u(v.size());
                std::transform(v.begin(), v.end(), u.begin(), [](double x) {
                    // NaN, infinities, zero and negatives become 0. Other values are capped and
                    // rounded half up: 12.6 gives 13 and 70000 gives 65535.
                    if (!std::isfinite(x) || x <= 0.0) return static_cast<unsigned short>(0);
                    return static_cast<unsigned short>(std::min(x, 65535.0) + 0.5);
                });
                std::memcpy(f.pixels.data(), u.data(), f.bytes());
            }
            if (status == NUM_OVERFLOW) status = 0; // clipped values are fine
            if (status != 0) {
                out.error = fitsError("FITS image data unreadable", status);
                f.pixels.clear();
            } else {
                out.ok = true;
            }
        } catch (const std::bad_alloc&) {
            out.error = "out of memory";
        }
    }
    int closeStatus = 0;
    // This close runs on every path after a successful open. Its status is ignored because the
    // outcome is already decided.
    fits_close_file(file, &closeStatus);
    // Any failure, including bad_alloc after the resize, returns an empty Frame so no half-filled
    // pixels reach the caller.
    if (!out.ok) out.frame = Frame{};
    return out;
}

} // namespace orrinel::indi
