#pragma once
// The image-processing library: holds the current frame, stacks frames, keeps a dark frame,
// draws the image, finds and measures stars and writes FITS files. The program keeps no pixels
// of its own; it talks to one ImageLib.
//
// Calls and their order:
//   1. OpenStack(width, height, bits) whenever the camera's frame size is known or changes (a new
//      size drops the image and the dark frame); CloseStack() when the camera goes away.
//   2. Per frame, one of:
//        - GetBufPointer(newImage): the camera writes one whole frame there, width * height *
//          bytesPerPixel bytes (GetBufSize()), row-major, 8-bit or little-endian 16-bit. A frame
//          written with newImage = true becomes the current image at the next call into the
//          library (or CommitBuffer()); one written with false is added by StackImage();
//        - GetLine(row, count, rowNumber, newImage) for each row read out;
//        - LoadDisplay(picture, newImage) for a frame that arrives as a displayed picture.
//      newImage = true starts a new image; false loads a frame that StackImage() then adds to it.
//   3. MakeDarkFrame() to keep the current image as the dark frame; while one is held, every later
//      image is displayed and measured with frames x dark subtracted (clamped at 0).
//      DeleteDarkFrame() drops it.
//   4. DisplayImage(target) draws the image at setscalefactor()'s scale.
//   5. A measurement: calculateSigma() (when asked), FindMaxHell(size, x, y) up to three times,
//      Get_Xmax()/Get_Ymax(), calculateGausshape() (when asked), calculateGaussSub(), then
//      Get_Xmax()/Get_Ymax() again for the refined position, DisplayImageZoom(), Get_MaxHell().
//   6. saveasFITS(name) writes the current (stacked, dark-subtracted) image.
//
// Positions are pixels, x right and y down; pixel (i, j) covers [i, i+1) x [j, j+1), so a star
// centred on it is at (i + 0.5, j + 0.5). Any call before a frame is loaded, with absurd sizes,
// windows outside the frame or NaN arguments has a defined result (nothing found, fit failed,
// nothing drawn) and never touches memory outside its buffers.
// Not thread-safe; the measurement code below it (StarSearch, GaussFit) is reentrant.

#include "imagelib/FrameStore.h"
#include "imagelib/GaussFit.h"
#include "imagelib/ImageRender.h"
#include "imagelib/StarMeasure.h"
#include "imagelib/StarSearch.h"

#include <QImage>
#include <QString>

#include <cstdint>

class QPainter;

namespace orrinel {

// What the library knows about the last star found.
struct StarInfo {
    bool found = false;
    float x = 0.0f, y = 0.0f; // last search, then refined by a successful calculateGaussSub
    bool refined = false;     // x, y come from a successful fit
    double flux = 0.0;        // above the sky, image units
    double snr = 0.0;         // detection significance
    double fwhm = 0.0;        // pixels, from the last fit (0 until one ran)
    double peak = 0.0;        // brightest pixel of the core, image units
    bool saturated = false;   // the core reached the camera's full scale
};

class ImageLib {
public:
    // Frames.
    ImageStatus OpenStack(int width, int height, int bitsPerPixel);
    void CloseStack();
    ImageStatus LoadDisplay(const QImage& picture, bool newImage);
    std::uint8_t* GetBufPointer(bool newImage);
    std::size_t GetBufSize() const { return store_.frameBytes(); }
    bool CommitBuffer() { return store_.commitPending(); }
    ImageStatus GetLine(const std::uint16_t* row, int count, int rowNumber, bool newImage);
    bool StackImage();    // true when a frame was added
    bool MakeDarkFrame(); // true = stored
    void DeleteDarkFrame();
    bool hasDarkFrame() const { return store_.hasDark(); }
    int stackedFrames() const { return store_.frames(); }
    int width() const { return store_.width(); }
    int height() const { return store_.height(); }
    int bitsPerPixel() const { return store_.bitsPerPixel(); }

    // Display.
    // Draws into target, (re)created as RGB32 of the scaled size when it has another size.
    bool DisplayImage(QImage& target);
    // The size of the drawn image at a display scale: each side rounded to the nearest pixel (at
    // least 1). The image view sizes its picture with the same rule, so a frame never makes it
    // reallocate.
    static QSize displaySize(int width, int height, double scale);
    bool DisplayImage(QPainter& painter);
    // Display scale of the image view; a NaN, infinite or non-positive factor is ignored.
    void setscalefactor(float factor);
    float scalefactor() const { return scaleFactor_; }
    // 20 x 20 pixels around (x, y), ten times enlarged into the 200 x 200 box at the painter's origin.
    bool DisplayImageZoom(QPainter& painter, int x, int y);
    // The image as an 8-bit grey picture, the grey values DisplayImage draws (null before a frame).
    // Built when first asked for after a new frame, then kept.
    QImage displayPicture();

    // Measurement.
    // Brightest star whose peak lies within size pixels of (x, y) (a (2 size + 1)^2 window, clipped
    // to the frame); size 0 at (0, 0) searches the whole image. Returns the detection's significance
    // (at least 6) when found, 0 when not.
    float FindMaxHell(int size, float x, float y);
    float Get_Xmax() const { return star_.x; }
    float Get_Ymax() const { return star_.y; }
    // Peak of the last star on a 0..255 scale of the camera's full range (per frame); 0 without one.
    int Get_MaxHell() const;
    // Robust sky noise of the whole image per frame, camera units; also kept for the searches.
    float calculateSigma();
    // FWHM of the last star in pixels from the profile fitted to it (Gaussian or Moffat); 0 when there
    // is none or the fit fails.
    float calculateGausshape();
    // Sub-pixel refinement of the last star: 0 = success, else a FitStatus value.
    int calculateGaussSub();
    // Sum of the pixels whose centres lie within radius of (x, y), per frame, camera units.
    double CalcAreaHell(float x, float y, float radius);
    const StarInfo& lastStar() const { return star_; }
    const StarFit& lastFit() const { return fit_; }
    SearchOptions& searchOptions() { return options_; }

    // Storage.
    void setExposureTime(double seconds) { exposureSeconds_ = seconds; } // < 0: unknown
    bool saveasFITS(const QString& fileName, QString* error = nullptr);

private:
    ImageView view();
    void frameChanged() { pictureValid_ = stretchValid_ = false; }
    const DisplayStretch& stretch(const ImageView& v);

    FrameStore store_;
    SearchOptions options_;
    StarDetection detection_;
    FitResult gaussian_; // the detection's Gaussian fit, made by the search's check
    StarInfo star_;
    StarFit fit_;
    bool fitDone_ = false;
    float scaleFactor_ = 1.0f;
    double noise_ = 0.0; // last calculateSigma, image units
    double exposureSeconds_ = -1.0;
    QImage picture_;
    bool pictureValid_ = false;
    DisplayStretch stretch_;
    bool stretchValid_ = false;
};

} // namespace orrinel
