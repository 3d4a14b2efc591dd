#pragma once
// The two handshake lines (DTR and RTS) of a serial port, used as switched outputs: the
// long-exposure shutter of a webcam, a camera's shutter cable.
//
// QtSerialLines opens the port through QSerialPort; tests use a recording fake. A port is named
// as "COM n": comPortDevice() (SerialPorts.h) maps it to a device node.

#include "platform/SerialPorts.h" // comPortDevice: the device node of "COM n"

#include <QString>
#include <memory>

class QSerialPort;

namespace orrinel {

class SerialLines {
public:
    virtual ~SerialLines() = default;
    // Opens the device; 0 on success, otherwise an error number (errorText() says what it means).
    virtual int open(const QString& device) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual bool setDTR(bool on) = 0;
    virtual bool setRTS(bool on) = 0;
    virtual QString errorText() const = 0;
};

class QtSerialLines final : public SerialLines {
public:
    QtSerialLines();
    ~QtSerialLines() override;
    int open(const QString& device) override;
    bool isOpen() const override;
    void close() override;
    bool setDTR(bool on) override;
    bool setRTS(bool on) override;
    QString errorText() const override;

private:
    std::unique_ptr<QSerialPort> port_;
};

} // namespace orrinel
