/*
 * Converts values the SBIG universal driver reports, or expects, into plain program values. These
 * cover error numbers to fixed-width texts, thermistor units to and from degrees Celsius, the link
 * setting to an open-device type, and BCD fields to numbers. readSbigCcdInfo builds on sbigBcd and
 * sbigText to check a CCD information record. It either returns every readout mode or a
 * layoutProblem with no modes. The only shared state is the constant text table and the log
 * constant, both read-only.
 */
#include "camera/SbigCodes.h"

#include <cmath>
#include <cstring>

namespace orrinel {

namespace {
// Error numbers 0..36 in the driver's order.
const char* const kErrorTexts[] = {
    "NO ERROR",
    "CAMERA NOT FOUND",
    "EXPOSURE IN PROGRESS",
    "NO EXPOSURE IN PROGRESS",
    "UNKNOWN COMMAND",
    "BAD CAMERA COMMAND",
    "BAD PARAMETER",
    "TX TIMEOUT",
    "RX TIMEOUT",
    "NAK RECEIVED",
    "CAN RECEIVED",
    "UNKNOWN RESPONSE",
    "BAD LENGTH",
    "AD TIMEOUT",
    "KBD ESC",
    "CHECKSUM ERROR",
    "EEPROM ERROR",
    "SHUTTER ERROR",
    "UNKNOWN CAMERA",
    "DRIVER NOT FOUND",
    "DRIVER NOT OPEN",
    "DRIVER NOT CLOSED",
    "SHARE ERROR",
    "TCE NOT FOUND",
    "AO ERROR",
    "ECP ERROR",
    "MEMORY ERROR",
    "DEVICE NOT FOUND",
    "DEVICE NOT OPEN",
    "DEVICE NOT CLOSED",
    "DEVICE NOT IMPLEMENTED",
    "DEVICE DISABLED",
    "OS ERROR",
    "SOCK ERROR",
    "SERVER NOT FOUND",
    "CFW ERROR",
    "NEXT ERROR",
};
// The count comes from the table itself, so adding an entry widens the range of numbers
// SbigErrorText maps to a text.
constexpr int kErrorTextCount = static_cast<int>(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]));
constexpr int kErrorTextWidth = 30;

// std::log is not constexpr, so this constant is computed once during dynamic initialisation.
const double kLn257 = std::log(2.57);
} // namespace

// Numbers outside the table get a generated text, such as 40 becoming "Sbig error Nr: 40" and -1
// becoming "Sbig error Nr:-1". Every result is then cut or padded with blanks to exactly 30
// characters.
QString SbigErrorText(int number) {
    QString text;
    if (number >= 0 && number < kErrorTextCount)
        text = QLatin1String(kErrorTexts[number]);
    else
        // A number as the classic Str() writes it: a blank in front of non-negative values.
        text = QStringLiteral("Sbig error Nr:") + (number >= 0 ? QStringLiteral(" ") : QString()) +
               QString::number(number);
    return text.left(kErrorTextWidth).leftJustified(kErrorTextWidth, u' ');
}

double sbigTemperatureFromRaw(double raw) {
    return 25.0 - 25.0 * std::log(10.0 / (4096.0 / raw - 1.0) / 3.0) / kLn257;
}

// At 25 °C the exponent is 0, so the ratio is 3. sbigSetpointRaw(3) = nearbyint(4096 / 4.333) =
// 945, and sbigTemperatureFromRaw(945) gives back about 25.01 °C.
double sbigSetpointRatio(double celsius) {
    return 3.0 * std::exp(kLn257 * (25.0 - celsius) / 25.0);
}

double sbigSetpointRaw(double ratio) {
    return std::nearbyint(4096.0 / (10.0 / ratio + 1.0));
}

// Links 0..2 map to consecutive device numbers from kDeviceLpt1, and 3 maps to USB. Every other
// value, negative ones included, maps to Ethernet.
unsigned short sbigDeviceType(int linkType) {
    switch (linkType) {
    case 0:
    case 1:
    case 2:
        return static_cast<unsigned short>(sbig::kDeviceLpt1 + linkType);
    case 3:
        return sbig::kDeviceUsb;
    default:
        return sbig::kDeviceEthernet;
    }
}

std::optional<double> sbigBcd(unsigned long value, int decimals) {
    // Eight BCD digits at most: anything in the upper half of a 64-bit field is no BCD number.
    if ((static_cast<unsigned long long>(value) >> 32) != 0) return std::nullopt;
    double number = 0.0;
    // Nibbles are read from the most significant down, so 0x00000900 gives the digits
    // 0,0,0,0,0,9,0,0, which is 900. With decimals = 2, that becomes 9.00.
    for (int shift = 28; shift >= 0; shift -= 4) {
        const unsigned digit = static_cast<unsigned>((value >> shift) & 0xF);
        if (digit > 9) return std::nullopt;
        number = number * 10.0 + digit;
    }
    return number / std::pow(10.0, decimals);
}

QString sbigBinningLabel(int mode) {
    switch (mode) {
    case 0:
        return QStringLiteral("1x1");
    case 1:
        return QStringLiteral("2x2");
    case 2:
        return QStringLiteral("3x3");
    default:
        return QString();
    }
}

// Without a zero byte in the field, all size bytes are taken.
QString sbigText(const char* field, int size) {
    const void* end = std::memchr(field, 0, static_cast<std::size_t>(size));
    const int length = end ? static_cast<int>(static_cast<const char*>(end) - field) : size;
    return QString::fromLatin1(field, length);
}

// Linear search that returns the first mode with that number, or nullptr when none matches.
const SbigReadoutMode* SbigCcdInfo::findMode(int modeNumber) const {
    for (const SbigReadoutMode& m : modes)
        if (m.mode == modeNumber) return &m;
    return nullptr;
}

SbigCcdInfo readSbigCcdInfo(const sbig::GetCcdInfoResults0& results) {
    SbigCcdInfo info;
    // A count above the record's capacity returns before any readoutInfo entry is read, leaving
    // the name and modes empty.
    if (results.readoutModes > sbig::kMaxReadoutModes) {
        info.layoutProblem = QStringLiteral("%1 readout modes").arg(results.readoutModes);
        return info;
    }
    for (int i = 0; i < results.readoutModes; ++i) {
        const sbig::ReadoutModeInfo& r = results.readoutInfo[i];
        const std::optional<double> pw = sbigBcd(r.pixelWidth, 2);
        const std::optional<double> ph = sbigBcd(r.pixelHeight, 2);
        if (r.width == 0 || r.height == 0 || !pw || !ph) {
            info.layoutProblem = QStringLiteral("readout mode %1 reads as %2 x %3 pixels of 0x%4 by 0x%5")
                                     .arg(i)
                                     .arg(r.width)
                                     .arg(r.height)
                                     .arg(static_cast<unsigned long long>(r.pixelWidth), 0, 16)
                                     .arg(static_cast<unsigned long long>(r.pixelHeight), 0, 16);
            // Modes accepted before the bad one are dropped, so a caller never sees a partial list
            // beside a layoutProblem.
            info.modes.clear();
            return info;
        }
        info.modes.push_back({r.mode, r.width, r.height, *pw, *ph});
    }
    // The name is filled only when every mode passed, so a result with a layoutProblem always has
    // an empty name.
    info.name = sbigText(results.name, sbig::kNameChars);
    return info;
}

} // namespace orrinel
