/*
 * Reads and writes the line-based request/response objects. parseRequest() validates one line, and
 * the response helpers build reply objects. frame() serializes an object for sending, and param()
 * reads an argument by position or by name. LineSplitter turns the incoming byte stream into the
 * lines that parseRequest() takes. It is the only part with state: its buffer and skip flag carry
 * a partial line from one feed() to the next.
 */
#include "automation/JsonRpc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace orrinel::jsonrpc {

// Checks run in this order and the first failure wins: syntax, object, id type, method, params.
// The first three answer with a null id, since no usable id is known yet. The last two echo the
// request's id, or null when it had none.
Parsed parseRequest(const QByteArray& line) {
    Parsed out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        out.errorResponse = errorResponse(ParseError, QStringLiteral("parse error: ") + error.errorString(),
                                          QJsonValue(QJsonValue::Null));
        return out;
    }
    if (!doc.isObject()) {
        out.errorResponse = errorResponse(InvalidRequest, QStringLiteral("a request must be a JSON object"),
                                          QJsonValue(QJsonValue::Null));
        return out;
    }
    const QJsonObject o = doc.object();
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue replyId = id.isUndefined() ? QJsonValue(QJsonValue::Null) : id;
    if (!id.isUndefined() && !id.isString() && !id.isDouble() && !id.isNull()) {
        out.errorResponse =
            errorResponse(InvalidRequest, QStringLiteral("the id must be a number or a string"),
                          QJsonValue(QJsonValue::Null));
        return out;
    }
    const QJsonValue method = o.value(QStringLiteral("method"));
    if (!method.isString() || method.toString().isEmpty()) {
        out.errorResponse = errorResponse(InvalidRequest, QStringLiteral("missing method"), replyId);
        return out;
    }
    const QJsonValue params = o.value(QStringLiteral("params"));
    // Omitted params are accepted and stay undefined in the Request; a number or a string is
    // refused.
    if (!params.isUndefined() && !params.isArray() && !params.isObject()) {
        out.errorResponse =
            errorResponse(InvalidParams, QStringLiteral("params must be an array or an object"), replyId);
        return out;
    }
    out.request = Request{method.toString(), params, id};
    return out;
}

// An undefined result is sent as 0, so the reply always carries a result member.
QJsonObject resultResponse(const QJsonValue& result, const QJsonValue& id) {
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("result"), result.isUndefined() ? QJsonValue(0) : result},
                       {QStringLiteral("id"), id}};
}

QJsonObject errorResponse(int code, const QString& message, const QJsonValue& id) {
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("error"),
                        QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}},
                       {QStringLiteral("id"), id}};
}

QJsonObject response(const Reply& reply, const QJsonValue& id) {
    if (reply.error) return errorResponse(reply.error->code, reply.error->message, id);
    return resultResponse(reply.result, id);
}

QByteArray frame(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + "\r\n";
}

// An index past the array's end, a missing name and params of any other type all give undefined:
// index 2 on [5, 6] is undefined.
QJsonValue param(const QJsonValue& params, int index, const QString& name) {
    if (params.isArray()) {
        const QJsonArray a = params.toArray();
        return index < a.size() ? a.at(index) : QJsonValue(QJsonValue::Undefined);
    }
    if (params.isObject()) return params.toObject().value(name);
    return QJsonValue(QJsonValue::Undefined);
}

// Each pass handles the bytes up to the next LF, adding them to buffer_ while the line fits within
// max_. A line of exactly max_ bytes is kept. With max_ 10, 6 bytes buffered and 5 more before the
// LF, the line is reported overlong. The rest of that line is then skipped up to its LF, even
// across later calls.
std::vector<LineSplitter::Line> LineSplitter::feed(const QByteArray& bytes) {
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        const qsizetype end = nl < 0 ? bytes.size() : nl;
        if (!skipping_) {
            const qsizetype room = max_ - buffer_.size();
            const qsizetype take = end - start;
            if (take > room) {
                // Too long: reported now, the rest of it is dropped as it comes.
                buffer_.clear();
                skipping_ = true;
                lines.push_back(Line{QByteArray(), true});
            } else {
                buffer_.append(bytes.constData() + start, take);
            }
        }
        // With no LF left, the partial line stays in buffer_ for the next feed().
        if (nl < 0) break;
        if (!skipping_) {
            QByteArray line = std::move(buffer_);
            buffer_ = QByteArray();
            // The CR is removed only here, once the whole line has arrived, so a CRLF split across
            // two calls is still handled; the CR does count toward max_.
            if (line.endsWith('\r')) line.chop(1);
            if (!line.trimmed().isEmpty()) lines.push_back(Line{std::move(line), false});
        }
        // The LF ends any overlong line, so skipping stops here.
        skipping_ = false;
        start = nl + 1;
    }
    return lines;
}

} // namespace orrinel::jsonrpc
