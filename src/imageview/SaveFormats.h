#pragma once
// The six formats of saved frames (SaveFormat 0..5) and the file names they are saved under.
//
//   0..3  JPEG of the view as displayed, at four quality levels (flags of the JPEG writer)
//   4     TIFF of the view as displayed
//   5     FITS of the camera frame (16-bit), written by the image library
//
// A run of saved frames is named base + counter + extension: the base is the name chosen in the
// save dialog without its last four characters (its extension with the dot), the counter is a
// plain decimal number from 0.

#include <QString>
#include <optional>

namespace orrinel {

enum SaveFormatCode : int {
    SaveJpegVeryGood = 0,
    SaveJpegGood = 1,
    SaveJpegMedium = 2,
    SaveJpegSmall = 3,
    SaveTiff = 4,
    SaveFits = 5,
};

struct SaveFormatInfo {
    QString extension;  // ".jpg", ".tif", ".fit"
    QString dialogExt;  // default extension of the save dialog: "jpg"
    QString filter;     // filter of the save dialog: "*.jpg"
    QString logPrefix;  // start of the debug line of each saved file
    int jpegQuality;    // the JPEG writer's quality flag (128 superb .. 2048 bad); 0 for the others
};

// The format of SaveFormat `code`; codes outside 0..5 are taken as 0.
const SaveFormatInfo& saveFormatInfo(int code);
bool savesTheView(int code); // JPEG and TIFF: the picture as displayed, zoom included

// The chosen file name without its last four characters; nullopt when it has fewer than four.
std::optional<QString> saveBasePath(const QString& chosenFileName);
// base + counter ("0", "1", ... "10") + extension.
QString savedFileName(const QString& base, int counter, int code);

} // namespace orrinel
