/*
 * Writes one image to a FITS file through CFITSIO. It first scans the pixels to choose a data type
 * that holds them exactly. It then creates a temporary file next to the target and writes the
 * header cards and the float pixels into it. Only after a clean close is that file renamed over
 * the target; on any failure the temporary file is removed. The CFITSIO calls share one status
 * value, which is checked after the header and again at the end.
 */
#include "imagelib/FitsWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fitsio.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace orrinel {

namespace {

// Turns a CFITSIO status code into the library's short message, prefixed with the code.
QString cfitsioText(int status) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return QStringLiteral("CFITSIO error %1: %2").arg(status).arg(QString::fromLatin1(text));
}

} // namespace

bool writeFits(const QString& path, const ImageView& view, const FitsInfo& info, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!view.valid()) return fail(QStringLiteral("no image"));
    if (path.isEmpty()) return fail(QStringLiteral("empty file name"));

    const std::size_t count = static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height);
    // Any camera depth other than 8 is judged against the 16-bit range.
    const double fullScale = info.cameraBits == 8 ? 255.0 : 65535.0;
    bool whole = true;
    // The scan stops at the first value that is negative, above full scale or fractional. For
    // example, a 16-bit pixel summed from two frames, 40000 + 40000 = 80000, makes the image
    // FLOAT_IMG.
    for (std::size_t i = 0; i < count && whole; ++i) {
        const float v = view.pixels[i];
        whole = v >= 0.0f && v <= fullScale && v == std::floor(v);
    }

    // The name is the target path plus ".part-" and eight hex digits, so the temporary file sits
    // in the target's directory.
    const QString temp = QStringLiteral("%1.part-%2")
                             .arg(path)
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QByteArray tempName = QFile::encodeName(temp);
    fitsfile* f = nullptr;
    int status = 0;
    // The disk-file variant takes the name literally: no "!", "[...]", "mem://" or pipe tricks.
    fits_create_diskfile(&f, tempName.constData(), &status);
    if (status) return fail(cfitsioText(status));

    long axes[2] = {view.width, view.height};
    const int bitpix = !whole ? FLOAT_IMG : (info.cameraBits == 8 ? BYTE_IMG : USHORT_IMG);
    // CFITSIO routines do nothing when status is already nonzero on entry, so the cards below need
    // no checks of their own, and the first error is the one reported.
    fits_create_img(f, bitpix, 2, axes, &status);

    const QDateTime when =
        (info.observed.isValid() ? info.observed : QDateTime::currentDateTimeUtc()).toUTC();
    const QByteArray date = when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    fits_write_key_str(f, "DATE-OBS", date.constData(), "start of exposure (UTC)", &status);
    fits_write_date(f, &status);
    // A negative, NaN or infinite exposure leaves the EXPTIME card out.
    if (info.exposureSeconds >= 0.0 && std::isfinite(info.exposureSeconds)) {
        double exposure = info.exposureSeconds;
        fits_write_key_dbl(f, "EXPTIME", exposure, 6, "exposure of one frame, seconds", &status);
    }
    long frames = view.frames;
    fits_write_key_lng(f, "STACKCNT", frames, "frames summed into this image", &status);
    long bits = info.cameraBits;
    fits_write_key_lng(f, "CAMBITS", bits, "bits per pixel of the camera", &status);
    int dark = info.darkSubtracted ? 1 : 0;
    fits_write_key_log(f, "DARKSUB", dark, "dark frame subtracted", &status);
    fits_write_key_str(f, "ROWORDER", "TOP-DOWN", "first row is the top of the image", &status);
    fits_write_key_str(f, "CREATOR", "Orrinel", "written by", &status);

    if (!status) {
        // Rows are written from the float image; CFITSIO converts to the file's type.
        fits_write_img(f, TFLOAT, 1, static_cast<LONGLONG>(count), const_cast<float*>(view.pixels), &status);
    }
    // Close runs with its own status, so the file is closed and its handle freed even after an
    // earlier error.
    int closeStatus = 0;
    fits_close_file(f, &closeStatus);
    if (status || closeStatus) {
        QFile::remove(temp);
        return fail(cfitsioText(status ? status : closeStatus));
    }
    // The target is replaced only after the whole file has been written and closed without error.
    if (std::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        return fail(QStringLiteral("cannot replace %1").arg(path));
    }
    return true;
}

} // namespace orrinel
