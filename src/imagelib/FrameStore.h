#pragma once
// Frame storage: the camera buffers, the stacked current image and the dark frame.
//
// A frame reaches the store in one of three ways, always into one of two staging buffers chosen
// by the new-image flag (true = the first frame of an image, false = a frame to be stacked onto it):
//   - a camera writes a whole frame into buffer(flag): width * height * bytesPerPixel bytes,
//     row-major, 8-bit or little-endian 16-bit;
//   - row by row with loadRow(); rows not written keep their previous values;
//   - loadGrey8() from an 8-bit picture (the displayed bitmap), scaled to the store's depth.
// A staged new frame becomes the current image on commitPending(); a staged stacking frame is added
// to it by stack(). The current image is the sum of its frames in a float accumulator, exact for
// every integer up to 2^24 (256 full-scale 16-bit frames) and never overflowing beyond that.
// While a dark frame (the mean of the image it was taken from) is held, view() shows the image
// minus frames * dark, clamped at 0.

#include "imagelib/ImageView.h"

#include <cstdint>
#include <vector>

namespace orrinel {

enum class ImageStatus {
    Ok = 0,
    NotOpen,      // no OpenStack yet (or after CloseStack)
    BadSize,      // width or height outside 1..8192
    BadDepth,     // bits per pixel other than 8 or 16
    SizeMismatch, // a picture or row that does not fit the open frame size
    NoFrame,      // nothing loaded to work on
    BadArgument,  // null pointer, NaN, row number outside the frame
};

class FrameStore {
public:
    static constexpr int kMaxSide = 8192;

    ImageStatus open(int width, int height, int bitsPerPixel);
    void close();

    bool isOpen() const { return width_ > 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    int bitsPerPixel() const { return bits_; }
    int bytesPerPixel() const { return bits_ == 16 ? 2 : 1; }
    std::size_t frameBytes() const { return staging_[0].size(); }
    std::size_t pixelCount() const {
        return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    }
    float maxRaw() const { return bits_ == 16 ? 65535.0f : 255.0f; }

    // Staging buffer of one frame; marks it as holding a frame. nullptr when not open.
    std::uint8_t* buffer(bool newImage);
    ImageStatus loadRow(const std::uint16_t* row, int count, int rowNumber, bool newImage);
    ImageStatus loadGrey8(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                          bool newImage);

    // Takes a staged new frame as the current image; false when none was staged.
    bool commitPending();
    // Adds the staged stacking frame to the current image; false when there is none or no image.
    bool stack();

    bool makeDark();
    void deleteDark();
    bool hasDark() const { return !dark_.empty(); }
    bool hasImage() const { return frames_ > 0; }
    int frames() const { return frames_; }

    // The current image, dark-subtracted while a dark frame is held. Invalid when there is none.
    ImageView view();

private:
    void take(int slot, bool add);
    void invalidate() { workValid_ = false; }

    int width_ = 0;
    int height_ = 0;
    int bits_ = 16;
    std::vector<std::uint8_t> staging_[2]; // [0] new image, [1] stacking frame
    bool staged_[2] = {false, false};
    std::vector<float> sum_;  // sum of the image's frames
    std::vector<float> dark_; // mean dark frame, one frame's worth
    std::vector<float> work_; // sum_ - frames_ * dark_, clamped at 0
    int frames_ = 0;
    bool workValid_ = false;
};

} // namespace orrinel
