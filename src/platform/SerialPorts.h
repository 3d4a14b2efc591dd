#pragma once
// Serial ports as the settings name them: "COM n", n = 1..25, each standing for a device of this
// machine. settings.ini may name the device of any port ([SerialPorts] COM5=/dev/serial/by-id/...,
// the stable choice for a USB adapter); otherwise the numbers are fixed, so a configuration keeps
// meaning the same socket from run to run:
//
//   COM1  .. COM4   /dev/ttyS0   .. /dev/ttyS3     built-in serial ports
//   COM5  .. COM12  /dev/ttyUSB0 .. /dev/ttyUSB7   USB serial adapters
//   COM13 .. COM20  /dev/ttyACM0 .. /dev/ttyACM7   USB modem-class devices (microcontroller boards)
//   COM21 .. COM25  /dev/rfcomm0 .. /dev/rfcomm4   Bluetooth serial links

#include <QString>

namespace orrinel {

constexpr int kComPortCount = 25;

// The built-in device of COM n ("" outside 1..25).
QString defaultComPortDevice(int n);
// The device of COM n: the settings file's [SerialPorts] COMn when set, else the built-in one.
QString comPortDevice(int n, const QString& settingsFile);
// Opens the device for reading and writing and closes it again, as the start-up probe does; false
// with the reason in `error` when it cannot be opened (missing, busy, no permission, no UART).
bool probeSerialDevice(const QString& device, QString* error = nullptr);

} // namespace orrinel
