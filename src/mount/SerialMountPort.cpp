/*
 * Opens a serial device write-only through QSerialPort at 9600 baud, 8N1, no flow control, and
 * then writes commands straight to its file descriptor under mutex_, so any thread may call
 * write(). open() closes any earlier port first and, on success, arms a fresh loss report; close()
 * sets fd_ to -1 so later writes return false at once. A failed write stores its reason in error_,
 * and only the first failure after an opening queues onLost to the thread of the uiThread_ object.
 */
#include "mount/SerialMountPort.h"

#include <QMetaObject>
#include <QSerialPort>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace orrinel {
namespace {

// How long a write may wait for room in the driver's buffer (9600 baud drains ~1 byte per ms).
constexpr int kWriteWaitMs = 200;

} // namespace

QtSerialMountPort::QtSerialMountPort() : port_(std::make_unique<QSerialPort>()) {}

QtSerialMountPort::~QtSerialMountPort() {
    close();
}

int QtSerialMountPort::open(const QString& device) {
    close();
    port_->setPortName(device);
    // Write only: the mount's answers are not read, and no read notifier competes for the device.
    const bool opened = port_->open(QIODevice::WriteOnly);
    // The && chain stops at the first step that fails, so port_->error() describes that step.
    const bool lineSet = opened && port_->setBaudRate(QSerialPort::Baud9600) &&
                         port_->setDataBits(QSerialPort::Data8) && port_->setParity(QSerialPort::NoParity) &&
                         port_->setStopBits(QSerialPort::OneStop) &&
                         port_->setFlowControl(QSerialPort::NoFlowControl);
    // The lock is taken only after the slow configuration, just to publish fd_, device_ and error_
    // to other threads.
    std::lock_guard lock(mutex_);
    if (!lineSet) {
        const int error = static_cast<int>(port_->error());
        error_ = device + QStringLiteral(": ") + port_->errorString();
        if (port_->isOpen()) port_->close();
        // A failure with no error number still returns UnknownError, so the caller never sees 0,
        // which means success.
        return error != 0 ? error : static_cast<int>(QSerialPort::UnknownError);
    }
    // write() uses this native descriptor directly rather than QSerialPort's buffered writes.
    fd_ = static_cast<int>(port_->handle());
    device_ = device;
    error_.clear();
    lostReported_ = false;
    return 0;
}

void QtSerialMountPort::close() {
    std::lock_guard lock(mutex_);
    // fd_ drops to -1 under the lock before the port closes, so a write on another thread either
    // finishes first or sees the port closed.
    fd_ = -1;
    if (port_->isOpen()) port_->close();
}

QString QtSerialMountPort::errorText() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool QtSerialMountPort::isOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

bool QtSerialMountPort::write(const QByteArray& bytes) {
    QString failure;
    {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) return false;
        qsizetype done = 0;
        while (done < bytes.size()) {
            // Partial writes continue from `done`: with 10 bytes, if 6 are taken, the next call
            // sends the remaining 4 from offset 6.
            const ssize_t n = ::write(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // When the write would block, wait up to kWriteWaitMs for room and retry; a timeout or
            // a poll error ends the write as a failure.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, kWriteWaitMs) > 0 && (p.revents & POLLOUT)) continue;
                failure = QStringLiteral("the port takes no more data");
            } else {
                // A write returning 0 has no errno of its own, so EIO's text is used.
                failure = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            }
            break;
        }
        if (failure.isEmpty()) return true;
        error_ = device_ + QStringLiteral(": ") + failure;
        // error_ is updated on every failure, but onLost is queued only once per opening.
        if (lostReported_) return false;
        lostReported_ = true;
        failure = error_;
    }
    // Called outside the lock.
    reportLost(failure);
    return false;
}

void QtSerialMountPort::reportLost(const QString& why) {
    // Any thread: the handler runs on the UI thread, after the call that failed has returned.
    QMetaObject::invokeMethod(
        &uiThread_,
        [this, why] {
            // The handler is looked up when the queued call runs, not when the failure happened.
            if (onLost) onLost(why);
        },
        Qt::QueuedConnection);
}

} // namespace orrinel
