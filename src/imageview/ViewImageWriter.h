#pragma once
// JPEG and TIFF files of the picture shown in the image view, through FreeImage: the picture is
// taken as it is displayed (zoom, stretch and everything drawn so far), converted to 24 bits per
// pixel and encoded in memory; the bytes then replace the target file in one step (QSaveFile), so
// a full disk or a vanished folder gives a failure and never a truncated picture.

#include <QImage>
#include <QString>

namespace orrinel {

// Writes `picture` as SaveFormat `code` (0..3 JPEG at that quality level, 4 TIFF) to `path`.
// True when the whole file was written; otherwise *error (if given) says why.
bool writeViewImage(const QImage& picture, const QString& path, int code, QString* error = nullptr);

} // namespace orrinel
