// Orrinel: start-up of the process. Parses the command line, picks the settings folder and the
// prompt style (dialogs, or echo-and-default without a display), builds the context and the main
// window, and runs the event loop.

#include "app/AppContext.h"
#include "app/CommandLine.h"
#include "app/DemoPrompts.h"
#include "app/DemoRun.h"
#include "app/Version.h"
#include "app/widgets/MainWindow.h"
#include "automation/Automation.h"
#include "automation/AutomationServer.h"
#include "camera/PluginLibrary.h"
#include "mount/MountConnection.h"
#include "mount/widgets/AlpacaChooser.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"
#include "platform/SettingsFolder.h"
#include "platform/widgets/QtPrompts.h"
#include "ui/DebugLogFile.h"
#include "ui/widgets/KeypadWindow.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

using namespace orrinel;

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine cl = CommandLine::parse(arguments);
    if (cl.showVersion) {
        std::printf("Orrinel %s\n", versionText().toUtf8().constData());
        return 0;
    }
    if (cl.showHelp || !cl.error.isEmpty()) {
        if (!cl.error.isEmpty()) std::fprintf(stderr, "orrinel: %s\n", cl.error.toLocal8Bit().constData());
        std::fprintf(cl.showHelp ? stdout : stderr, "%s", CommandLine::usage().toLocal8Bit().constData());
        return cl.showHelp ? 0 : 2;
    }

    // Qt sees only what is not ours: it takes "--plugin FILE" for its own "-plugin" option.
    std::vector<QByteArray> qtArgumentBytes{QByteArray(argc > 0 ? argv[0] : "orrinel")};
    for (const QString& a : CommandLine::forQt(arguments))
        qtArgumentBytes.push_back(a.toLocal8Bit());
    std::vector<char*> qtArgv;
    for (QByteArray& a : qtArgumentBytes)
        qtArgv.push_back(a.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgumentBytes.size());
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("Orrinel"));
    QApplication::setApplicationVersion(versionText());

    const QString platform = QGuiApplication::platformName();
    const bool headless = platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal");
    QtPrompts dialogs;
    HeadlessPrompts echo;
    Prompts& shown = headless ? static_cast<Prompts&>(echo) : static_cast<Prompts&>(dialogs);
    // The demonstration answers its own questions and never waits for an OK.
    DemoPrompts demoPrompts(shown);
    Prompts& prompts = cl.demoSeconds >= 0 ? static_cast<Prompts&>(demoPrompts) : shown;

    SystemClock clock;
    LinuxParallelPort parallelPort;
    AppContext ctx(Services{clock, prompts, parallelPort});
    ctx.paths.programFolder = resolveSettingsFolder(cl.home);
    // The plug-in library: --plugin FILE, else [Setup] PluginFile of settings.ini, else interface.so
    // beside the program or in the installed plug-in folder.
    ctx.paths.pluginOverride = cl.plugin;
    if (ctx.paths.pluginOverride.isEmpty())
        ctx.paths.pluginOverride =
            ProfileFile::readString(QStringLiteral("Setup"), QStringLiteral("PluginFile"), QString(), 1024,
                                    QDir(ctx.paths.programFolder).filePath(QStringLiteral("settings.ini")));
    PluginLibrary::setOverridePath(ctx.paths.pluginOverride);

    // The support log on disk, from the first line of the start-up on. A log that cannot be
    // written is said once in the status line and on standard error; the program goes on.
    DebugLogFile logFile;
    logFile.setFailureHandler([&ctx](const QString& why) {
        std::fprintf(stderr, "orrinel: %s\n", why.toLocal8Bit().constData());
        ctx.ShowStatus(why);
    });
    if (cl.debugLogFile == QStringLiteral("-"))
        logFile.openStandardError();
    else if (!cl.debugLogFile.isEmpty())
        logFile.open(cl.debugLogFile);
    else
        logFile.openDefault(ctx.paths.programFolder);
    logFile.attach(ctx.log);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &logFile, &DebugLogFile::flush);

    MainWindow window(ctx);
    dialogs.setParentWindow(&window);
    // The ASCOM telescope chooser looks for Alpaca devices while it is open; a run without a
    // display has no chooser to show and keeps the telescope it has.
    ctx.mount->ascomChooser = [&ctx, &window, headless](const QString& current, int* error) {
        *error = 0;
        if (headless) return QString();
        return AlpacaChooser::choose(current, AlpacaDiscovery::targetFromSettings(ctx.paths.SettingsFilePath), &window);
    };
    dialogs.setNumberPad([&ctx, &window](const QString& text, const QString& title) {
        return runKeypad(ctx, &window, text, title);
    });
    window.startup(cl.logRequested());
    window.show();

    // Imaging programs and scripts drive and watch the guider through the automation server;
    // the night's guiding also goes to the guide log those programs' viewers read.
    AutomationServer automation(ctx, DebugLogFile::logsFolder(ctx.paths.programFolder));
    ctx.automation->onShutdown = [&window] { window.close(); };
    automation.startFromSettings();

    if (cl.quitAfter >= 0) {
        QTimer::singleShot(static_cast<int>(cl.quitAfter * 1000.0), &window, [&window, &cl] {
            if (!cl.screenshot.isEmpty() && !window.grab().save(cl.screenshot))
                std::fprintf(stderr, "orrinel: cannot write %s\n", cl.screenshot.toLocal8Bit().constData());
            window.close();
        });
    }
    // --demo: the program calibrates and guides by itself, then prints the figures and ends.
    std::unique_ptr<DemoRun> demo;
    QTimer demoTimer;
    int demoExit = 0;
    if (cl.demoSeconds >= 0) {
        demo = std::make_unique<DemoRun>(ctx, cl.demoSeconds);
        const QString base = cl.screenshot.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)
                                 ? cl.screenshot.chopped(4)
                                 : cl.screenshot;
        auto picture = [&cl, base](const QString& objectName, const QString& suffix) {
            if (cl.screenshot.isEmpty()) return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != objectName || !w->isVisible()) continue;
                const QString file = suffix.isEmpty() ? cl.screenshot : base + suffix;
                if (!w->grab().save(file))
                    std::fprintf(stderr, "orrinel: cannot write %s\n", file.toLocal8Bit().constData());
            }
        };
        demo->beforeSave = [picture] { picture(QStringLiteral("Form4"), QStringLiteral("-calibration.png")); };
        demo->onFinished = [&window, &demoExit, picture](int code) {
            demoExit = code;
            picture(QStringLiteral("Form6"), QStringLiteral("-guide.png"));
            picture(QStringLiteral("Form1"), QString());
            window.close();
        };
        QObject::connect(&demoTimer, &QTimer::timeout, &window, [&demo] { demo->step(); });
        demoTimer.start(100);
    }
    const int code = app.exec();
    return code != 0 ? code : demoExit;
}
