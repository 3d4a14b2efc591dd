#pragma once
// The port lists of the options dialog, as plain values.
//
// Parallel ports are shown as editable drop-down lists of I/O addresses in the classic notation
// ("&H378 (LPT1)"); the user may pick one or type any address, in hexadecimal with "&H" or in
// decimal. Serial ports are shown as "COM n", followed by the device that stands for it here.
//
//   PortChoices list = setLPTs(1000);        // the four LPTs and "&H3E8", which is selected
//   readLPTval("&H378 (LPT1)") == 888;       readLPTval("1000") == 1000
//   readcomval("COM12 (/dev/ttyUSB7)", 0) == 12;   readcomval(<anything>, -1) == 0

#include <QString>
#include <QStringList>

namespace orrinel {

struct PortChoices {
    QStringList items;
    int selected = -1; // -1: nothing selected
};

// The number at the start of a text, as the classic BASIC reader takes it: leading blanks are
// skipped, "&H" starts a hexadecimal number, otherwise an optional sign, digits, a decimal point
// (always '.') and an exponent; reading stops at the first character that cannot belong to the
// number. A text without a number gives 0.
double plainNumber(const QString& text);

// The four standard parallel ports, plus a fifth entry for any other address, which is selected.
PortChoices setLPTs(int address);
// An I/O address as the lists show it: "&H" + upper-case hexadecimal without leading zeros.
QString lptAddressText(int address);
// The address in a parallel-port list's current text, rounded; limited to the I/O space 0..65535.
int readLPTval(const QString& text);

// "COM" + n, and the device it stands for when known: "COM3 (/dev/ttyS2)".
QString comEntryText(int n, const QString& device);
// The port number of a serial-port list's selected entry (its text from the fourth character
// on); 0 when nothing is selected.
int readcomval(const QString& entryText, int selectedIndex);

} // namespace orrinel
