// The demonstration run on the simulator plug-in in simulated time: the program starts on the
// demo settings folder without a calibration, calibrates, saves, guides and reports.

#include "app/DemoPrompts.h"
#include "app/DemoRun.h"
#include "calibration/CalibrationResult.h"
#include "camera/PluginLibrary.h"
#include "guiding/GuideComputation.h"
#include "platform/ProfileFile.h"
#include "support/AppFixture.h"
#include "support/SimPlugin.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// The demo folder's files in a test's settings folder, the hand-made calibration left out, the
// simulator at a small frame so the test stays quick.
void copyDemo(const TempHome& home) {
    // Only these two files are copied into the test's folder.
    for (const char* name : {"settings.ini", "config1.ini"}) {
        QFile in(QDir(QStringLiteral(ORRINEL_SOURCE_DIR "/demo")).filePath(QLatin1String(name)));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(in.readAll());
        // Everything from the [Vector] section on is cut, including any sections after it. This
        // drops the demo's calibration, so the run has to calibrate by itself.
        const qsizetype at = text.indexOf(QStringLiteral("[Vector]"));
        if (at >= 0) text.truncate(at);
        QFile out(home.file(QLatin1String(name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    QFile ini(home.file(QStringLiteral("simulator.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The simulator reads this file for a 320x240 frame and its sky settings.
    ini.write("[Camera]\nWidth=320\nHeight=240\n[Sky]\nSeeing=0.5\n");
}

class DemoOnSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        copyDemo(app.home);
        PluginLibrary::setOverridePath(simPluginPath());
        // The test opens the same plug-in library the program will load through the override path,
        // to reach its sim_SetTimeMs. Loading the same path again gives the same loaded image, so
        // this sets the clock the program's camera uses.
        handle = dlopen(simPluginPath().toLocal8Bit().constData(), RTLD_NOW);
        ASSERT_NE(handle, nullptr);
        setTime = reinterpret_cast<void (*)(std::int64_t)>(dlsym(handle, "sim_SetTimeMs"));
        ASSERT_NE(setTime, nullptr);
        // The plug-in clock is set before startup, so the camera connects at nowMs.
        setTime(nowMs);
        app.program.startup(false);
        ASSERT_TRUE(app.ctx.g.WebcamConnected);
    }
    void TearDown() override {
        app.program.progclose();
        // handle is null when SetUp stopped before or at dlopen; gtest still runs TearDown then.
        if (handle) dlclose(handle);
    }
    // One tick moves the plug-in clock, the fixture clock and the program forward by 10 ms
    // together, so all three stay in step.
    void tick() {
        nowMs += 10;
        setTime(nowMs);
        app.clock.advanceMs(10);
        app.tick();
    }

    AppFixture app;
    void* handle = nullptr;
    void (*setTime)(std::int64_t) = nullptr;
    std::int64_t nowMs = 1000000;
};

TEST_F(DemoOnSimulator, CalibratesSavesGuidesAndReports) {
    // 60 is the guiding time in seconds, as the report's "Guided 60 s" line checks.
    DemoRun demo(app.ctx, 60);
    QStringList said;
    demo.say = [&said](const QString& line) { said << line; };
    int exitCode = -1;
    demo.onFinished = [&exitCode](int code) { exitCode = code; };
    std::vector<DemoRun::Phase> phases;
    // The bound is 100 * 60 * 8 = 48000 ticks of 10 ms, which is 480 simulated seconds. The loop
    // ends earlier once onFinished has set the exit code.
    for (int i = 0; i < 100 * 60 * 8 && exitCode < 0; ++i) {
        tick();
        demo.step();
        // A phase is appended only when it differs from the last, so the list is the sequence of
        // distinct phases.
        if (phases.empty() || phases.back() != demo.phase()) phases.push_back(demo.phase());
    }
    // On failure, everything the demo said is printed with the assertion.
    ASSERT_EQ(exitCode, 0) << said.join('\n').toStdString();
    using P = DemoRun::Phase;
    EXPECT_EQ(phases, (std::vector<P>{P::WaitCamera, P::Calibrating, P::ShowingResult, P::Settling, P::Guiding,
                                      P::Done}));
    // The calibration run asked its question; the answer was the demo's Yes.
    int questions = 0;
    // The prompts answer from a script, so the records show which questions were put to the user.
    for (const ScriptedPrompts::Record& r : app.prompts.script.records())
        if (r.kind == ScriptedPrompts::Kind::Question) {
            EXPECT_EQ(r.text, QStringLiteral("Automatic star search?"));
            ++questions;
        }
    EXPECT_EQ(questions, 1);
    // Saved in the configuration, and in use.
    const QString saved = ProfileFile::readString(QStringLiteral("Vector"), QStringLiteral("CameraAngle"),
                                                  QString(), 20, app.ctx.paths.ConfigFilePath);
    ASSERT_FALSE(saved.isEmpty());
    // The simulator's camera is expected at about 180 degrees, within 3 degrees either way.
    EXPECT_NEAR(app.ctx.g.CameraAngle, 180, 3);
    EXPECT_EQ(app.ctx.g.MainStatus, StatusGuiding);
    const QStringList report = demo.report();
    ASSERT_EQ(report.size(), 2);
    EXPECT_TRUE(report[0].startsWith(QStringLiteral("Calibration: camera angle ") + saved)) << report[0].toStdString();
    EXPECT_TRUE(report[1].startsWith(QStringLiteral("Guided 60 s, "))) << report[1].toStdString();
    // More than 50 guide computations show that guiding ran, not just started.
    EXPECT_GT(app.ctx.guideComputation->calls(), 50);
    const GuideFigures& f = app.ctx.guideComputation->figures();
    ASSERT_TRUE(f.rmsRA && f.rmsDE);
    EXPECT_LT(*f.rmsRA, 1.5);
    EXPECT_LT(*f.rmsDE, 1.5);
}

TEST(DemoPrompts, AnswersQuestionsByDefaultAndPrintsMessages) {
    ScriptedPrompts inner;
    DemoPrompts prompts(inner);
    QStringList said;
    prompts.say = [&said](const QString& line) { said << line; };
    // Each question gets its default answer without asking the inner prompts. A non-empty title is
    // put in front with a colon, and the answer is printed as Yes or No.
    EXPECT_TRUE(prompts.question(QStringLiteral("Automatic star search?"), QString(), true));
    EXPECT_FALSE(prompts.question(QStringLiteral("Overwrite?"), QStringLiteral("Orrinel"), false));
    prompts.message(QStringLiteral("Backlash overcompensated"), QString());
    EXPECT_EQ(said, (QStringList{"Automatic star search? Yes", "Orrinel: Overwrite? No", "Backlash overcompensated"}));
    // No record means the inner prompts were never consulted.
    EXPECT_TRUE(inner.records().empty()); // nothing waited for an answer
}

} // namespace
