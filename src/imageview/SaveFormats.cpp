/*
 * Maps each SaveFormat code to its file extension, save-dialog extension and filter, log prefix
 * and JPEG quality flag, and builds the numbered names of a run of saved files from the name
 * chosen in the dialog.
 */
#include "imageview/SaveFormats.h"

#include <array>

namespace orrinel {
namespace {

const std::array<SaveFormatInfo, 6>& formats() {
    // Function-local static built on first use and indexed directly by SaveFormat code, so the row
    // order must follow the enum.
    static const std::array<SaveFormatInfo, 6> table = {{
        {QStringLiteral(".jpg"), QStringLiteral("jpg"), QStringLiteral("*.jpg"),
         QStringLiteral("Saving of VeryGood "), 128},
        {QStringLiteral(".jpg"), QStringLiteral("jpg"), QStringLiteral("*.jpg"), QStringLiteral("Saving of Good "),
         256},
        {QStringLiteral(".jpg"), QStringLiteral("jpg"), QStringLiteral("*.jpg"),
         QStringLiteral("Saving of Nedium "), 512},
        {QStringLiteral(".jpg"), QStringLiteral("jpg"), QStringLiteral("*.jpg"), QStringLiteral("Saving of Bad "),
         2048},
        {QStringLiteral(".tif"), QStringLiteral("tif"), QStringLiteral("*.tif"), QStringLiteral("Saving of "), 0},
        {QStringLiteral(".fit"), QStringLiteral("fit"), QStringLiteral("*.fit"), QStringLiteral("Saving of "), 0},
    }};
    return table;
}

} // namespace

const SaveFormatInfo& saveFormatInfo(int code) {
    // Out-of-range codes such as -1 or 6 fall back to row 0, the very good JPEG.
    return formats()[code >= 0 && code <= 5 ? code : 0];
}

bool savesTheView(int code) {
    return code != SaveFits;
}

std::optional<QString> saveBasePath(const QString& chosenFileName) {
    // For example "run.jpg" gives the base "run", and savedFileName("run", 3, SaveTiff) then gives
    // "run3.tif".
    if (chosenFileName.size() < 4) return std::nullopt;
    return chosenFileName.chopped(4);
}

QString savedFileName(const QString& base, int counter, int code) {
    return base + QString::number(counter) + saveFormatInfo(code).extension;
}

} // namespace orrinel
