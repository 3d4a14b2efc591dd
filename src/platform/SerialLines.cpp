/*
 * Drives the DTR and RTS lines through one QSerialPort that the object owns for its whole life.
 * open() may be called again and first closes a port already open. Each line setter reports false
 * while the port is closed.
 */
#include "platform/SerialLines.h"


#include <QSerialPort>

namespace orrinel {

QtSerialLines::QtSerialLines() : port_(std::make_unique<QSerialPort>()) {}
QtSerialLines::~QtSerialLines() = default;

int QtSerialLines::open(const QString& device) {
    if (port_->isOpen()) port_->close();
    port_->setPortName(device);
    if (port_->open(QIODevice::ReadWrite)) return 0;
    const int error = static_cast<int>(port_->error());
    // A failed open that left no error code still returns nonzero, so 0 always means the port
    // opened.
    return error != 0 ? error : static_cast<int>(QSerialPort::UnknownError);
}

bool QtSerialLines::isOpen() const {
    return port_->isOpen();
}

void QtSerialLines::close() {
    if (port_->isOpen()) port_->close();
}

bool QtSerialLines::setDTR(bool on) {
    return port_->isOpen() && port_->setDataTerminalReady(on);
}

bool QtSerialLines::setRTS(bool on) {
    // RTS cannot be switched by hand while the port uses it for hardware flow control.
    return port_->isOpen() && port_->flowControl() != QSerialPort::HardwareControl &&
           port_->setRequestToSend(on);
}

QString QtSerialLines::errorText() const {
    return port_->errorString();
}

} // namespace orrinel
