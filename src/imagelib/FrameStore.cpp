/*
 * Keeps a camera image as a float sum of frames. Each frame first lands in one of two byte staging
 * buffers, slot 0 for a new image and slot 1 for a stacking frame, and is flagged as staged.
 * commitPending() turns slot 0 into a sum of one frame. stack() first commits any pending new
 * frame, then adds slot 1. makeDark() stores the mean of the current sum as a dark frame. While
 * one is held, view() serves sum minus frames times dark, cached in work_ until it goes stale.
 * Calling open() again with the same geometry keeps everything; other geometry starts empty.
 */
#include "imagelib/FrameStore.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orrinel {

ImageStatus FrameStore::open(int width, int height, int bitsPerPixel) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return ImageStatus::BadSize;
    if (bitsPerPixel != 8 && bitsPerPixel != 16) return ImageStatus::BadDepth;
    // Same size and depth: the image, the dark frame and any staged frames all stay.
    if (width == width_ && height == height_ && bitsPerPixel == bits_) return ImageStatus::Ok;
    close();
    width_ = width;
    height_ = height;
    bits_ = bitsPerPixel;
    const std::size_t bytes = pixelCount() * static_cast<std::size_t>(bytesPerPixel());
    // assign zero-fills, so rows never loaded read as 0 in the first frame.
    staging_[0].assign(bytes, 0);
    staging_[1].assign(bytes, 0);
    sum_.assign(pixelCount(), 0.0f);
    return ImageStatus::Ok;
}

void FrameStore::close() {
    width_ = height_ = 0;
    for (auto& s : staging_)
        std::vector<std::uint8_t>().swap(s);
    staged_[0] = staged_[1] = false;
    std::vector<float>().swap(sum_);
    std::vector<float>().swap(dark_);
    std::vector<float>().swap(work_);
    frames_ = 0;
    workValid_ = false;
}

std::uint8_t* FrameStore::buffer(bool newImage) {
    if (!isOpen()) return nullptr;
    const int slot = newImage ? 0 : 1;
    // The slot is marked staged at once, before the caller has written anything; the next commit
    // or stack takes whatever the buffer holds.
    staged_[slot] = true;
    return staging_[slot].data();
}

ImageStatus FrameStore::loadRow(const std::uint16_t* row, int count, int rowNumber, bool newImage) {
    if (!isOpen()) return ImageStatus::NotOpen;
    if (row == nullptr || count < 0 || rowNumber < 0 || rowNumber >= height_) return ImageStatus::BadArgument;
    const int slot = newImage ? 0 : 1;
    // Pixels beyond the frame width are ignored; a shorter row leaves the rest of that row
    // unchanged.
    const int n = std::min(count, width_);
    std::uint8_t* dst = staging_[slot].data() + static_cast<std::size_t>(rowNumber) *
                                                    static_cast<std::size_t>(width_) *
                                                    static_cast<std::size_t>(bytesPerPixel());
    if (bits_ == 16) {
        for (int x = 0; x < n; ++x) {
            // Low byte first, the same little-endian layout a camera writes into buffer().
            dst[2 * x] = static_cast<std::uint8_t>(row[x] & 0xFF);
            dst[2 * x + 1] = static_cast<std::uint8_t>(row[x] >> 8);
        }
    } else {
        for (int x = 0; x < n; ++x)
            dst[x] = static_cast<std::uint8_t>(std::min<std::uint16_t>(row[x], 255));
    }
    staged_[slot] = true;
    return ImageStatus::Ok;
}

ImageStatus FrameStore::loadGrey8(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                                  bool newImage) {
    if (!isOpen()) return ImageStatus::NotOpen;
    if (pixels == nullptr) return ImageStatus::BadArgument;
    if (width != width_ || height != height_) return ImageStatus::SizeMismatch;
    const int slot = newImage ? 0 : 1;
    std::uint8_t* dst = staging_[slot].data();
    for (int y = 0; y < height; ++y) {
        // stride is the distance in bytes between picture rows, so padded rows are skipped over.
        const std::uint8_t* src = pixels + static_cast<std::size_t>(y) * stride;
        if (bits_ == 8) {
            std::memcpy(dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), src,
                        static_cast<std::size_t>(width));
        } else {
            // 0..255 spread over the full 16-bit range, so saturation still reads as saturation.
            std::uint8_t* row = dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 2;
            for (int x = 0; x < width; ++x)
                row[2 * x] = row[2 * x + 1] = src[x];
        }
    }
    staged_[slot] = true;
    return ImageStatus::Ok;
}

namespace {

static_assert(std::endian::native == std::endian::little,
              "camera buffers are little-endian 16-bit; a big-endian host needs a byte swap in take()");

} // namespace

void FrameStore::take(int slot, bool add) {
    const std::size_t n = pixelCount();
    const std::uint8_t* src = staging_[slot].data();
    float* sum = sum_.data();
    // The caller bumps frames_ only after take, so the count for this pass is worked out here.
    // Stacking a third frame gives 3, and work = sum - 3 * dark.
    const int newFrames = add ? frames_ + 1 : 1;
    // With a dark frame held the subtracted image is produced in the same pass, so stacking and
    // dark subtraction read each pixel once.
    const bool withDark = !dark_.empty();
    if (withDark) work_.resize(n);
    const float* dark = dark_.data();
    float* work = work_.data();
    const float frames = static_cast<float>(newFrames);
    // Plain loops per case, so each one vectorises; with a dark frame the sum and the subtracted
    // image are written in the same pass.
    auto run = [&](const auto* v) {
        if (withDark) {
            if (!add) {
                for (std::size_t i = 0; i < n; ++i) {
                    const float s = static_cast<float>(v[i]);
                    sum[i] = s;
                    work[i] = std::max(s - frames * dark[i], 0.0f);
                }
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    const float s = sum[i] + static_cast<float>(v[i]);
                    sum[i] = s;
                    work[i] = std::max(s - frames * dark[i], 0.0f);
                }
            }
        } else if (!add) {
            for (std::size_t i = 0; i < n; ++i)
                sum[i] = static_cast<float>(v[i]);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                sum[i] += static_cast<float>(v[i]);
        }
    };
    if (bits_ == 16)
        run(reinterpret_cast<const std::uint16_t*>(src)); // buffers come from new[]: aligned
    else
        run(src);
    staged_[slot] = false;
    // Without a dark frame, work_ is not refreshed in this pass, so it is marked stale.
    workValid_ = withDark;
}

bool FrameStore::commitPending() {
    if (!isOpen() || !staged_[0]) return false;
    take(0, false);
    // A new image discards the previous sum; it now holds exactly one frame.
    frames_ = 1;
    return true;
}

bool FrameStore::stack() {
    commitPending();
    // A stacking frame needs an image to add to. One staged before any image has been committed
    // stays staged and is not added.
    if (!isOpen() || !staged_[1] || frames_ == 0) return false;
    take(1, true);
    ++frames_;
    return true;
}

bool FrameStore::makeDark() {
    commitPending();
    if (!hasImage()) return false;
    dark_.resize(pixelCount());
    // Mean of the frames: four frames summing to 400 at a pixel give a dark value of 100.
    const float scale = 1.0f / static_cast<float>(frames_);
    for (std::size_t i = 0; i < dark_.size(); ++i)
        dark_[i] = sum_[i] * scale;
    // The cached subtracted image was made with the old dark frame or with none.
    invalidate();
    return true;
}

void FrameStore::deleteDark() {
    std::vector<float>().swap(dark_);
    std::vector<float>().swap(work_);
    invalidate();
}

ImageView FrameStore::view() {
    commitPending();
    ImageView v;
    if (!hasImage()) return v;
    v.width = width_;
    v.height = height_;
    v.frames = frames_;
    v.raw = sum_.data();
    // Full scale of the sum: three 16-bit frames saturate at 3 * 65535 = 196605.
    v.saturation = maxRaw() * static_cast<float>(frames_);
    if (dark_.empty()) {
        v.pixels = sum_.data();
        return v;
    }
    // Rebuilt only when stale, as after makeDark(), which invalidates the cache.
    if (!workValid_) {
        work_.resize(pixelCount());
        const float n = static_cast<float>(frames_);
        const float* s = sum_.data();
        const float* d = dark_.data();
        float* w = work_.data();
        const std::size_t count = pixelCount();
        for (std::size_t i = 0; i < count; ++i)
            w[i] = std::max(s[i] - n * d[i], 0.0f);
        workValid_ = true;
    }
    v.pixels = work_.data();
    return v;
}

} // namespace orrinel
