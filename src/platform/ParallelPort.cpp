/*
 * update() reads a data register, clears and sets bits and writes it back while holding the base
 * mutex; the Lpt helpers are single-bit or mask forms of it. LinuxParallelPort opens /dev/parportN
 * on the first read or write for an address, claims it through ppdev and caches the descriptor, or
 * -1 with a reason in errors_, so a failed port is not retried on every access. openError() drops
 * a cached failure and tries again; the destructor releases and closes every open descriptor.
 */
#include "platform/ParallelPort.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orrinel {

int ParallelPort::update(int address, int clearMask, int setMask) {
    // A recursive mutex, because LinuxParallelPort's Out32 and Inp32 take the same mutex again.
    std::lock_guard lock(mutex_);
    // E.g. register 0x0F, clearMask 0x03, setMask 0x40: 0x0F & ~0x03 = 0x0C, OR 0x40 = 0x4C is
    // written and returned.
    const int value = ((Inp32(address) & 255 & ~clearMask) | setMask) & 255;
    Out32(address, value);
    return value;
}

void LptSetBit(ParallelPort& port, int address, int bit) {
    if (bit < 0 || bit > 7) return;
    port.update(address, 0, 1 << bit);
}

void LptClearBit(ParallelPort& port, int address, int bit) {
    if (bit < 0 || bit > 7) return;
    port.update(address, 1 << bit, 0);
}

void LptClearMask(ParallelPort& port, int address, int mask) {
    port.update(address, mask, 0);
}

LinuxParallelPort::~LinuxParallelPort() {
    for (auto& [address, fd] : fds_) {
        if (fd >= 0) {
            ioctl(fd, PPRELEASE);
            ::close(fd);
        }
    }
}

QString LinuxParallelPort::deviceForAddress(int address) {
    const QDir proc(QStringLiteral("/proc/sys/dev/parport"));
    for (const QString& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(proc.filePath(name + QStringLiteral("/base-addr")));
        if (!f.open(QIODevice::ReadOnly)) continue;
        // Only the first number of base-addr is compared, parsed as decimal, so 888 matches 0x378.
        const QList<QByteArray> fields = f.readAll().simplified().split(' ');
        // Only entries named parportN become a /dev path.
        if (!fields.isEmpty() && fields.front().toInt() == address &&
            name.startsWith(QStringLiteral("parport")))
            return QStringLiteral("/dev/") + name;
    }
    // Used when /proc has no match, e.g. when the directory is absent.
    switch (address) {
    case 0x378:
        return QStringLiteral("/dev/parport0");
    case 0x278:
        return QStringLiteral("/dev/parport1");
    case 0x3BC:
        return QStringLiteral("/dev/parport2");
    default:
        return QString();
    }
}

int LinuxParallelPort::open(int address) {
    auto it = fds_.find(address);
    // A cached failure (-1) is returned as is, until openError() clears it.
    if (it != fds_.end()) return it->second;
    int fd = -1;
    const QString device = deviceForAddress(address);
    if (device.isEmpty()) {
        errors_[address] = QStringLiteral("no parallel port at address %1").arg(address);
    } else {
        fd = ::open(QFile::encodeName(device).constData(), O_RDWR);
        if (fd < 0) {
            const int why = errno;
            errors_[address] = device + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(why));
            // Permission errors get a hint about group membership.
            if (why == EACCES || why == EPERM) errors_[address] += QStringLiteral(" - is your user in the lp group?");
        } else if (ioctl(fd, PPCLAIM) != 0) {
            errors_[address] = device + QStringLiteral(" cannot be claimed: ") +
                               QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            fd = -1;
        }
    }
    // Failures are cached too, so a dead port costs one open attempt, not one per access.
    fds_[address] = fd;
    return fd;
}

QString LinuxParallelPort::openError(int address) {
    std::lock_guard lock(portMutex());
    // Asked when the user connects: a port that failed before is tried again (permissions fixed,
    // module loaded meanwhile).
    const auto it = fds_.find(address);
    // Only a failed entry is dropped; a working descriptor is kept.
    if (it != fds_.end() && it->second < 0) fds_.erase(it);
    if (open(address) >= 0) return QString();
    return errors_[address];
}

void LinuxParallelPort::Out32(int address, int value) {
    std::lock_guard lock(portMutex());
    const int fd = open(address);
    // On a port that cannot be opened the write is dropped.
    if (fd < 0) return;
    unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    ioctl(fd, PPWDATA, &byte);
}

int LinuxParallelPort::Inp32(int address) {
    std::lock_guard lock(portMutex());
    const int fd = open(address);
    if (fd < 0) return 0;
    unsigned char byte = 0;
    // A failed read also gives 0, the same as a port that cannot be opened.
    if (ioctl(fd, PPRDATA, &byte) != 0) return 0;
    return byte;
}

} // namespace orrinel
