#pragma once
// FITS output of the current image through CFITSIO.
//
// writeFits() writes one primary image: the camera's own depth (8-bit BYTE_IMG, 16-bit unsigned
// with BZERO 32768) when every value is a whole number in that range, as for a single frame, and
// 32-bit float otherwise (a stacked sum, a dark-subtracted image), so nothing is ever clipped or
// rounded. Rows are stored top row first (ROWORDER = 'TOP-DOWN'), the way the camera read them.
// The header carries the size, the camera's bit depth, DATE-OBS (UTC), EXPTIME when known, the
// number of stacked frames and whether a dark frame was subtracted.
//
// The file name is taken literally (no CFITSIO extended-name syntax), the data go to a temporary
// file beside the target which then replaces it, so a failed write never leaves a half-written file.

#include "imagelib/ImageView.h"

#include <QDateTime>
#include <QString>

namespace orrinel {

struct FitsInfo {
    int cameraBits = 16;
    bool darkSubtracted = false;
    double exposureSeconds = -1.0; // < 0: unknown, no EXPTIME card
    QDateTime observed;            // invalid: now
};

// True when the file was written; otherwise *error (if given) says why.
bool writeFits(const QString& path, const ImageView& view, const FitsInfo& info, QString* error = nullptr);

} // namespace orrinel
