#pragma once
// Reads the keys of one settings file the way the configuration files are laid out:
//
//   int   the leading decimal integer of the value (no leading digits reads as 0);
//   num   at most 9 characters of text (a 10-character buffer), converted with the regional
//         number format (decimal comma and all), so a file reads back under the regional
//         settings it was written with;
//   flag  an int where only 1 is true;
//   text  at most bufferSize - 1 characters, taken exactly as returned.
//
// A num value that is not a number at all ("abc", an empty value) takes the key's default and
// leaves a debug line naming the file, section, key and the offending text, so a hand-edited
// file never stops the program and the support log shows what was ignored. So does a number
// outside what the value is held in (readNumWithin, readFloat: CameraAngle=1e39 is no angle a
// float can hold).

#include <QString>

namespace orrinel {

class DebugLogger;

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4), and limits the
// result to the int range.
int roundHalfEven(double value);

class ConfigReader {
public:
    static constexpr int kNumBuffer = 10;

    ConfigReader(QString path, DebugLogger& log) : path_(std::move(path)), log_(log) {}

    const QString& path() const { return path_; }

    int readInt(const QString& section, const QString& key, int defaultValue) const;
    bool readFlag(const QString& section, const QString& key, bool defaultValue) const;
    QString readText(const QString& section, const QString& key, const QString& defaultValue,
                     int bufferSize) const;
    // The num value; `text` (optional) receives the characters read, as written in the file.
    double readNum(const QString& section, const QString& key, double defaultValue,
                   QString* text = nullptr) const;
    // The num value when it lies within [minimum, maximum], else the default (with a debug line).
    double readNumWithin(const QString& section, const QString& key, double defaultValue, double minimum,
                         double maximum, QString* text = nullptr) const;
    // A num value held as a float: file value / divisor must fit a float.
    float readFloat(const QString& section, const QString& key, double defaultValue,
                    double divisor = 1.0) const;

private:
    QString path_;
    DebugLogger& log_;
};

} // namespace orrinel
