#pragma once
// HTTP calls to one Alpaca server, one at a time and in the order asked, each bounded by a time
// limit. Nothing waits: every call returns at once and its answer arrives later on the caller's
// (UI) thread through the event loop.
//
// Every call carries ClientID (one per run) and an increasing ClientTransactionID. GET parameters
// go in the query, PUT parameters form-encoded in the body. Keeping the calls in order matters:
// a PulseGuide must reach the device before the IsPulseGuiding that asks about it.

#include "mount/AlpacaProtocol.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>

class QNetworkReply;
class QTimer;

namespace orrinel {

class AlpacaClient final : public QObject {
public:
    using Params = QList<QPair<QString, QString>>;
    using Done = std::function<void(const AlpacaResult&)>;
    static constexpr int kCallTimeoutMs = 3000;

    explicit AlpacaClient(QObject* parent = nullptr);
    ~AlpacaClient() override;

    void get(const QString& url, const Params& params, Done done, int timeoutMs = kCallTimeoutMs);
    void put(const QString& url, const Params& params, Done done, int timeoutMs = kCallTimeoutMs);
    // Drops every call not yet answered, without calling back (the asker is going away).
    void cancelAll();
    // Calls asked for and not answered yet (the one under way included).
    int pending() const { return static_cast<int>(queue_.size()); }

    static std::uint32_t clientId();

private:
    struct Call {
        bool put = false;
        QString url;
        Params params;
        Done done;
        int timeoutMs = kCallTimeoutMs;
    };
    void enqueue(Call call);
    void sendNext();
    void finish(QNetworkReply* reply);

    QNetworkAccessManager network_;
    std::deque<Call> queue_; // front: the call under way
    QNetworkReply* reply_ = nullptr;
    QTimer* timer_ = nullptr;
    bool timedOut_ = false;
    std::uint32_t transaction_ = 0;
};

} // namespace orrinel
