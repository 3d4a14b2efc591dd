#pragma once
// How the SBIG universal driver codes its values, as plain functions of plain values:
//
//   SbigErrorText(n)              error number -> its fixed 30-character text
//   sbigTemperatureFromRaw(raw)   thermistor units (0..4096) -> degrees Celsius
//   sbigSetpointRatio(celsius)    set point -> the thermistor ratio r of the conversion
//   sbigSetpointRaw(r)            r -> thermistor units, rounded half to even
//   sbigDeviceType(linkType)      the SBIG link setting -> the open-device type
//   sbigBcd(value, decimals)      a BCD field -> its number (nullopt for a value that is no BCD)
//   sbigBinningLabel(mode)        readout-mode number -> "1x1", "2x2", "3x3" or ""
//   readSbigCcdInfo(results)      the CCD information answer, checked (see SbigCcdInfo)

#include "camera/SbigRecords.h"

#include <QString>
#include <optional>
#include <vector>

namespace orrinel {

QString SbigErrorText(int number);

double sbigTemperatureFromRaw(double raw);
double sbigSetpointRatio(double celsius);
double sbigSetpointRaw(double ratio);

unsigned short sbigDeviceType(int linkType);

std::optional<double> sbigBcd(unsigned long value, int decimals);

QString sbigBinningLabel(int mode);

struct SbigReadoutMode {
    int mode = 0;
    int width = 0;
    int height = 0;
    double pixelWidthUm = 0.0;
    double pixelHeightUm = 0.0;
};

struct SbigCcdInfo {
    QString name;
    std::vector<SbigReadoutMode> modes; // in the camera's order
    // Not empty when the answer cannot have come from a library with our record layout (more
    // than 20 modes, an empty mode, pixel sizes that are no eight-digit BCD numbers); nothing
    // else of the answer may then be used.
    QString layoutProblem;

    const SbigReadoutMode* findMode(int modeNumber) const;
};

SbigCcdInfo readSbigCcdInfo(const sbig::GetCcdInfoResults0& results);

// A fixed-size text field of the driver: up to its first zero byte, Latin-1.
QString sbigText(const char* field, int size);

} // namespace orrinel
