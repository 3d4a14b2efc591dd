/*
 * Converts Alpaca device identifiers to and from URLs, and reads HTTP answers into AlpacaResult
 * values. parse accepts the compact form or the full URL, and identifier and serverUrl rebuild the
 * text, bracketing hosts that contain ':'. parseAlpacaReply checks, in order, the transport error,
 * the HTTP status, the JSON shape and ErrorNumber; the first failing step decides the result. The
 * remaining helpers format numbers for PUT parameters and error numbers for the log.
 */
#include "mount/AlpacaProtocol.h"

#include "app/Version.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace orrinel {
namespace {
// Enough of a text body to say what went wrong, not so much that the log fills up.
constexpr int kBodyInLog = 160;

// Takes the first kBodyInLog bytes, decodes them as UTF-8, collapses whitespace and appends "..."
// when more followed; an empty body gives an empty excerpt.
QString bodyExcerpt(const QByteArray& body) {
    QString text = QString::fromUtf8(body.left(kBodyInLog)).simplified();
    if (body.size() > kBodyInLog) text += QStringLiteral("...");
    return text;
}
} // namespace

std::optional<AlpacaAddress> AlpacaAddress::parse(const QString& identifier) {
    const QString text = identifier.trimmed();
    // Host is letters, digits, dots and hyphens, or a bracketed IPv6 address; then up to 5 port
    // digits and up to 4 device digits, e.g. "[::1]:11111/0".
    static const QRegularExpression compact(QStringLiteral(R"(^([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\]):(\d{1,5})/(\d{1,4})$)"));
    // The full form is matched case-insensitively and may end with a slash.
    static const QRegularExpression full(
        QStringLiteral(R"(^http://([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\]):(\d{1,5})/api/v1/telescope/(\d{1,4})/?$)"),
        QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = compact.match(text);
    if (!m.hasMatch()) m = full.match(text);
    if (!m.hasMatch()) return std::nullopt;
    AlpacaAddress a;
    a.host = m.captured(1);
    // Brackets are stripped so host holds the bare IPv6 address; identifier and serverUrl add them
    // back when host contains ':'.
    if (a.host.startsWith(u'[')) a.host = a.host.mid(1, a.host.size() - 2);
    a.port = m.captured(2).toInt();
    a.device = m.captured(3).toInt();
    // The pattern admits "0" or "99999", so the range check rejects those; the device number needs
    // no check, since 4 digits keep it within 0..9999.
    if (a.port < 1 || a.port > 65535) return std::nullopt;
    return a;
}

QString AlpacaAddress::identifier() const {
    // Example: host "::1", port 11111, device 0 gives "[::1]:11111/0".
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return h + u':' + QString::number(port) + u'/' + QString::number(device);
}

QString AlpacaAddress::serverUrl() const {
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("http://") + h + u':' + QString::number(port);
}

QString AlpacaAddress::url(const QString& method) const {
    return serverUrl() + QStringLiteral("/api/v1/telescope/") + QString::number(device) + u'/' + method;
}

std::optional<bool> AlpacaResult::boolValue() const {
    if (!ok() || !value.isBool()) return std::nullopt;
    return value.toBool();
}

AlpacaResult parseAlpacaReply(int transportError, const QString& transportText, int httpStatus,
                              const QByteArray& body) {
    AlpacaResult r;
    // A transport error wins over everything else; status and body are not looked at.
    if (transportError != 0) {
        r.error = transportError;
        r.message = transportText;
        return r;
    }
    // Any status other than 200 is a bad reply, e.g. "HTTP 404: Not found" with the excerpt.
    if (httpStatus != 200) {
        r.error = kAlpacaBadReply;
        r.message = QStringLiteral("HTTP %1").arg(httpStatus);
        const QString excerpt = bodyExcerpt(body);
        if (!excerpt.isEmpty()) r.message += QStringLiteral(": ") + excerpt;
        return r;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // An empty body fails to parse and ends up here too.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        r.error = kAlpacaBadReply;
        r.message = QStringLiteral("not an Alpaca answer: ") + bodyExcerpt(body);
        return r;
    }
    const QJsonObject o = doc.object();
    const QJsonValue number = o.value(QStringLiteral("ErrorNumber"));
    // A missing ErrorNumber counts as 0; a present one that is not a number, such as the string
    // "0", makes a bad reply.
    if (!number.isUndefined() && !number.isDouble()) {
        r.error = kAlpacaBadReply;
        r.message = QStringLiteral("ErrorNumber is not a number: ") + bodyExcerpt(body);
        return r;
    }
    r.error = number.toInt(0);
    r.message = o.value(QStringLiteral("ErrorMessage")).toString();
    // Value is kept only on success, so a device error leaves it undefined.
    if (r.error == 0) r.value = o.value(QStringLiteral("Value"));
    return r;
}

QString alpacaNumber(double value) {
    // Twelve significant digits: 1/240 gives "0.00416666666667".
    return QString::number(value, 'g', 12); // QString::number never uses the locale
}

QString alpacaErrorText(int error) {
    // Zero and transport errors print plain ("-1"); device errors add hex, 1031 giving "1031
    // (0x407)".
    if (error <= 0) return QString::number(error);
    return QStringLiteral("%1 (0x%2)").arg(error).arg(error, 0, 16);
}

QString alpacaPlatformVersion() {
    return QStringLiteral("Alpaca API 1, Orrinel client ") + versionText();
}

} // namespace orrinel
