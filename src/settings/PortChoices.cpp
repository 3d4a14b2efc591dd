/*
 * Turns port settings into the entries of the dialog's drop-down lists and reads numbers back out
 * of the list texts. plainNumber is the shared reader: readLPTval and readcomval pass their text
 * through it and round the result with roundHalfEven, so a typed "&H3BC" and "956" both give
 * address 956. setLPTs lists the four standard parallel ports and appends the stored address,
 * written by lptAddressText, only when it matches none of them.
 */
#include "settings/PortChoices.h"

#include "settings/ConfigReader.h"

#include <algorithm>
#include <cmath>

namespace orrinel {
namespace {

struct StandardPort {
    int address;
    const char* text;
};
constexpr StandardPort kStandardPorts[] = {
    {0x378, "&H378 (LPT1)"},
    {0x278, "&H278 (LPT2)"},
    {0x3BC, "&H3BC (LPT3)"},
    {0x2BC, "&H2BC (LPT4)"},
};

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

int hexDigit(QChar c) {
    if (isDigit(c)) return c.unicode() - u'0';
    const QChar upper = c.toUpper();
    if (upper >= u'A' && upper <= u'F') return upper.unicode() - u'A' + 10;
    return -1;
}

} // namespace

double plainNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    // The hexadecimal branch takes no sign and stops at the first non-hex character: "&H378
    // (LPT1)" gives 3*256+7*16+8 = 888, and "&H" with no digits gives 0.
    if (i + 1 < n && text[i] == u'&' && (text[i + 1] == u'H' || text[i + 1] == u'h')) {
        double value = 0;
        for (i += 2; i < n && hexDigit(text[i]) >= 0; ++i)
            value = value * 16 + hexDigit(text[i]);
        return value;
    }
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    const qsizetype digitsStart = i;
    while (i < n && isDigit(text[i]))
        ++i;
    bool anyDigit = i > digitsStart;
    if (i < n && text[i] == u'.') {
        ++i;
        const qsizetype fraction = i;
        while (i < n && isDigit(text[i]))
            ++i;
        anyDigit = anyDigit || i > fraction;
    }
    if (!anyDigit) return 0.0;
    qsizetype end = i;
    // An exponent counts only when digits follow it: "1.5e" reads as 1.5, while "2D3" reads as
    // 2000 once the BASIC 'D' is turned into 'e'.
    if (i < n && (text[i] == u'E' || text[i] == u'e' || text[i] == u'D' || text[i] == u'd')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) ++j;
        const qsizetype expDigits = j;
        while (j < n && isDigit(text[j]))
            ++j;
        if (j > expDigits) end = j;
    }
    QString number = text.mid(start, end - start);
    number.replace(u'D', u'e').replace(u'd', u'e');
    bool ok = false;
    const double value = number.toDouble(&ok);
    // A failed parse or an overflow such as "1e999" (infinite) gives 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

QString lptAddressText(int address) {
    if (address < 0) return QString::number(address); // not an address; shown as it is stored
    return QStringLiteral("&H") + QString::number(address, 16).toUpper();
}

PortChoices setLPTs(int address) {
    PortChoices list;
    for (const StandardPort& port : kStandardPorts) {
        // The selected index is the position of the matching standard port (0x278 gives 1). For
        // 1000 nothing matches, so "&H3E8" becomes the fifth entry at index 4.
        if (port.address == address) list.selected = static_cast<int>(list.items.size());
        list.items << QLatin1String(port.text);
    }
    if (list.selected < 0) {
        list.selected = static_cast<int>(list.items.size());
        list.items << lptAddressText(address);
    }
    return list;
}

int readLPTval(const QString& text) {
    // Clamped after rounding: "-5" gives 0 and "&H1FFFF" (131071) gives 65535.
    return std::clamp(roundHalfEven(plainNumber(text)), 0, 0xFFFF);
}

QString comEntryText(int n, const QString& device) {
    const QString com = QStringLiteral("COM") + QString::number(n);
    return device.isEmpty() ? com : com + QStringLiteral(" (") + device + u')';
}

int readcomval(const QString& entryText, int selectedIndex) {
    if (selectedIndex < 0) return 0;
    // mid(3) skips "COM". "COM12 (/dev/ttyUSB7)" leaves "12 (/dev/ttyUSB7)", which plainNumber
    // reads up to the blank, giving 12.
    return roundHalfEven(plainNumber(entryText.mid(3)));
}

} // namespace orrinel
