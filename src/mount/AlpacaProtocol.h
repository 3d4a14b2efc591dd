#pragma once
// The Alpaca telescope protocol as plain values: device addresses, the answers' envelope and the
// error numbers. No I/O here; AlpacaClient sends, AlpacaTelescope speaks for the driver.
//
// A device is named by the compact identifier "host:port/N" (the telescope number N of the Alpaca
// server at host:port, http://host:port/api/v1/telescope/N); the full URL is accepted as well.
// Every answer is an HTTP 200 with a JSON object
//     {"Value": ..., "ErrorNumber": 0, "ErrorMessage": "", "ClientTransactionID": ..., ...}
// and a non-zero ErrorNumber is an error of the device. Anything else (no answer in time, no
// server, another HTTP status, a body that is not such an object) is an error of the transport,
// numbered below 0 here so it can never be mistaken for a device's number.

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace orrinel {

// Device errors.
constexpr int kAlpacaNotImplemented = 0x400;
constexpr int kAlpacaInvalidValue = 0x401;
constexpr int kAlpacaNotConnected = 0x407;
constexpr int kAlpacaInvalidOperation = 0x40B;
// Transport errors.
constexpr int kAlpacaNoAnswer = -1;   // nothing came back within the call's time limit
constexpr int kAlpacaUnreachable = -2; // no server there (refused, unknown host, network down)
constexpr int kAlpacaBadReply = -3;   // an HTTP error status or a body that is not an Alpaca answer

struct AlpacaAddress {
    QString host;
    int port = 0;
    int device = 0;

    // "host:port/N", or nothing when the text names no device.
    static std::optional<AlpacaAddress> parse(const QString& identifier);
    QString identifier() const;
    // http://host:port/api/v1/telescope/N/<method>
    QString url(const QString& method) const;
    QString serverUrl() const; // http://host:port
};

struct AlpacaResult {
    QJsonValue value;
    int error = 0; // 0 success; a device error; or one of the transport errors above
    QString message;
    bool ok() const { return error == 0; }
    std::optional<bool> boolValue() const;
};

// Reads one answer. `transportError` is kAlpacaNoAnswer / kAlpacaUnreachable (with `transportText`)
// when nothing usable arrived, else 0.
AlpacaResult parseAlpacaReply(int transportError, const QString& transportText, int httpStatus,
                              const QByteArray& body);
// A number as PUT parameters carry it: '.' for the decimal point whatever the user's locale.
QString alpacaNumber(double value);
// The error number as the log writes it: "1031 (0x407)", "-1".
QString alpacaErrorText(int error);
// The client's own version, reported as the ASCOM platform version.
QString alpacaPlatformVersion();

} // namespace orrinel
