/*
 * Serialises Alpaca HTTP calls through a deque. enqueue appends a call, and sendNext sends the
 * front call once no reply is outstanding. finish, reached through the reply's finished signal,
 * turns the reply into an AlpacaResult, pops the call, sends the next one and then calls back. A
 * single-shot timer bounds each call by aborting its reply, and cancelAll drops the queue and the
 * current reply without any callbacks.
 */
#include "mount/AlpacaClient.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace orrinel {
namespace {

QByteArray formEncode(const AlpacaClient::Params& params) {
    QByteArray body;
    for (const auto& [key, value] : params) {
        if (!body.isEmpty()) body += '&';
        // For example {("Duration", "500"), ("Name", "a b")} gives "Duration=500&Name=a%20b".
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

} // namespace

AlpacaClient::AlpacaClient(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    // Alpaca devices sit on the local network: never through a web proxy from the environment.
    network_.setProxy(QNetworkProxy::NoProxy);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (!reply_) return;
        timedOut_ = true;
        reply_->abort(); // finishes the reply at once
    });
}

AlpacaClient::~AlpacaClient() {
    cancelAll();
}

void AlpacaClient::cancelAll() {
    queue_.clear();
    timer_->stop();
    if (QNetworkReply* reply = reply_) {
        // reply_ is cleared and the reply disconnected before abort, so the finished signal raised
        // by abort reaches neither finish nor a callback.
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

std::uint32_t AlpacaClient::clientId() {
    // Drawn once per process, between 1 and 65535.
    static const std::uint32_t id = QRandomGenerator::global()->bounded(1u, 65536u);
    return id;
}

void AlpacaClient::get(const QString& url, const Params& params, Done done, int timeoutMs) {
    enqueue(Call{false, url, params, std::move(done), timeoutMs});
}

void AlpacaClient::put(const QString& url, const Params& params, Done done, int timeoutMs) {
    enqueue(Call{true, url, params, std::move(done), timeoutMs});
}

void AlpacaClient::enqueue(Call call) {
    queue_.push_back(std::move(call));
    // Only a call that arrives at an empty queue is sent here; any other call waits for finish to
    // send it.
    if (queue_.size() == 1) sendNext();
}

void AlpacaClient::sendNext() {
    if (queue_.empty() || reply_) return;
    Call& call = queue_.front();
    Params params = call.params;
    // The IDs are added to a copy, so the stored call keeps its own parameters; the first
    // transaction number is 1.
    params << qMakePair(QStringLiteral("ClientID"), QString::number(clientId()))
           << qMakePair(QStringLiteral("ClientTransactionID"), QString::number(++transaction_));
    QUrl url(call.url);
    if (!call.put) {
        QUrlQuery query;
        for (const auto& [key, value] : params)
            query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(query);
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    timedOut_ = false;
    if (call.put) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply_ = network_.put(request, formEncode(params));
    } else {
        reply_ = network_.get(request);
    }
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    timer_->start(call.timeoutMs);
}

void AlpacaClient::finish(QNetworkReply* reply) {
    // A reply that is no longer current, such as one dropped by cancelAll, is ignored.
    if (reply != reply_) return;
    timer_->stop();
    reply_ = nullptr;
    // deleteLater keeps the reply readable until control returns to the event loop.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    int transportError = 0;
    QString transportText;
    // A timeout takes precedence over any status, and the absence of any HTTP status means the
    // server was not reached.
    if (timedOut_) {
        transportError = kAlpacaNoAnswer;
        transportText = QStringLiteral("no answer within %1 ms").arg(queue_.front().timeoutMs);
    } else if (!status.isValid()) {
        transportError = kAlpacaUnreachable;
        transportText = reply->errorString();
    }
    const AlpacaResult result =
        parseAlpacaReply(transportError, transportText, status.toInt(), transportError ? QByteArray() : reply->readAll());
    // Moved out before pop_front destroys the call.
    Done done = std::move(queue_.front().done);
    queue_.pop_front();
    // The next call goes out before this answer is handled: the handler may queue more behind it.
    sendNext();
    if (done) done(result);
}

} // namespace orrinel
