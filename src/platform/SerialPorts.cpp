/*
 * Maps the settings' "COM n" numbers to device nodes and checks that a device can be opened. Each
 * family of devices has a fixed range of numbers, and the settings file's [SerialPorts] section
 * may override the device of any single port. The check is a plain POSIX open followed by close.
 */
#include "platform/SerialPorts.h"

#include "platform/ProfileFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orrinel {

QString defaultComPortDevice(int n) {
    // For example, COM3 gives /dev/ttyS2, COM7 /dev/ttyUSB2 and COM21 /dev/rfcomm0.
    if (n >= 1 && n <= 4) return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    if (n >= 5 && n <= 12) return QStringLiteral("/dev/ttyUSB%1").arg(n - 5);
    if (n >= 13 && n <= 20) return QStringLiteral("/dev/ttyACM%1").arg(n - 13);
    if (n >= 21 && n <= kComPortCount) return QStringLiteral("/dev/rfcomm%1").arg(n - 21);
    return QString();
}

QString comPortDevice(int n, const QString& settingsFile) {
    const QString fallback = defaultComPortDevice(n);
    // A number outside 1..kComPortCount gives "" without reading the settings file, so an entry
    // such as COM0 or COM26 is never used.
    if (fallback.isEmpty()) return fallback;
    const QString chosen = ProfileFile::readString(QStringLiteral("SerialPorts"),
                                                   QStringLiteral("COM") + QString::number(n), QString(),
                                                   1024, settingsFile)
                               .trimmed();
    // An entry that is blank or only whitespace falls back to the built-in device.
    return chosen.isEmpty() ? fallback : chosen;
}

bool probeSerialDevice(const QString& device, QString* error) {
    // Not blocking on the modem lines, and not becoming the program's controlling terminal.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // The reason is taken from errno right after the failed open, before any other call can
        // change it.
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace orrinel
