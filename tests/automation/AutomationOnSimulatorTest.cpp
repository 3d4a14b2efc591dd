// An automation client driving the program through a real loopback socket, in simulated time with
// the simulator plug-in: guide on an uncalibrated set-up (calibration, guiding, settling), dither,
// stop; and a client polling for an hour of guiding.

#include "AutomationClient.h"
#include "ProtocolReference.h"
#include "automation/Automation.h"
#include "automation/AutomationServer.h"
#include "calibration/CalibrationRun.h"
#include "platform/ProfileFile.h"
#include "support/SimulatorSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

class AutomationOnSimulator : public ::testing::Test, public SimulatorSession {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startSimulator(simulatorIni(0.5)));
        prepareCalibration();
        GuideSettings& s = app.ctx.settings;
        s.CheckGuideimmediatelly = false; // the guide request switches the corrections on itself
        s.Configurations[0].ConfigName = "Backyard";
        s.Configurations[0].ConfigEnabled = true;
        s.ConfigNumber = 1;
        app.ctx.form1.setRange("Exposuretime", 0, 20);
        app.ctx.form1.setValue("Exposuretime", 2);
        ASSERT_NO_FATAL_FAILURE(connectCameraAndMount());

        server = std::make_unique<AutomationServer>(app.ctx, logs());
        ASSERT_TRUE(server->start(QHostAddress(QHostAddress::LocalHost), 0));
    }
    QString logs() const { return app.home.file("logs"); }
    // Simulated time; the sockets are served every 100 ms of it.
    void runSeconds(double seconds, const std::function<void()>& every100ms = {}) {
        SimulatorSession::runSeconds(seconds, [&] {
            if (nowMs % 100 != 0) return;
            pump();
            if (every100ms) every100ms();
        });
    }
    static void pump() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // Runs until the client has seen `count` events of that name, or the simulated limit passes.
    bool runUntilEvent(AutomationClient& c, const QString& name, double limitSeconds, std::size_t count = 1) {
        for (double t = 0; t < limitSeconds; t += 1) {
            if (c.events(name).size() >= count) return true;
            runSeconds(1);
        }
        return c.events(name).size() >= count;
    }
    QJsonObject callAndWait(AutomationClient& c, const QString& method,
                            const QJsonValue& params = QJsonValue(QJsonValue::Undefined)) {
        const int id = c.call(method, params);
        std::optional<QJsonObject> r;
        for (int i = 0; i < 50 && !(r = c.response(id)); ++i)
            runSeconds(0.1);
        return r.value_or(QJsonObject());
    }
    static int indexOf(const QStringList& names, const QString& name, int from = 0) {
        return names.indexOf(name, from);
    }

    std::unique_ptr<AutomationServer> server;
};

TEST_F(AutomationOnSimulator, GuideCalibratesGuidesSettlesDithersAndStops) {
    runSeconds(2);
    AutomationClient client, second;
    ASSERT_TRUE(client.connectTo(server->server().port()));
    ASSERT_TRUE(second.connectTo(server->server().port()));
    pump();
    ASSERT_TRUE(client.waitEvent("AppState"));
    EXPECT_EQ(client.eventNames().mid(0, 2), (QStringList{"Version", "AppState"}));
    EXPECT_EQ(client.events("AppState").front().value("State").toString(), "Stopped");
    EXPECT_FALSE(callAndWait(client, "get_calibrated").value("result").toBool());

    const QJsonObject settle{{"pixels", 1.5}, {"time", 5}, {"timeout", 60}};
    const QJsonObject started =
        callAndWait(client, "guide", QJsonObject{{"settle", settle}, {"recalibrate", false}});
    EXPECT_EQ(started.value("result").toInt(-1), 0) << QJsonDocument(started).toJson().toStdString();
    // Nothing that ends the request comes with the answer.
    EXPECT_TRUE(client.events("StartGuiding").empty());
    EXPECT_TRUE(client.events("SettleDone").empty());

    ASSERT_TRUE(runUntilEvent(client, "SettleDone", 400)) << client.eventNames().join(' ').toStdString();
    const QJsonObject done = client.events("SettleDone").front();
    EXPECT_EQ(done.value("Status").toInt(-1), 0) << done.value("Error").toString().toStdString();

    // What a guider does on the way, in order.
    const QStringList names = client.eventNames();
    const int looping = indexOf(names, "LoopingExposures"), selected = indexOf(names, "StarSelected"),
              lock = indexOf(names, "LockPositionSet"), cal = indexOf(names, "StartCalibration"),
              calStep = indexOf(names, "Calibrating"), calDone = indexOf(names, "CalibrationComplete"),
              guiding = indexOf(names, "StartGuiding"), step = indexOf(names, "GuideStep"),
              settleBegin = indexOf(names, "SettleBegin"), settleDone = indexOf(names, "SettleDone");
    EXPECT_TRUE(looping >= 0 && looping < selected && selected < lock && lock < cal && cal < calStep &&
                calStep < calDone && calDone < guiding && guiding < settleBegin && settleBegin < settleDone &&
                guiding < step && step < settleDone)
        << names.join(' ').toStdString();
    EXPECT_GE(client.events("Calibrating").size(), 6u); // N, N (backlash), S, S, W, E
    EXPECT_TRUE(callAndWait(client, "get_calibrated").value("result").toBool());
    EXPECT_FALSE(
        ProfileFile::readString("Vector", "LengthRA", "", 20, app.ctx.paths.ConfigFilePath).isEmpty());
    EXPECT_EQ(callAndWait(client, "get_app_state").value("result").toString(), "Guiding");
    // Nothing modal was shown; the implied answers are in the debug log.
    EXPECT_TRUE(app.prompts.script.records().empty());
    EXPECT_FALSE(
        app.eventsWith("log:Automation answered question \"Automatic star search?\": Yes").isEmpty());
    EXPECT_FALSE(app.eventsWith("log:Automation answered the calibration result: Save").isEmpty());
    // The second client saw the same events.
    EXPECT_FALSE(second.events("GuideStep").empty());
    EXPECT_FALSE(second.events("SettleDone").empty());

    // Every event so far has the fields and types the protocol documents, and so has every answer.
    for (const QJsonObject& e : client.events())
        EXPECT_EQ(protocol::checkEvent(e), QString()) << QJsonDocument(e).toJson().toStdString();
    for (const auto& [method, type] : protocol::methodResults()) {
        const QJsonObject r = method == "get_calibration_data"
                                  ? callAndWait(client, method, QJsonObject{{"which", "Mount"}})
                                  : callAndWait(client, method);
        EXPECT_TRUE(protocol::hasType(r.value("result"), type))
            << method.toStdString() << ": " << QJsonDocument(r).toJson().toStdString();
    }
    const QJsonObject calibration =
        callAndWait(client, "get_calibration_data", QJsonObject{{"which", "Mount"}});
    for (const char* key : {"xAngle", "xRate", "yAngle", "yRate"})
        EXPECT_TRUE(calibration.value("result").toObject().value(key).isDouble()) << key;
    EXPECT_EQ(callAndWait(client, "get_profile").value("result").toObject().value("name").toString(),
              "Backyard");

    // Dither: the lock position moves within the radius of the guide-start position, then settles.
    const float originX = app.ctx.g.XsollClick, originY = app.ctx.g.YsollClick;
    const QJsonObject dithered =
        callAndWait(client, "dither", QJsonObject{{"amount", 3.0}, {"raOnly", false}, {"settle", settle}});
    EXPECT_EQ(dithered.value("result").toInt(-1), 0);
    ASSERT_FALSE(client.events("GuidingDithered").empty());
    const QJsonArray lockPos = callAndWait(client, "get_lock_position").value("result").toArray();
    ASSERT_EQ(lockPos.size(), 2);
    EXPECT_LE(std::abs(lockPos[0].toDouble() - originX), 3.0);
    EXPECT_LE(std::abs(lockPos[1].toDouble() - originY), 3.0);
    ASSERT_TRUE(runUntilEvent(client, "SettleDone", 120, 2));
    EXPECT_EQ(client.events("SettleDone").back().value("Status").toInt(-1), 0);
    EXPECT_NEAR(app.ctx.g.Xlast, lockPos[0].toDouble(), 1.5);
    EXPECT_NEAR(app.ctx.g.Ylast, lockPos[1].toDouble(), 1.5);

    EXPECT_EQ(callAndWait(client, "stop_capture").value("result").toInt(-1), 0);
    EXPECT_FALSE(client.events("GuidingStopped").empty());
    EXPECT_EQ(callAndWait(client, "get_app_state").value("result").toString(), "Stopped");
    EXPECT_EQ(app.ctx.g.MainStatus, StatusIdle);

    // The night's guide log holds both sections, in the guide-log format.
    server.reset();
    const QStringList files = QDir(logs()).entryList({"orrinel-guidelog-*.txt"});
    ASSERT_EQ(files.size(), 1);
    QFile log(QDir(logs()).filePath(files.front()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("Calibration Begins at ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Direction,Step,dx,dy,x,y,Dist\n"));
    EXPECT_TRUE(text.contains("Calibration complete, mount = Mount."));
    EXPECT_TRUE(text.contains("Guiding Begins at "));
    EXPECT_TRUE(text.contains("INFO: DITHER by "));
    EXPECT_TRUE(text.contains("INFO: SETTLING STATE CHANGE, Settling complete"));
    EXPECT_TRUE(text.contains("Guiding Ends at "));
    // Every frame line of the guiding section has the documented columns.
    const QStringList lines = text.split('\n');
    const int header = lines.indexOf(protocol::kGuideColumns.join(','));
    ASSERT_GE(header, 0);
    int frames = 0;
    for (int i = header + 1; i < lines.size() && !lines[i].startsWith("Guiding Ends"); ++i) {
        if (lines[i].startsWith("INFO:")) continue;
        const QStringList fields = lines[i].split(',');
        EXPECT_EQ(fields.size(), protocol::kGuideColumns.size() + (fields[2] == "\"DROP\"" ? 1 : 0))
            << lines[i].toStdString();
        EXPECT_TRUE(fields[2] == "\"Mount\"" || fields[2] == "\"DROP\"") << lines[i].toStdString();
        ++frames;
    }
    EXPECT_EQ(frames, static_cast<int>(client.events("GuideStep").size() + client.events("StarLost").size()));
}

TEST_F(AutomationOnSimulator, AClientPollingEveryThreeSecondsForAnHourIsAnsweredWithinASecond) {
    // A calibration from an earlier night (as measured on this simulator).
    const QString cfg = app.ctx.paths.ConfigFilePath;
    ProfileFile::writeString("Vector", "CameraAngle", "180", cfg);
    ProfileFile::writeString("Vector", "LengthRA", "-6.5", cfg);
    ProfileFile::writeString("Vector", "LengthDE", "7.5", cfg);
    app.ctx.g.CameraAngle = 180;
    app.ctx.g.LengthRA = -6.5f;
    app.ctx.g.LengthDE = 7.5f;
    app.ctx.plugin->cap_SetExposureTime(2000);
    runSeconds(3);

    AutomationClient poller, watcher;
    ASSERT_TRUE(poller.connectTo(server->server().port()));
    ASSERT_TRUE(watcher.connectTo(server->server().port()));
    const QJsonObject settle{{"pixels", 2.0}, {"time", 6}, {"timeout", 90}};
    EXPECT_EQ(callAndWait(poller, "guide", QJsonObject{{"settle", settle}}).value("result").toInt(-1), 0);
    ASSERT_TRUE(runUntilEvent(watcher, "SettleDone", 120));
    EXPECT_EQ(watcher.events("SettleDone").front().value("Status").toInt(-1), 0);
    EXPECT_TRUE(watcher.events("StartCalibration").empty()); // calibrated already

    // Every 3 s of guiding one request, alternating the two polls of imaging programs. Each is
    // answered while the simulation is held: an answer never waits for a frame, a move or the
    // simulated clock, so it comes within the same simulated instant (well within a second), only
    // the event loop has to turn (the wall-clock limit only keeps a broken server from hanging
    // the test; the real cost is in bench/automation_server.cpp).
    int answered = 0, tick100 = 0, guideSteps = 0;
    bool alternate = false;
    QStringList states;
    runSeconds(3600, [&] {
        guideSteps += static_cast<int>(watcher.events("GuideStep").size()); // the other client only listens
        watcher.received.clear();
        if (++tick100 % 30 != 0) return;
        const std::int64_t sentAt = nowMs;
        const int id = poller.call(alternate ? "get_connected" : "get_app_state");
        const QJsonObject r = poller.waitResponse(id, 10000);
        if (!r.isEmpty() && nowMs == sentAt) ++answered;
        if (!alternate)
            states << r.value("result").toString();
        else if (!r.value("result").toBool())
            states << "disconnected";
        alternate = !alternate;
        poller.received.clear();
    });
    EXPECT_EQ(answered, 1200);
    QStringList distinct = states;
    distinct.removeDuplicates();
    EXPECT_EQ(states.count("Guiding"), 600) << distinct.join(' ').toStdString();
    EXPECT_GE(guideSteps, 1700); // 2 s exposures
}

} // namespace
