#pragma once
// A whole program context on fakes: an empty settings folder, a manual clock, scripted prompts,
// an in-memory parallel port and a recording main view. Every outside call lands in one ordered
// event list (events()), so tests can check the order of start-up and shutdown steps.
//
//   orrinel::test::AppFixture app;
//   app.program.startup(false);
//   app.tick(51);
//   EXPECT_THAT(app.events(), ...);

#include "FakeLines.h"
#include "FakeVideo.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include "app/AppContext.h"
#include "app/MainView.h"
#include "app/Program.h"
#include "camera/PluginLibrary.h"
#include "camera/VideoCapture.h"
#include "camera/WebcamLines.h"
#include "mount/MoveExecutor.h"
#include "mount/MoveTimer.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"
#include "platform/Prompts.h"

#include <QStringList>
#include <memory>

namespace orrinel::test {

// Shared, ordered record of what happened.
struct EventLog {
    QStringList events;
    void add(const QString& e) { events << e; }
};

class RecordingPrompts final : public Prompts {
public:
    explicit RecordingPrompts(EventLog& log) : log_(log) {}
    ScriptedPrompts script; // answers and the detailed record

    void message(const QString& text, const QString& title) override {
        log_.add(QStringLiteral("message:") + title);
        script.message(text, title);
    }
    bool question(const QString& text, const QString& title, bool defaultYes) override {
        log_.add(QStringLiteral("question:") + title);
        return script.question(text, title, defaultYes);
    }
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& proposed) override {
        log_.add(QStringLiteral("input:") + title);
        return script.input(prompt, title, proposed);
    }
    QString openFileName(const QString& title, const QString& folder, const QString& filter) override {
        log_.add(QStringLiteral("openfile:") + title);
        return script.openFileName(title, folder, filter);
    }
    QString saveFileName(const QString& title, const QString& folder, const QString& filter) override {
        log_.add(QStringLiteral("savefile:") + title);
        return script.saveFileName(title, folder, filter);
    }
    std::optional<int> choose(const QString& title, const QString& text, const QStringList& items,
                              int proposed) override {
        log_.add(QStringLiteral("choose:") + title);
        return script.choose(title, text, items, proposed);
    }
    void beep() override {
        log_.add(QStringLiteral("beep"));
        script.beep();
    }
    std::optional<QString> numberPad(const QString& text, const QString& title) override {
        log_.add(QStringLiteral("keypad:") + title);
        return script.numberPad(text, title);
    }

private:
    EventLog& log_;
};

class RecordingPort final : public ParallelPort {
public:
    explicit RecordingPort(EventLog& log) : log_(log) {}
    void Out32(int address, int value) override {
        log_.add(QStringLiteral("Out32:%1=%2").arg(address).arg(value));
        port.Out32(address, value);
    }
    int Inp32(int address) override { return port.Inp32(address); }
    QString openError(int address) override { return port.openError(address); }
    FakeParallelPort port;

private:
    EventLog& log_;
};

class RecordingView final : public MainView {
public:
    explicit RecordingView(EventLog& log) : log_(log) {}
    void showDebugLog() override { log_.add(QStringLiteral("view:showDebugLog")); }
    void showSplash() override { log_.add(QStringLiteral("view:showSplash")); }
    void applyLanguage() override { log_.add(QStringLiteral("view:applyLanguage")); }
    void restoreWindowPlacement() override { log_.add(QStringLiteral("view:restoreWindowPlacement")); }
    void storeWindowPlacement() override { log_.add(QStringLiteral("view:storeWindowPlacement")); }
    void openHelp(const QString& file) override { log_.add(QStringLiteral("view:openHelp:") + file); }
    void showToolWindow(const QString& name) override { log_.add(QStringLiteral("view:show:") + name); }
    QString windowCaption() const override { return caption; }
    void quit() override {
        quitCalled = true;
        log_.add(QStringLiteral("view:quit"));
    }
    QString caption = QStringLiteral("Orrinel");
    bool quitCalled = false;

private:
    EventLog& log_;
};

class AppFixture {
public:
    AppFixture()
        : prompts(log), port(log), view(log), ctx(Services{clock, prompts, port}), program(ctx, view) {
        ctx.paths.programFolder = home.path();
        // No plug-in unless a test loads one: the simulator beside the test programs would
        // otherwise be picked up by the first plug-in call.
        PluginLibrary::setOverridePath(home.file(QStringLiteral("no-plugin/interface.so")));
        ctx.log.subscribe([this](const QString& line) { log.add(QStringLiteral("log:") + line); });
        // One webcam on a fake video bus; fake serial lines and USB adapter for its long exposures.
        const Recorder record = [this](const QString& e) { log.add(e); };
        auto videoSystem = std::make_unique<FakeVideoSystem>(record);
        video = videoSystem.get();
        video->add(QStringLiteral("Fake Webcam"));
        ctx.video->setVideoSystem(std::move(videoSystem));
        auto lines = std::make_unique<FakeSerialLines>(record);
        serial = lines.get();
        ctx.webcamLines->setSerialLines(std::move(lines));
        auto hid = std::make_unique<FakeHidPort>(record);
        lxusb = hid.get();
        ctx.webcamLines->setLxusbPort(std::move(hid));
        // The move timer ticks only when a test fires it.
        auto timer = std::make_unique<ManualMoveTimer>();
        moveTimer = timer.get();
        ctx.moves->setMoveTimer(std::move(timer));
    }
    ~AppFixture() { PluginLibrary::setOverridePath(QString()); }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            program.Timer1_Timer();
    }
    const QStringList& events() const { return log.events; }
    // Events that start with prefix, in order.
    QStringList eventsWith(const QString& prefix) const {
        QStringList out;
        for (const QString& e : log.events)
            if (e.startsWith(prefix)) out << e;
        return out;
    }
    QString settingsFile() const { return home.file(QStringLiteral("settings.ini")); }

    TempHome home;
    EventLog log;
    ManualClock clock;
    RecordingPrompts prompts;
    RecordingPort port;
    RecordingView view;
    AppContext ctx;
    Program program;
    FakeVideoSystem* video = nullptr; // owned by ctx.video
    FakeSerialLines* serial = nullptr;
    FakeHidPort* lxusb = nullptr;
    ManualMoveTimer* moveTimer = nullptr;
};

} // namespace orrinel::test
