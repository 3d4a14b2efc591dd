// Guiding end to end on the simulator plug-in, in simulated time: the program starts on a demo
// settings folder without a calibration, connects camera and mount through the plug-in
// (interface.so beside this program), calibrates with the automatic star search, saves the
// result and guides for 30 simulated minutes with the guide window's default settings, through
// the same steps as `orrinel --demo` (DemoRun).
//
// Printed, per setting (the simulator's defaults; seeing 0.5" RMS per axis, all else default):
//   - the calibration found against the simulator's true camera angle and guide rates (in the
//     program's units: the plate-scale constant is 206, the simulator's sky 206.265);
//   - the true RMS tracking error per axis (where the simulated mount really points, seeing
//     jitter excluded; RMS about the mean over the window), unguided over 30 minutes before the
//     calibration and guided over the 30 minutes of guiding;
//   - the RMS error the guider itself reported (measured on the frames, seeing included);
//   - one summary line per goal: name, measured, goal, met or not.
// Then the calibration alone at camera angles 0, 37, 90, 200 and with mirrored DEC.
//
// Goals (at seeing 0.5"): camera angle within 1 degree, lengths within 3 %, guided true RMS in RA
// at most a tenth of the unguided RA RMS, guided true RMS in DEC under 0.5".
//
//   build-rel/bin/bench_guide_end_to_end [--minutes M] [--seed N]   (defaults 30 and 1: the
//   simulator's seed of the star field, the seeing and the noise)

#include "BenchSupport.h"
#include "app/AppContext.h"
#include "app/DemoPrompts.h"
#include "app/DemoRun.h"
#include "app/MainView.h"
#include "app/Program.h"
#include "camera/PluginLibrary.h"
#include "guiding/GuideComputation.h"
#include "mount/MoveExecutor.h"
#include "mount/MoveTimer.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <vector>

using namespace orrinel;

namespace {

constexpr double kSidereal = 15.041067;
constexpr double kProgramScale = 206.0 / 206.265; // program arc seconds per sky arc second

struct SimControl {
    void (*setTime)(std::int64_t) = nullptr;
    void (*getOffset)(double*, double*) = nullptr;
    std::int64_t nowMs = 0;
};

struct Setting {
    QString name;
    double seeing = 1.5; // the simulator's default
    double cameraAngle = 0;
    bool mirrorDec = false;
    int seed = 1; // the simulator's default
};

struct Calibration {
    double angle = 0, lengthRA = 0, lengthDE = 0;
    int backlashMs = 0;
    double trueAngle = 0, trueRA = 0, trueDE = 0;
    double angleError() const {
        const double d = std::fmod(std::fabs(angle - trueAngle), 360.0);
        return std::min(d, 360.0 - d);
    }
    double raError() const { return std::fabs(lengthRA / trueRA - 1.0); }
    double deError() const { return std::fabs(lengthDE / trueDE - 1.0); }
};

struct Rms {
    double sum = 0, sumSq = 0;
    long n = 0;
    void add(double v) {
        sum += v;
        sumSq += v * v;
        ++n;
    }
    double value() const {
        if (n == 0) return 0;
        const double mean = sum / n;
        return std::sqrt(std::max(0.0, sumSq / n - mean * mean));
    }
};

struct Outcome {
    bool ok = false;
    QString failure;
    Calibration cal;
    Rms unguidedRA, unguidedDE, guidedRA, guidedDE;
    double reportedRA = 0, reportedDE = 0;
    int frames = 0;
};

QString sourceFile(const char* name) {
    return QDir(QStringLiteral(ORRINEL_SOURCE_DIR)).filePath(QLatin1String(name));
}

// The demo settings folder without its hand-made calibration.
bool makeHome(const QString& home, const Setting& s) {
    for (const char* name : {"settings.ini", "config1.ini"}) {
        QFile in(sourceFile((QByteArray("demo/") + name).constData()));
        if (!in.open(QIODevice::ReadOnly)) return false;
        QString text = QString::fromUtf8(in.readAll());
        if (QLatin1String(name) == QLatin1String("config1.ini")) {
            const qsizetype at = text.indexOf(QStringLiteral("[Vector]"));
            if (at >= 0) text.truncate(at);
        }
        QFile out(QDir(home).filePath(QLatin1String(name)));
        if (!out.open(QIODevice::WriteOnly)) return false;
        out.write(text.toUtf8());
    }
    QFile ini(QDir(home).filePath(QStringLiteral("simulator.ini")));
    if (!ini.open(QIODevice::WriteOnly)) return false;
    ini.write(QStringLiteral("[Sky]\nSeeing=%1\nSeed=%4\n[Mount]\nCameraAngle=%2\nMirrorDEC=%3\n")
                  .arg(s.seeing)
                  .arg(s.cameraAngle)
                  .arg(s.mirrorDec ? 1 : 0)
                  .arg(s.seed)
                  .toUtf8());
    return true;
}

Outcome runOnce(SimControl& sim, const Setting& setting, double guideMinutes) {
    Outcome out;
    QTemporaryDir home;
    if (!makeHome(home.path(), setting)) {
        out.failure = QStringLiteral("cannot write the settings folder");
        return out;
    }
    ManualClock clock;
    ScriptedPrompts answers;
    DemoPrompts prompts(answers);
    QStringList said;
    prompts.say = [&said](const QString& line) { said << line; };
    FakeParallelPort port;
    bench::NullView view;
    AppContext ctx(Services{clock, prompts, port});
    ctx.paths.programFolder = home.path();
    ctx.moves->setMoveTimer(std::make_unique<ManualMoveTimer>());
    Program program(ctx, view);
    program.startup(false);

    out.cal.trueAngle = std::fmod(setting.cameraAngle + 180.0, 360.0);
    out.cal.trueRA = -0.5 * kSidereal * std::cos(30.0 * M_PI / 180.0) * kProgramScale;
    out.cal.trueDE = (setting.mirrorDec ? -1.0 : 1.0) * 0.5 * kSidereal * kProgramScale;

    auto tick = [&] {
        sim.nowMs += 10;
        sim.setTime(sim.nowMs);
        clock.advanceMs(10);
        program.Timer1_Timer();
    };
    auto offset = [&] {
        double ra = 0, dec = 0;
        sim.getOffset(&ra, &dec);
        return std::pair{ra, dec};
    };

    // Unguided: the mount left alone for the same time.
    if (guideMinutes > 0) {
        const std::int64_t start = sim.nowMs;
        for (std::int64_t t = 0; t <= static_cast<std::int64_t>(guideMinutes * 60000); t += 1000) {
            sim.setTime(start + t);
            const auto [ra, dec] = offset();
            out.unguidedRA.add(ra);
            out.unguidedDE.add(dec);
        }
        const std::int64_t skipped = static_cast<std::int64_t>(guideMinutes * 60000);
        sim.nowMs = start + skipped;
        clock.advanceMs(skipped);
    }

    DemoRun demo(ctx, guideMinutes * 60.0);
    demo.say = [&said](const QString& line) { said << line; };
    bool finished = false;
    demo.onFinished = [&finished](int) { finished = true; };
    const std::int64_t limit = sim.nowMs + static_cast<std::int64_t>((guideMinutes + 20) * 60000);
    int guideStartCalls = -1;
    while (!finished && sim.nowMs < limit) {
        tick();
        demo.step();
        if (guideMinutes <= 0 && demo.phase() == DemoRun::Phase::Settling) break;
        if (demo.phase() == DemoRun::Phase::Guiding) {
            if (guideStartCalls < 0) guideStartCalls = ctx.guideComputation->calls();
            if (sim.nowMs % 100 == 0) {
                const auto [ra, dec] = offset();
                out.guidedRA.add(ra);
                out.guidedDE.add(dec);
            }
        }
    }
    if (demo.phase() == DemoRun::Phase::Failed || (!finished && guideMinutes > 0) ||
        demo.phase() == DemoRun::Phase::Calibrating || demo.phase() == DemoRun::Phase::WaitCamera) {
        out.failure = demo.failure().isEmpty() ? QStringLiteral("did not finish in time") : demo.failure();
        for (const QString& line : said)
            std::printf("    | %s\n", line.toLocal8Bit().constData());
        return out;
    }
    out.cal.angle = ctx.g.CameraAngle;
    out.cal.lengthRA = ctx.g.LengthRA;
    out.cal.lengthDE = ctx.g.LengthDE;
    out.cal.backlashMs = ctx.g.BacklashDETicks * 10;
    const GuideFigures& f = ctx.guideComputation->figures();
    out.reportedRA = f.rmsRA.value_or(0);
    out.reportedDE = f.rmsDE.value_or(0);
    out.frames = guideStartCalls >= 0 ? ctx.guideComputation->calls() - guideStartCalls : 0;
    out.ok = true;
    return out;
}

void goal(const QString& setting, const char* name, const QString& measured, const char* target, bool met) {
    std::printf("GOAL %-14s %-32s measured %-34s goal %-18s %s\n", setting.toLocal8Bit().constData(), name,
                measured.toLocal8Bit().constData(), target, met ? "MET" : "MISSED");
}

void printCalibration(const QString& label, const Calibration& c) {
    std::printf("CALIBRATION %-22s angle %6.1f (true %6.1f, off %4.2f deg)  RA %7.3f (true %7.3f, %+5.2f %%)  "
                "DEC %7.3f (true %7.3f, %+5.2f %%)  DEC backlash %d ms (true 400)\n",
                label.toLocal8Bit().constData(), c.angle, c.trueAngle, c.angleError(), c.lengthRA, c.trueRA,
                (c.lengthRA / c.trueRA - 1) * 100, c.lengthDE, c.trueDE, (c.lengthDE / c.trueDE - 1) * 100,
                c.backlashMs);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    double minutes = 30;
    int seed = 1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--minutes") minutes = std::atof(argv[i + 1]);
        if (QByteArray(argv[i]) == "--seed") seed = std::atoi(argv[i + 1]);
    }

    const QString path = PluginLibrary::findPluginFile(QString());
    void* handle = path.isEmpty() ? nullptr : dlopen(path.toLocal8Bit().constData(), RTLD_NOW);
    SimControl sim;
    if (handle) {
        sim.setTime = reinterpret_cast<void (*)(std::int64_t)>(dlsym(handle, "sim_SetTimeMs"));
        sim.getOffset = reinterpret_cast<void (*)(double*, double*)>(dlsym(handle, "sim_GetMountOffset"));
    }
    if (!sim.setTime || !sim.getOffset) {
        std::fprintf(stderr, "bench_guide_end_to_end: the simulator plug-in interface.so was not found beside "
                             "this program\n");
        return 1;
    }
    PluginLibrary::setOverridePath(path);
    sim.setTime(0);

    std::vector<Setting> settings = {{QStringLiteral("defaults"), 1.5}, {QStringLiteral("seeing0.5"), 0.5}};
    for (Setting& s : settings)
        s.seed = seed;
    int missed = 0;
    for (const Setting& s : settings) {
        std::printf("== %s: seeing %.1f\" RMS per axis, %g minutes of guiding\n", s.name.toLocal8Bit().constData(),
                    s.seeing, minutes);
        const Outcome o = runOnce(sim, s, minutes);
        if (!o.ok) {
            std::printf("FAILED %s: %s\n", s.name.toLocal8Bit().constData(), o.failure.toLocal8Bit().constData());
            ++missed;
            continue;
        }
        printCalibration(s.name, o.cal);
        std::printf("TRACKING %-10s true RMS unguided RA %6.3f\" DEC %6.3f\" | guided RA %6.3f\" DEC %6.3f\" | "
                    "guider reported RA %6.3f\" DEC %6.3f\" over %d frames\n",
                    s.name.toLocal8Bit().constData(), o.unguidedRA.value(), o.unguidedDE.value(),
                    o.guidedRA.value(), o.guidedDE.value(), o.reportedRA, o.reportedDE, o.frames);
        const bool goals = s.seeing <= 0.5;
        const QString tag = s.name + (goals ? QString() : QStringLiteral("(info)"));
        const bool a = o.cal.angleError() <= 1.0;
        const bool r = o.cal.raError() <= 0.03;
        const bool d = o.cal.deError() <= 0.03;
        const double ratio = o.guidedRA.value() / o.unguidedRA.value();
        const bool g1 = ratio <= 0.1;
        const bool g2 = o.guidedDE.value() < 0.5;
        goal(tag, "camera angle error", QString::asprintf("%.2f deg", o.cal.angleError()), "<= 1 deg", a);
        goal(tag, "RA length error", QString::asprintf("%.2f %%", o.cal.raError() * 100), "<= 3 %", r);
        goal(tag, "DEC length error", QString::asprintf("%.2f %%", o.cal.deError() * 100), "<= 3 %", d);
        goal(tag, "RA guided/unguided true RMS",
             QString::asprintf("%.3f (%.3f\" / %.3f\")", ratio, o.guidedRA.value(), o.unguidedRA.value()),
             "<= 0.100", g1);
        goal(tag, "DEC guided true RMS", QString::asprintf("%.3f\"", o.guidedDE.value()), "< 0.5\"", g2);
        if (goals) missed += !a + !r + !d + !g1 + !g2;
    }

    for (const Setting& base : settings) {
        for (const auto& [angle, mirror] : std::vector<std::pair<double, bool>>{{0, false}, {37, false}, {90, false},
                                                                                {200, false}, {0, true}}) {
            Setting s = base;
            s.cameraAngle = angle;
            s.mirrorDec = mirror;
            const QString label = QStringLiteral("%1 angle %2%3").arg(base.name).arg(angle).arg(mirror ? " mirrored" : "");
            const Outcome o = runOnce(sim, s, 0);
            if (!o.ok) {
                std::printf("FAILED %s: %s\n", label.toLocal8Bit().constData(), o.failure.toLocal8Bit().constData());
                continue;
            }
            printCalibration(label, o.cal);
        }
    }
    return missed == 0 ? 0 : 2;
}
