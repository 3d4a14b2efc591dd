/*
 * Tests the program's start-up, main timer tick, shutdown, mode buttons, warnings and command-line
 * handling against an AppFixture. The fixture records each step as a text event with a prefix such
 * as "view:", "log:", "message:" or "Out32:", together with the prompts it answered. Most checks
 * look at the order of those events, or at the exact bytes of the settings file. Settings written
 * by hand go through writeSettings, which clears the profile cache so that the program reads them.
 * One command-line test starts the built program as its own process and is skipped when that
 * program is not there.
 */
#include "app/CommandLine.h"
#include "camera/CooledCamera.h"
#include "guiding/FrameCycle.h"
#include "mount/MountConnection.h"
#include "mount/MoveExecutor.h"
#include "platform/ProfileFile.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace orrinel;
using orrinel::test::AppFixture;

namespace {

// A missing file and an unreadable one both give an empty array, so either compares equal to an
// empty file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeSettings(AppFixture& app, const QByteArray& text) {
    QFile f(app.settingsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    // Without this, a profile read cached before the write could still be served.
    ProfileFile::clearCache();
}

// Returns the first event starting with prefix, or -1. Matching on the prefix lets checks ignore
// the variable rest of an event.
qsizetype indexOf(const QStringList& events, const QString& prefix) {
    for (qsizetype i = 0; i < events.size(); ++i)
        if (events[i].startsWith(prefix)) return i;
    return -1;
}

TEST(Startup, FirstStartRunsTheStepsInOrderAndWritesOnlyTheVersion) {
    AppFixture app;
    // -1 marks settings that have not been loaded yet.
    EXPECT_EQ(app.ctx.settings.CaptureDriver, -1); // before the first load
    app.program.startup(false);

    const QStringList& ev = app.events();
    const QStringList order = {"message:Help needed",         "view:showSplash",
                               "log:Version 2.0.25Beta:True", "view:applyLanguage",
                               "view:restoreWindowPlacement", "Out32:"};
    // Each step must first appear after the first appearance of the step before it; a missing step
    // gives -1 and fails the check.
    qsizetype last = -1;
    for (const QString& step : order) {
        const qsizetype at = indexOf(ev, step);
        ASSERT_GT(at, last) << step.toStdString() << " out of order in\n" << ev.join('\n').toStdString();
        last = at;
    }
    // With no log option and no LOG setting, the debug log is never shown.
    EXPECT_EQ(indexOf(ev, "view:showDebugLog"), -1);

    // Step 20 clears the three output ports in this order, last of all writes (the parallel-port
    // mount of the default configuration cleared its own port while the settings loaded).
    const QStringList outs = app.eventsWith("Out32:").mid(app.eventsWith("Out32:").size() - 3);
    // outs holds the last three Out32 events of the whole start-up.
    const auto& s = app.ctx.settings;
    EXPECT_EQ(outs, QStringList({QStringLiteral("Out32:%1=0").arg(s.SCLPTMODPORT),
                                 QStringLiteral("Out32:%1=0").arg(s.LPTPortMove),
                                 QStringLiteral("Out32:%1=0").arg(s.LPTPortDLSR)}));

    EXPECT_TRUE(app.ctx.form1.isEnabled("Timer1", false));
    EXPECT_EQ(app.ctx.form1.text("Form1"), "Orrinel_2.0.25");
    EXPECT_EQ(app.ctx.g.MainStatus, 0);
    EXPECT_EQ(app.ctx.g.Xsoll, -1.0f);
    EXPECT_EQ(app.ctx.form1.color("Darkframe"), QColor(255, 255, 0));
    EXPECT_FALSE(app.ctx.form1.isVisible("mSetSubframearea"));
    EXPECT_FALSE(app.ctx.form1.isEnabled("mCooling"));
    EXPECT_FALSE(app.ctx.form1.isVisible("mnufilter"));

    const QString message = app.prompts.script.messages().value(0);
    EXPECT_TRUE(message.startsWith("THIS IS STILL A BETA VERSION (2.0.25-BETA) OF ORRINEL!\r\n"
                                   "PLEASE HELP IMPROVING THE SOFTWARE AND SEND FEEDBACK TO THE AUTHOR. ("));

    // A first start writes only the version into settings.ini and creates no other file in the
    // home folder.
    EXPECT_EQ(fileBytes(app.settingsFile()), QByteArray("[Setup]\nVersion=2.0.25\n"));
    EXPECT_EQ(QDir(app.home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({"settings.ini"}));
}

TEST(Startup, SameVersionShowsNoNoticeAndWritesNothing) {
    AppFixture app;
    // The section and key are in another case and the lines end in CRLF. The version is still
    // recognised, and the file is left byte for byte.
    writeSettings(app, "[setup]\r\nversion=2.0.25\r\n");
    app.program.startup(false);
    EXPECT_TRUE(app.prompts.script.messages().isEmpty());
    EXPECT_EQ(fileBytes(app.settingsFile()), QByteArray("[setup]\r\nversion=2.0.25\r\n"));
}

TEST(Startup, UnwritableSettingsFolderIsReportedAndStartupGoesOn) {
    AppFixture app;
    QFile blocker(app.home.file("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A file where the folder should be makes the settings write fail. The beta notice comes
    // first, then the error, and startup still enables Timer1.
    app.ctx.paths.programFolder = app.home.file("blocker"); // a file where the folder should be
    app.program.startup(false);
    const QStringList messages = app.prompts.script.messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("Cannot write the settings file"));
    EXPECT_TRUE(app.ctx.form1.isEnabled("Timer1", false));
}

TEST(Startup, DebugLogOpensFromTheCommandLineOrTheSettings) {
    struct Case {
        QStringList args;
        QByteArray settings;
        bool opens;
    };
    // The log word is matched in any case and must be the only word left after the options: LOGX
    // and a second word both fail. LOG=1 in the settings opens the log, while LOG=2 does not.
    const Case cases[] = {
        {{"log"}, "", true},
        {{"Log"}, "", true},
        {{"LOG"}, "", true},
        {{"--home", "/x", "LoG"}, "", true},
        {{"LOGX"}, "", false},
        {{"LOG", "extra"}, "", false},
        {{}, "", false},
        {{}, "[DEBUG]\nLOG=1\n", true},
        {{}, "[DEBUG]\nLOG=2\n", false},
    };
    for (const Case& c : cases) {
        AppFixture app;
        if (!c.settings.isEmpty()) writeSettings(app, c.settings);
        app.program.startup(CommandLine::parse(c.args).logRequested());
        const qsizetype shown = indexOf(app.events(), "view:showDebugLog");
        EXPECT_EQ(shown >= 0, c.opens) << c.args.join(' ').toStdString() << c.settings.toStdString();
        if (c.opens) {
            // The log's first line comes right after it opens, and it opens before the beta
            // notice.
            EXPECT_EQ(app.events().value(shown + 1), "log:Logging aktivated!");
            EXPECT_LT(shown, indexOf(app.events(), "message:Help needed"));
        }
    }
}

TEST(Startup, SliderPositionsAreClampedAndInversionTicksTheMenu) {
    struct Case {
        QByteArray setup;
        int exposure;
        int gain;
        bool invRA;
        bool invDE;
    };
    // Exposure is clamped to 0..20 and gain to 0..255. Any nonzero Invert value ticks the menu
    // entry, as 2 and -1 show. Text that is not a number reads as 0, and 12.7 gives 12.
    const Case cases[] = {
        {"", 1, 0, false, false},
        {"Exposuretime=100\nGain=300\nInvertRA=1\nInvertDE=2\n", 20, 255, true, true},
        {"Exposuretime=-5\nGain=-5\nInvertRA=0\nInvertDE=-1\n", 0, 0, false, true},
        {"Exposuretime=abc\nGain=12.7\nInvertRA=x\n", 0, 12, false, false},
    };
    for (const Case& c : cases) {
        AppFixture app;
        writeSettings(app, "[Setup]\n" + c.setup);
        app.program.startup(false);
        const ControlModel& ui = app.ctx.form1;
        EXPECT_EQ(ui.value("Exposuretime", -99), c.exposure) << c.setup.toStdString();
        EXPECT_EQ(ui.value("SliderGain", -99), c.gain) << c.setup.toStdString();
        EXPECT_EQ(ui.isChecked("menueInvRA"), c.invRA) << c.setup.toStdString();
        EXPECT_EQ(ui.isChecked("menueInvDE"), c.invDE) << c.setup.toStdString();
    }
}

TEST(Startup, WarningTextsAreExactlyThirtyCharacters) {
    AppFixture app;
    app.program.startup(false);
    // The text is padded with spaces to 30 characters.
    EXPECT_EQ(app.ctx.g.DimStarText, QString("Warning: guidestar too dim!").leftJustified(30));
    EXPECT_EQ(app.ctx.g.HugeErrorText.size(), 30);
    EXPECT_TRUE(app.ctx.g.HugeErrorText.startsWith("Warning: huge error "));

    AppFixture translated;
    QFile lng(translated.home.file("language.lng"));
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
    // The 40-character translation is cut to its first 30 characters.
    lng.write("[Commands]\ndimguidestar=Attention : etoile guide trop faible !!!\n"); // 40 characters
    lng.close();
    translated.program.startup(false);
    EXPECT_EQ(translated.ctx.g.DimStarText, "Attention : etoile guide trop ");
}

// Polls fall on ticks 51, 102 and 153 after startup, every 51st tick.
TEST(MainTick, TemperaturePollRunsOnEvery51stTick) {
    AppFixture app;
    app.program.startup(false);
    QList<int> pollTicks;
    for (int t = 1; t <= 160; ++t) {
        const int before = app.ctx.cooledCamera->tempPolls();
        app.tick();
        if (app.ctx.cooledCamera->tempPolls() != before) pollTicks << t;
    }
    EXPECT_EQ(pollTicks, QList<int>({51, 102, 153}));
}

TEST(MainTick, CorrectionsStartOnlyBetweenFramesAndMoves) {
    struct Case {
        int picval;
        bool movingRA;
        bool movingDE;
        bool starts;
    };
    // Only the case with picval 0 and neither axis moving starts the corrections. picval 1 and 3
    // stand for a frame in flight.
    const Case cases[] = {
        {0, false, false, true}, {1, false, false, false}, {3, false, false, false},
        {0, true, false, false}, {0, false, true, false},
    };
    for (const Case& c : cases) {
        AppFixture app;
        app.program.startup(false);
        // A nonzero pending RA move gives the tick something to start.
        app.ctx.g.PendingRA = 40;
        // A plug-in camera that never starts or finishes: the frame stays in flight.
        app.ctx.settings.CaptureDriver = CapturePlugin;
        app.ctx.g.WebcamConnected = true;
        app.ctx.g.picval = c.picval;
        app.ctx.g.MovingRA = c.movingRA;
        app.ctx.g.MovingDE = c.movingDE;
        const int before = app.ctx.moves->startMovementsCalls();
        app.tick();
        EXPECT_EQ(app.ctx.moves->startMovementsCalls() - before, c.starts ? 1 : 0)
            << c.picval << c.movingRA << c.movingDE;
    }
}

TEST(Shutdown, ClosingStoresThePlacementButExitDoesNot) {
    // The same checks run for the close box (false) and for File > EXIT (true); only the close box
    // stores the placement.
    for (const bool viaExit : {false, true}) {
        AppFixture app;
        app.program.startup(false);
        app.ctx.settings.CaptureDriver = CapturePlugin;
        app.ctx.g.WebcamConnected = true;
        app.log.events.clear();
        if (viaExit)
            app.program.mexit_Click();
        else
            app.program.closeRequested();
        const QStringList& ev = app.events();
        EXPECT_EQ(indexOf(ev, "view:storeWindowPlacement") >= 0, !viaExit);
        const qsizetype unload = indexOf(ev, "log:Form_QueryUnload...");
        ASSERT_GE(unload, 0);
        // The mount's LPT port is closed after the unload starts.
        EXPECT_GT(indexOf(ev, "log:LPT closed"), unload); // the mount is closed before the ports
        // The last two writes clear the SCLPTMODPORT and LPTPortDLSR ports, and quit follows. The
        // move port is not among them.
        EXPECT_EQ(ev.mid(ev.size() - 3),
                  QStringList({QStringLiteral("Out32:%1=0").arg(app.ctx.settings.SCLPTMODPORT),
                               QStringLiteral("Out32:%1=0").arg(app.ctx.settings.LPTPortDLSR), "view:quit"}));
        // After either way of closing, the timer is off and the camera is disconnected.
        EXPECT_FALSE(app.ctx.form1.isEnabled("Timer1", true));
        EXPECT_FALSE(app.ctx.g.WebcamConnected);
    }
}

TEST(Shutdown, CooledCameraKeepsTheTimerUntilTheEnd) {
    AppFixture app;
    app.program.startup(false);
    // With a cooled camera, exit leaves Timer1 enabled, and quit is still called exactly once.
    app.ctx.settings.CaptureDriver = CaptureCooled;
    app.program.mexit_Click();
    EXPECT_TRUE(app.ctx.form1.isEnabled("Timer1", false));
    EXPECT_EQ(app.eventsWith("view:quit").size(), 1);
}

TEST(ModeButtons, FollowTheConnectionAndTheOperatingState) {
    AppFixture app;
    app.program.startup(false);
    ControlModel& ui = app.ctx.form1;
    const QStringList modes = {"CommandCalibrate", "CommandGUIDE", "Darkframe", "Commandfocus", "MenueDrift"};

    app.ctx.mount->DisconnectFromTeleskope();
    // A connected camera alone does not unlock the mode buttons; the tick also needs the mount.
    app.ctx.g.WebcamConnected = true; // camera but no mount: everything stays locked
    app.tick();
    for (const QString& m : modes)
        EXPECT_FALSE(ui.isEnabled(m)) << m.toStdString();

    // Ticking the connect entry is enough for the next tick to enable every mode.
    ui.setChecked("mAscomConnect", true);
    app.tick();
    for (const QString& m : modes)
        EXPECT_TRUE(ui.isEnabled(m)) << m.toStdString();

    // While a guide star is being picked, only Guide stays enabled, shown in green.
    app.ctx.g.MainStatus = StatusPickGuideStar;
    app.tick();
    EXPECT_TRUE(ui.isEnabled("CommandGUIDE"));
    EXPECT_EQ(ui.color("CommandGUIDE"), QColor(0, 255, 0));
    EXPECT_FALSE(ui.isEnabled("CommandCalibrate"));
    EXPECT_FALSE(ui.isEnabled("MenueDrift"));

    // Going back to idle clears SlowDown and resets the Guide button to its plain face.
    app.ctx.g.SlowDown = true;
    app.ctx.g.MainStatus = StatusIdle;
    app.tick();
    EXPECT_FALSE(ui.color("CommandGUIDE").isValid()); // back to the button face
    EXPECT_FALSE(app.ctx.g.SlowDown);

    app.ctx.g.MainStatus = StatusDriftMeasuring;
    app.tick();
    EXPECT_TRUE(ui.isEnabled("MenueDrift"));
    EXPECT_FALSE(ui.isEnabled("CommandGUIDE"));
}

TEST(Warnings, BeepOncePerChangeAndShowInTheStatusLine) {
    AppFixture app;
    app.program.startup(false);
    // A beep sounds only when the warning state rises: 0 to 1 twice, and 1 to 2. Repeats and drops
    // to 0 are silent. The sequence ends at 0, so the status field is hidden.
    const int sequence[] = {1, 1, 1, 0, 1, 2, 2, 0};
    for (int w : sequence) {
        app.ctx.g.warnstate = w;
        app.tick();
    }
    EXPECT_EQ(app.prompts.script.beeps(), 3); // 0->1, 0->1, 1->2
    EXPECT_FALSE(app.ctx.form1.isVisible("StatusBar1-4"));

    app.ctx.g.warnstate = 2;
    app.tick();
    EXPECT_TRUE(app.ctx.form1.isVisible("StatusBar1-4"));
    // The field shows "Status:" followed by the 30-character warning text.
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-4"), "Status:" + app.ctx.g.HugeErrorText);
}

// The whole program: choosing the plug-in on the command line leaves Qt's own plug-in option alone.
TEST(CommandLine, ThePluginOptionIsNotTakenByQt) {
    const QString program = QStringLiteral(ORRINEL_BIN_DIR "/orrinel");
    // Without the built program the test is skipped rather than failed.
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "the program is not built";
    orrinel::test::TempHome home;
    QFile config(home.file("config1.ini")); // the simulator as camera and mount
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[Guide]\nInterface=6\n[CAM]\nCaptureDriver=3\n");
    config.close();
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    run.setProcessEnvironment(env);
    // --debug-log - sends the log to standard error, where it is read below; --quit-after 0.5 ends
    // the run.
    run.start(program, {"--home", home.path(), "--plugin", QStringLiteral(ORRINEL_BIN_DIR "/interface.so"),
                        "--debug-log", "-", "--quit-after", "0.5"});
    ASSERT_TRUE(run.waitForFinished(60000)) << run.errorString().toStdString();
    EXPECT_EQ(run.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(run.readAllStandardError());
    // Qt reports "No such plugin" when it has taken the --plugin option for itself.
    EXPECT_FALSE(errors.contains("No such plugin")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Plug-in library loaded: " ORRINEL_BIN_DIR "/interface.so"))
        << errors.toStdString();
}

TEST(CommandLine, OptionsAndTheClassicRest) {
    const CommandLine a =
        CommandLine::parse({"--home", "/tmp/h", "--quit-after=2.5", "--plugin", "/p.so", "log"});
    EXPECT_EQ(a.home, "/tmp/h");
    EXPECT_EQ(a.quitAfter, 2.5);
    EXPECT_EQ(a.plugin, "/p.so");
    EXPECT_TRUE(a.logRequested());
    EXPECT_TRUE(a.error.isEmpty());

    // Qt is given everything but our own options (it would read --plugin as its -plugin).
    EXPECT_EQ(CommandLine::forQt({"--home", "/tmp/h", "--plugin=/p.so", "-platform", "offscreen", "--plugin",
                                  "/q.so", "log", "--debug-log", "-", "--quit-after", "3", "--screenshot",
                                  "s.png"}),
              QStringList({"-platform", "offscreen", "log"}));

    // An option with its value missing sets an error.
    EXPECT_FALSE(CommandLine::parse({"--home"}).error.isEmpty());
    EXPECT_FALSE(CommandLine::parse({"--quit-after", "soon"}).error.isEmpty());
    EXPECT_TRUE(CommandLine::parse({"--version"}).showVersion);
    EXPECT_EQ(CommandLine::parse({"--demo", "60"}).demoSeconds, 60.0);
    EXPECT_EQ(CommandLine::parse({"--demo=0.5"}).demoSeconds, 0.5);
    // -1 means that no demo run was asked for.
    EXPECT_EQ(CommandLine::parse({}).demoSeconds, -1.0);
    EXPECT_FALSE(CommandLine::parse({"--demo", "-3"}).error.isEmpty());
    // forQt drops --demo together with its value and keeps the classic log word.
    EXPECT_EQ(CommandLine::forQt({"--demo", "60", "log"}), QStringList({"log"}));
}

} // namespace
