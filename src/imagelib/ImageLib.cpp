/*
 * Implements ImageLib on top of its FrameStore: frames come in through OpenStack, GetBufPointer,
 * GetLine or LoadDisplay, and every reader takes the current pixels through view(), which first
 * commits any frame waiting in the store. Whenever the pixels may change, frameChanged() drops the
 * cached display stretch and grey picture, so the next draw rebuilds them. FindMaxHell resets and
 * then fills the shared star state (star_, detection_, gaussian_). calculateGausshape and
 * calculateGaussSub read that state and fit the star only once per search, so a search must come
 * before them.
 */
#include "imagelib/ImageLib.h"

#include "imagelib/FitsWriter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orrinel {

// Each pixel reader goes through here, so a committed frame always invalidates the cached stretch
// and picture before anything is drawn or measured.
ImageView ImageLib::view() {
    // Any new frame a camera has written is taken here, so every reader sees it.
    if (store_.commitPending()) frameChanged();
    return store_.view();
}

ImageStatus ImageLib::OpenStack(int width, int height, int bitsPerPixel) {
    // Reopening with the same geometry keeps the last star and the caches. Any change of width,
    // height or bits clears them. For example, OpenStack(1280, 960, 16) twice in a row resets
    // nothing the second time.
    const bool same = store_.isOpen() && width == store_.width() && height == store_.height() &&
                      bitsPerPixel == store_.bitsPerPixel();
    const ImageStatus s = store_.open(width, height, bitsPerPixel);
    if (!same) {
        star_ = {};
        detection_ = {};
        fitDone_ = false;
        frameChanged();
    }
    return s;
}

void ImageLib::CloseStack() {
    store_.close();
    star_ = {};
    detection_ = {};
    fitDone_ = false;
    frameChanged();
    picture_ = QImage();
}

ImageStatus ImageLib::LoadDisplay(const QImage& picture, bool newImage) {
    if (picture.isNull()) return ImageStatus::BadArgument;
    if (!store_.isOpen()) {
        // A picture that arrives before any size was announced brings its own.
        const ImageStatus s = OpenStack(picture.width(), picture.height(), 8);
        if (s != ImageStatus::Ok) return s;
    }
    // Any picture format is turned into 8-bit grey first, and the stride is passed as bytesPerLine
    // because QImage rows can be padded past the width.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ImageStatus s = store_.loadGrey8(grey.constBits(), grey.width(), grey.height(),
                                           static_cast<std::size_t>(grey.bytesPerLine()), newImage);
    // Only a new image is committed at once; a frame meant for stacking waits for StackImage().
    if (s == ImageStatus::Ok && newImage) {
        store_.commitPending();
        frameChanged();
    }
    return s;
}

std::uint8_t* ImageLib::GetBufPointer(bool newImage) {
    if (!newImage) view(); // a new frame written earlier must be in place before this one is stacked
    // The caller writes straight into the returned buffer, so the caches are dropped before any of
    // those pixels change.
    frameChanged();
    return store_.buffer(newImage);
}

ImageStatus ImageLib::GetLine(const std::uint16_t* row, int count, int rowNumber, bool newImage) {
    if (!newImage) view();
    const ImageStatus s = store_.loadRow(row, count, rowNumber, newImage);
    if (s == ImageStatus::Ok) frameChanged();
    return s;
}

bool ImageLib::StackImage() {
    const bool added = store_.stack();
    if (added) frameChanged();
    return added;
}

bool ImageLib::MakeDarkFrame() {
    // A new frame still pending is committed first, so it is that frame that becomes the dark.
    view();
    const bool stored = store_.makeDark();
    frameChanged();
    return stored;
}

void ImageLib::DeleteDarkFrame() {
    store_.deleteDark();
    frameChanged();
}

const DisplayStretch& ImageLib::stretch(const ImageView& v) {
    // Computed at most once per frame and shared by both DisplayImage overloads, the zoom and
    // displayPicture, until frameChanged() clears the flag.
    if (!stretchValid_) {
        stretch_ = displayStretch(v, store_.bitsPerPixel());
        stretchValid_ = true;
    }
    return stretch_;
}

QImage ImageLib::displayPicture() {
    const ImageView v = view();
    if (!v.valid()) return {};
    if (!pictureValid_) {
        picture_ = displayGrey(v, stretch(v));
        pictureValid_ = true;
    }
    return picture_;
}

bool ImageLib::DisplayImage(QPainter& painter) {
    if (!painter.isActive()) return false;
    const QImage grey = displayPicture();
    if (grey.isNull()) return false;
    painter.drawImage(QRectF(0, 0, grey.width() * double(scaleFactor_), grey.height() * double(scaleFactor_)),
                      grey);
    return true;
}

QSize ImageLib::displaySize(int width, int height, double scale) {
    auto side = [scale](int pixels) {
        const double v = std::round(pixels * scale);
        // The negated test also catches NaN. For example, width 3 at scale 0.1 rounds to 0 and is
        // raised to 1, while a zero side or a non-positive scale gives 0.
        if (!(v >= 1.0)) return pixels > 0 && scale > 0.0 ? 1 : 0;
        // The cap keeps the cast to int from overflowing.
        return v > 1e9 ? 1000000000 : static_cast<int>(v);
    };
    return QSize(side(width), side(height));
}

bool ImageLib::DisplayImage(QImage& target) {
    const ImageView v = view();
    if (!v.valid()) return false;
    const QSize size = displaySize(v.width, v.height, double(scaleFactor_));
    const int w = size.width(), h = size.height();
    if (!(w >= 1 && h >= 1 && w <= 32768 && h <= 32768)) return false;
    // The target is reused when its size and format already match, so it is reallocated only when
    // those change.
    if (target.width() != w || target.height() != h || target.format() != QImage::Format_RGB32)
        target = QImage(w, h, QImage::Format_RGB32);
    if (target.isNull()) return false;
    return renderRgb32(v, stretch(v), double(scaleFactor_), target);
}

void ImageLib::setscalefactor(float factor) {
    if (std::isfinite(factor) && factor > 0.0f) scaleFactor_ = factor;
}

bool ImageLib::DisplayImageZoom(QPainter& painter, int x, int y) {
    if (!painter.isActive()) return false;
    const ImageView v = view();
    if (!v.valid()) return false;
    drawZoom(painter, v, stretch(v), x, y);
    return true;
}

float ImageLib::FindMaxHell(int size, float x, float y) {
    // Cleared before any early return, so a failed search never leaves the previous star or fit in
    // place.
    star_ = {};
    detection_ = {};
    fitDone_ = false;
    const ImageView v = view();
    if (!v.valid() || size < 0 || !std::isfinite(x) || !std::isfinite(y)) return 0.0f;
    PixelRect rect{0, 0, v.width - 1, v.height - 1};
    // Example: size 10 at (100.3, 50.7) gives the window {90, 40, 110, 60}. Size 0 at (0, 0) keeps
    // the whole frame.
    if (size > 0 || x != 0.0f || y != 0.0f) {
        // Far-away centres are clamped before conversion so the arithmetic cannot overflow.
        const double big = 4.0 * FrameStore::kMaxSide;
        const double cx = std::clamp(double(x), -big, big), cy = std::clamp(double(y), -big, big);
        const double s = std::min(double(size), big);
        rect = {int(std::floor(cx - s)), int(std::floor(cy - s)), int(std::floor(cx + s)),
                int(std::floor(cy + s))};
    }
    CheckedStar checked = findStar(v, rect, options_);
    detection_ = checked.detection;
    if (!detection_.found) return 0.0f;
    // Kept so calculateGausshape can hand the search's own Gaussian fit to measureStar.
    gaussian_ = std::move(checked.gaussian);
    star_.found = true;
    star_.x = float(detection_.x);
    star_.y = float(detection_.y);
    star_.flux = detection_.flux;
    star_.snr = detection_.snr;
    star_.peak = detection_.peak;
    star_.saturated = detection_.saturated;
    // A found star never returns 0, which is the not-found value.
    return float(std::max(detection_.snr, 1.0));
}

int ImageLib::Get_MaxHell() const {
    if (!star_.found || !store_.isOpen()) return 0;
    // Example: a peak of 120000 over 4 frames with maxRaw 65535 gives 30000 * 255 / 65535 = 116.7,
    // which rounds to 117.
    const double perFrame = star_.peak / std::max(store_.frames(), 1);
    return int(std::clamp(std::lround(perFrame * 255.0 / store_.maxRaw()), 0L, 255L));
}

float ImageLib::calculateSigma() {
    const ImageView v = view();
    if (!v.valid()) return 0.0f;
    noise_ = regionLevel(v, {0, 0, v.width - 1, v.height - 1}, 20000).sigma;
    // noise_ keeps the image-unit value. The caller gets it divided by the square root of the
    // frame count, so 40 over 4 frames returns 20.
    return float(noise_ / std::sqrt(double(std::max(v.frames, 1))));
}

float ImageLib::calculateGausshape() {
    if (!star_.found) return 0.0f;
    // fitDone_ is cleared by each search, OpenStack with a new size and CloseStack, so one
    // detection is fitted only once.
    if (!fitDone_) {
        fit_ = measureStar(view(), detection_, &gaussian_);
        fitDone_ = true;
    }
    // A TooFaint fit still gives a usable width; every other failure gives 0.
    if (fit_.status != FitStatus::Ok && fit_.status != FitStatus::TooFaint) return 0.0f;
    star_.fwhm = fit_.fwhm;
    return float(star_.fwhm);
}

int ImageLib::calculateGaussSub() {
    if (!star_.found) return int(FitStatus::NoStar);
    calculateGausshape();
    // The position is replaced only on Ok, so TooFaint returns its code and leaves the search
    // position in place.
    if (fit_.status != FitStatus::Ok) return int(fit_.status);
    star_.x = float(fit_.x);
    star_.y = float(fit_.y);
    star_.refined = true;
    star_.saturated = star_.saturated || fit_.saturated;
    return 0;
}

double ImageLib::CalcAreaHell(float x, float y, float radius) {
    const ImageView v = view();
    if (!v.valid() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) || radius < 0.0f)
        return 0.0;
    // The clamps keep the floor conversions below within int range.
    const double r = std::min(double(radius), 2.0 * FrameStore::kMaxSide);
    const double cx = std::clamp(double(x), -3.0 * FrameStore::kMaxSide, 3.0 * FrameStore::kMaxSide);
    const double cy = std::clamp(double(y), -3.0 * FrameStore::kMaxSide, 3.0 * FrameStore::kMaxSide);
    const PixelRect rect = clipToImage(v, {int(std::floor(cx - r)), int(std::floor(cy - r)),
                                           int(std::floor(cx + r)), int(std::floor(cy + r))});
    double sum = 0.0;
    // The empty check skips the loop when the disc lies wholly outside the frame.
    for (int j = rect.y0; j <= rect.y1 && !rect.empty(); ++j)
        for (int i = rect.x0; i <= rect.x1; ++i) {
            // Pixel centres sit at i + 0.5, so the disc test uses the same convention as the
            // positions.
            const double dx = i + 0.5 - cx, dy = j + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) sum += v.at(i, j);
        }
    return sum / std::max(v.frames, 1);
}

bool ImageLib::saveasFITS(const QString& fileName, QString* error) {
    const ImageView v = view();
    FitsInfo info;
    info.cameraBits = store_.bitsPerPixel();
    info.darkSubtracted = store_.hasDark();
    info.exposureSeconds = exposureSeconds_;
    return writeFits(fileName, v, info, error);
}

} // namespace orrinel
