#pragma once
// The serial port of the MasterMount and LX200 interfaces, on a device of this machine.
//
// QSerialPort opens the device and sets the line to 9600 baud, 8 data bits, no parity, one stop
// bit, no flow control. Commands are written straight to the port's file descriptor under a lock,
// so the move timer's thread may send a stop while the UI thread sends nothing else: a busy UI
// cannot stretch a pulse. Nothing is read back.
//
// A write that fails (the adapter was unplugged, the device went away) is reported through its
// result; the first failure of an opening also calls onLost on the UI thread, once, so the
// connection can tell the user and let go of the port.

#include "mount/MountTransports.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class QSerialPort;

namespace orrinel {

class SerialMountPort : public MountSerialLine {
public:
    // 0 on success, else the serial port's error number; errorText() says what it means.
    virtual int open(const QString& device) = 0;
    virtual void close() = 0;
    virtual QString errorText() const = 0;
    // Called on the UI thread after the first failed write of an opening.
    std::function<void(const QString& why)> onLost;
};

class QtSerialMountPort final : public SerialMountPort {
public:
    QtSerialMountPort();
    ~QtSerialMountPort() override;
    QtSerialMountPort(const QtSerialMountPort&) = delete;
    QtSerialMountPort& operator=(const QtSerialMountPort&) = delete;

    int open(const QString& device) override;
    void close() override;
    QString errorText() const override;
    bool isOpen() const override;
    bool write(const QByteArray& bytes) override;
    bool stopsFromTimerThread() const override { return true; }

private:
    void reportLost(const QString& why);

    std::unique_ptr<QSerialPort> port_;
    QObject uiThread_; // the queued onLost call runs in its thread
    mutable std::mutex mutex_;
    int fd_ = -1;
    QString device_;
    QString error_;
    bool lostReported_ = false;
};

} // namespace orrinel
