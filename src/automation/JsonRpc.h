#pragma once
// The wire format of the automation server: one JSON object per line, each line ending in CRLF
// both ways (a bare LF is accepted from clients).
//
//   request    {"method": "...", "params": [...] or {...}, "id": ...}   (no id: a notification,
//              answered with nothing)
//   response   {"jsonrpc": "2.0", "result": ..., "id": ...}
//              {"jsonrpc": "2.0", "error": {"code": n, "message": "..."}, "id": ...}
//   event      {"Event": "...", "Timestamp": ..., "Host": "...", "Inst": 1, ...}
//
// Plain values in, plain values out: LineSplitter cuts a byte stream into lines with a length cap;
// parseRequest() turns one line into a request or the error response it deserves.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <vector>

namespace orrinel::jsonrpc {

enum ErrorCode : int {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    InternalError = -32603,
    ApplicationError = 1,
};

struct Error {
    int code = ApplicationError;
    QString message;
};

struct Request {
    QString method;
    QJsonValue params; // an array, an object, or undefined when none were given
    QJsonValue id;     // undefined for a notification
    bool hasId() const { return !id.isUndefined(); }
};

// The answer to one request: a result or an error.
struct Reply {
    QJsonValue result;
    std::optional<Error> error;
    static Reply ok(const QJsonValue& value) { return Reply{value, std::nullopt}; }
    static Reply fail(int code, const QString& message) { return Reply{QJsonValue(), Error{code, message}}; }
};

// A request, or the error response for a line that is not one.
struct Parsed {
    std::optional<Request> request;
    QJsonObject errorResponse;
};
Parsed parseRequest(const QByteArray& line);

QJsonObject resultResponse(const QJsonValue& result, const QJsonValue& id);
QJsonObject errorResponse(int code, const QString& message, const QJsonValue& id);
QJsonObject response(const Reply& reply, const QJsonValue& id);
// Compact JSON followed by CRLF.
QByteArray frame(const QJsonObject& object);

// Positional or named parameters: param(0, "settle") is params[0] of an array or params["settle"]
// of an object; undefined when absent.
QJsonValue param(const QJsonValue& params, int index, const QString& name);

// Cuts received bytes into lines (CRLF or LF; the line break is not part of the line). A line
// longer than maxLineBytes is not kept: it is reported once as overlong and its remaining bytes
// are skipped up to its end, so a client sending an endless line costs at most maxLineBytes.
class LineSplitter {
public:
    struct Line {
        QByteArray text;
        bool overlong = false;
    };
    explicit LineSplitter(qsizetype maxLineBytes) : max_(maxLineBytes) {}
    std::vector<Line> feed(const QByteArray& bytes);
    qsizetype pending() const { return buffer_.size(); }

private:
    qsizetype max_;
    QByteArray buffer_;
    bool skipping_ = false;
};

} // namespace orrinel::jsonrpc
