// The automation server's transport on a real loopback socket: framing, error codes, bad input,
// several clients, a client that stops reading.

#include "automation/EventServer.h"
#include "AutomationClient.h"
#include "automation/JsonRpc.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// Each test gets its own server on loopback with a handler that echoes, fails, or reports an
// unknown method, and with two greeting events.
class EventServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "echo" returns the first positional parameter or the one named "value"; the first test
        // sends both forms.
        server.onRequest = [](const jsonrpc::Request& r) {
            if (r.method == QStringLiteral("echo"))
                return jsonrpc::Reply::ok(jsonrpc::param(r.params, 0, "value"));
            // ApplicationError is expected to arrive with code 1.
            if (r.method == QStringLiteral("fail"))
                return jsonrpc::Reply::fail(jsonrpc::ApplicationError, "no");
            // Any other name gets MethodNotFound, which the first test expects as the standard
            // -32601.
            return jsonrpc::Reply::fail(jsonrpc::MethodNotFound,
                                        QStringLiteral("method not found: ") + r.method);
        };
        // Sent to each client on connect, in this order, before any reply.
        server.onConnect = [] {
            return std::vector<QJsonObject>{QJsonObject{{"Event", "Version"}},
                                            QJsonObject{{"Event", "AppState"}}};
        };
        // Collected so the last test can count the "does not read" line.
        server.onLog = [this](const QString& line) { logLines << line; };
        // Port 0 lets the system pick a free port, which port() then reports; a failed start ends
        // the test here.
        ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0)) << server.errorString().toStdString();
    }
    // Gives 0 for a reply without an error object, so a success never matches an expected code.
    int errorCode(const QJsonObject& response) {
        return response.value("error").toObject().value("code").toInt(0);
    }

    EventServer server;
    QStringList logLines;
};

TEST_F(EventServerTest, GreetsEachClientAndAnswersRequestsByIdInCrlfLines) {
    AutomationClient a;
    ASSERT_TRUE(a.connectTo(server.port()));
    ASSERT_TRUE(a.waitEvent("AppState"));
    EXPECT_EQ(a.eventNames(), (QStringList{"Version", "AppState"}));

    // call returns the id it sent, so both replies can be waited for by id in any order.
    const int positional = a.call("echo", QJsonArray{42});
    const int named = a.call("echo", QJsonObject{{"value", "x"}});
    const QJsonObject r1 = a.waitResponse(positional), r2 = a.waitResponse(named);
    EXPECT_EQ(r1.value("jsonrpc").toString(), "2.0");
    EXPECT_EQ(r1.value("result").toInt(), 42);
    EXPECT_EQ(r2.value("result").toString(), "x");
    EXPECT_EQ(errorCode(a.waitResponse(a.call("fail"))), 1);
    EXPECT_EQ(errorCode(a.waitResponse(a.call("no_such_method"))), -32601);
    // Stays 0 only if every line the server wrote ended in CRLF.
    EXPECT_EQ(a.badEndings, 0);
}

// Standard JSON-RPC codes: -32700 for text that does not parse, -32600 for a bad request shape,
// -32602 for params that are neither array nor object.
TEST_F(EventServerTest, MalformedRequestsGetTheirErrorCodes) {
    struct Case {
        QByteArray line;
        int code;
    };
    const std::vector<Case> cases = {
        {"{\"method\": \"echo\", \"id\": 1", -32700}, // cut JSON
        {"not json at all", -32700},
        {"[1, 2, 3]", -32600},                                  // not an object
        {"{\"params\": [], \"id\": 2}", -32600},                // no method
        {"{\"method\": 5, \"id\": 3}", -32600},                 // method not a text
        {"{\"method\": \"echo\", \"id\": {\"a\": 1}}", -32600}, // id neither number nor text
        {"{\"method\": \"echo\", \"params\": 7, \"id\": 4}", -32602},
    };
    AutomationClient a;
    ASSERT_TRUE(a.connectTo(server.port()));
    for (const Case& c : cases) {
        // Emptied each round so that an error left from the previous case cannot satisfy this
        // wait.
        a.received.clear();
        a.sendRaw(c.line + "\r\n");
        ASSERT_TRUE(AutomationClient::pumpUntil([&] {
            a.collect();
            for (const QJsonObject& o : a.received)
                if (o.contains("error")) return true;
            return false;
        })) << c.line.constData();
        QJsonObject err;
        // Takes the last error object, which belongs to this case.
        for (const QJsonObject& o : a.received)
            if (o.contains("error")) err = o;
        EXPECT_EQ(errorCode(err), c.code) << c.line.constData();
    }
    // The connection still serves requests afterwards.
    EXPECT_EQ(a.waitResponse(a.call("echo", QJsonArray{1})).value("result").toInt(), 1);
}

// 64 chunks of 4096 bytes make a single line of 262144 bytes, far above the 1024 set here.
TEST_F(EventServerTest, HugeAndHalfSentRequestsCostBoundedMemory) {
    server.setLimits({1024, 1 << 20, 4});
    AutomationClient a;
    ASSERT_TRUE(a.connectTo(server.port()));
    // A line far beyond the cap, sent in pieces, is answered once and skipped to its end.
    const QByteArray chunk(4096, 'x');
    // No newline between chunks, so the server sees pieces of one line.
    for (int i = 0; i < 64; ++i)
        a.sendRaw(chunk);
    a.sendRaw("\r\n");
    const int after = a.call("echo", QJsonArray{"still here"});
    EXPECT_EQ(a.waitResponse(after).value("result").toString(), "still here");
    // Exactly one -32600 shows the overlong line got one answer, not one answer per chunk.
    int tooLong = 0;
    for (const QJsonObject& o : a.received)
        if (errorCode(o) == -32600) ++tooLong;
    EXPECT_EQ(tooLong, 1);

    // A half-sent request waits for the rest, then is answered.
    a.sendRaw("{\"method\":\"echo\",\"par");
    // The predicate never holds, so this just spins events for 100 ms while the fragment arrives.
    AutomationClient::pumpUntil([] { return false; }, 100);
    EXPECT_FALSE(a.response(99));
    a.sendRaw("ams\":[7],\"id\":99}\r\n");
    EXPECT_EQ(a.waitResponse(99).value("result").toInt(), 7);

    // A client that goes away in the middle of a request leaves the others served.
    {
        // b's socket closes when b goes out of scope, partway through a request.
        AutomationClient b;
        ASSERT_TRUE(b.connectTo(server.port()));
        b.sendRaw("{\"method\":\"echo\"");
        AutomationClient::pumpUntil([] { return false; }, 50);
    }
    // The count falls back to 1 once the server notices b has gone.
    EXPECT_TRUE(AutomationClient::pumpUntil([&] { return server.clientCount() == 1; }));
    EXPECT_EQ(a.waitResponse(a.call("echo", QJsonArray{3})).value("result").toInt(), 3);
}

TEST_F(EventServerTest, TwoClientsBothGetEventsAndAClientThatStopsReadingIsDropped) {
    server.setLimits({64 * 1024, 256 * 1024, 16});
    AutomationClient a, b;
    ASSERT_TRUE(a.connectTo(server.port()));
    ASSERT_TRUE(b.connectTo(server.port()));
    // Waits until both clients are accepted, so the broadcast reaches both.
    ASSERT_TRUE(AutomationClient::pumpUntil([&] { return server.clientCount() == 2; }));
    server.broadcast(QJsonObject{{"Event", "GuideStep"}, {"Frame", 1}});
    EXPECT_TRUE(a.waitEvent("GuideStep"));
    EXPECT_TRUE(b.waitEvent("GuideStep"));

    // b stops reading: its socket's receive buffer is kept small and never drained; the server's
    // queue for it fills and it is dropped, while a keeps receiving.
    b.socket.setReadBufferSize(1024);
    // Each broadcast adds about 8 KB to b's queue, which b never drains.
    const QJsonObject big{{"Event", "Alert"}, {"Msg", QString(8000, 'z')}};
    bool dropped = false;
    // At most 2000 rounds; the loop ends as soon as b is dropped.
    for (int i = 0; i < 2000 && !dropped; ++i) {
        server.broadcast(big);
        a.socket.readAll(); // a keeps up
        // Lets the sockets write and the server check its queues.
        QCoreApplication::processEvents();
        dropped = server.clientCount() == 1;
    }
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(logLines.filter("does not read").size() == 1) << logLines.join('\n').toStdString();
    // Drops what a had collected, so the wait below sees only what arrives after this broadcast.
    a.received.clear();
    a.buffer.clear();
    server.broadcast(QJsonObject{{"Event", "Resumed"}});
    EXPECT_TRUE(a.waitEvent("Resumed"));
}

// Limit 8: "ab" and "cd" lose their endings; the 12 bytes "efghijklmnop" exceed the limit before
// any newline, so they are reported as overlong at once.
TEST(LineSplitter, CutsCrlfAndLfLinesAndSkipsOverlongOnes) {
    jsonrpc::LineSplitter s(8);
    auto lines = s.feed("ab\r\ncd\nefghijklmnop");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "ab");
    EXPECT_EQ(lines[1].text, "cd");
    EXPECT_TRUE(lines[2].overlong);
    // The overlong bytes are not kept.
    EXPECT_EQ(s.pending(), 0);
    lines = s.feed("qrstuvwxyz\r\nok\r\n");
    // "qrstuvwxyz" continues the overlong line and is skipped up to its CRLF, so only "ok" is
    // returned.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "ok");
}

} // namespace
