/*
 * Reads typed values from the one file at path_ through ProfileFile. readFlag goes through
 * readInt, and readFloat goes through readNumWithin and then readNum, so every num read shares one
 * regional conversion and one fallback that logs the bad value. The text out-parameter receives
 * what the file held, or the default's regional text when the key is missing or, in readNumWithin,
 * out of range.
 */
#include "settings/ConfigReader.h"

#include "platform/ProfileFile.h"
#include "platform/RegionalNumber.h"
#include "ui/DebugLogger.h"

#include <QFileInfo>
#include <cfloat>
#include <climits>
#include <cmath>

namespace orrinel {

int roundHalfEven(double value) {
    // NaN and infinities give 0, since no rounding of them fits an int.
    if (!std::isfinite(value)) return 0;
    const double r = std::nearbyint(value); // the default rounding mode: halves to even
    // Clamps after rounding, so 3e9 gives INT_MAX and -3e9 gives INT_MIN instead of an
    // out-of-range cast.
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

int ConfigReader::readInt(const QString& section, const QString& key, int defaultValue) const {
    return ProfileFile::readInt(section, key, defaultValue, path_);
}

bool ConfigReader::readFlag(const QString& section, const QString& key, bool defaultValue) const {
    // Any value other than 1, such as 2 or -1, reads as false.
    return readInt(section, key, defaultValue ? 1 : 0) == 1;
}

QString ConfigReader::readText(const QString& section, const QString& key, const QString& defaultValue,
                               int bufferSize) const {
    return ProfileFile::readString(section, key, defaultValue, bufferSize, path_);
}

double ConfigReader::readNum(const QString& section, const QString& key, double defaultValue,
                             QString* text) const {
    static const QString kMissing = QStringLiteral("\x01");
    // The sentinel default comes back unchanged only when the key is absent, which tells a missing
    // key apart from a present but unparsable one.
    const QString raw = ProfileFile::readString(section, key, kMissing, kNumBuffer, path_);
    if (raw == kMissing) {
        if (text) *text = numberToRegional(defaultValue);
        return defaultValue;
    }
    if (text) *text = raw;
    if (const std::optional<double> value = regionalToNumber(raw)) return *value;
    log_.DebugLog(QStringLiteral("Not a number: ") + QFileInfo(path_).fileName() + QStringLiteral(" [") +
                  section + QStringLiteral("] ") + key + QStringLiteral("=") + raw +
                  QStringLiteral(", using ") + numberToRegional(defaultValue));
    return defaultValue;
}

double ConfigReader::readNumWithin(const QString& section, const QString& key, double defaultValue,
                                   double minimum, double maximum, QString* text) const {
    QString raw;
    const double value = readNum(section, key, defaultValue, &raw);
    if (text) *text = raw;
    // A NaN fails both comparisons and so takes the default.
    if (value >= minimum && value <= maximum) return value;
    log_.DebugLog(QStringLiteral("Out of range: ") + QFileInfo(path_).fileName() + QStringLiteral(" [") +
                  section + QStringLiteral("] ") + key + QStringLiteral("=") + raw +
                  QStringLiteral(", using ") + numberToRegional(defaultValue));
    if (text) *text = numberToRegional(defaultValue);
    return defaultValue;
}

float ConfigReader::readFloat(const QString& section, const QString& key, double defaultValue,
                              double divisor) const {
    // The bounds are scaled by the divisor so the quotient fits a float; divisor 1000 allows file
    // values up to FLT_MAX * 1000.
    const double limit = static_cast<double>(FLT_MAX) * divisor;
    return static_cast<float>(readNumWithin(section, key, defaultValue, -limit, limit) / divisor);
}

} // namespace orrinel
