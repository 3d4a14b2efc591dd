// How exactly guide pulses end, on this machine, while the UI thread is busy with frames.
//
// The program's correction executor drives the parallel-port interface through its real move
// timer (the precise thread that posts its ticks to this thread's event loop); a port that notes
// the time of every write stands in for the hardware. The main timer runs as in the program, a
// 10 ms timer on this thread, and starts each pulse; a pulse of n ticks is due to end on the move
// timer's (n + 1)-th tick. Meanwhile a full 1280 x 960 16-bit frame arrives on this thread about
// once a second and gets the work a guide frame gets: loaded into the image library, displayed,
// searched over the whole frame and measured (three-centre search, sub-pixel fit). Each frame is
// made to arrive 4 ms before a pulse is due to end, the worst moment for that pulse.
//
// For pulses of 10, 50, 100 and 1000 ms the deviation of the write that ends the pulse from its
// scheduled tick is measured (absolute, milliseconds). One summary line per figure:
//   name  measured  goal  met|NOT MET
// Goals: mean deviation within 1 ms, worst within 3 ms. Then, for comparison, fewer pulses of each
// length twice more: with the timer's thread at normal priority (a system that refuses real-time
// scheduling), and with every stop left to the UI thread's tick handler.
//
//   bench_move_timing [--quick]      (--quick: fewer pulses, for a smoke run)

#include "BenchSupport.h"
#include "app/AppContext.h"
#include "app/MainView.h"
#include "app/Program.h"
#include "guiding/StarMeasurement.h"
#include "imageview/PictureView.h"
#include "mount/MoveExecutor.h"
#include "mount/MoveTimer.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"
#include "platform/Prompts.h"
#include "sim/StarFrame.h"

#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

using namespace orrinel;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kPort = 888;

// The parallel port: every write with the moment it happened, from whichever thread.
class StampingPort final : public ParallelPort {
public:
    struct Write {
        SteadyClock::time_point at;
        int value;
    };
    void Out32(int address, int value) override {
        std::lock_guard lock(portMutex());
        const auto now = SteadyClock::now();
        registers_[address] = value & 0xFF;
        if (address == kPort) {
            writes_.push_back(Write{now, value & 0xFF});
            count_ = writes_.size();
        }
    }
    std::size_t writeCount() const { return count_.load(); }
    int Inp32(int address) override {
        std::lock_guard lock(portMutex());
        return registers_[address];
    }
    std::vector<Write> writes() {
        std::lock_guard lock(portMutex());
        return writes_;
    }

private:
    int registers_[1024] = {};
    std::vector<Write> writes_;
    std::atomic<std::size_t> count_{0};
};

struct Pulse {
    int ticks = 0;
    SteadyClock::time_point origin; // the move timer's tick 0
    std::size_t firstWrite = 0;     // index of the port write that started it
};

struct FrameWork {
    SteadyClock::time_point start, end;
};

double ms(SteadyClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Result {
    int pulseMs;
    double mean, worst;
    int count, duringFrames;
};

class Rig {
public:
    explicit Rig(bool realtime) {
        GuideSettings& s = ctx.settings;
        s.Interface = InterfaceParallel;
        s.LPTPortMove = kPort;
        s.RAP = 5;
        s.RAM = 4;
        s.DEP = 6;
        s.DEM = 7;
        s.RAMask = 0x30;
        s.DEMask = 0xC0;
        s.RADESameTime = true;
        s.delayafterslew = 20;
        s.guidescope = 240;
        s.pixelX = s.pixelY = 3.75f;
        s.maxerror = 10;
        ctx.form1.setChecked(QStringLiteral("mAscomConnect"), true);

        auto timer = std::make_unique<PreciseMoveTimer>(realtime);
        moveTimer = timer.get();
        ctx.moves->setMoveTimer(std::move(timer));
        ctx.moves->pStartMessageCapture();

        // The main timer as the main window runs it: on and off with the engine's Timer1 state.
        mainTimer.setTimerType(Qt::PreciseTimer);
        mainTimer.setInterval(10);
        QObject::connect(&mainTimer, &QTimer::timeout, [this] { mainTick(); });
        QObject::connect(&ctx.form1, &ControlModel::changed, [this](const QString& name) {
            if (name != QStringLiteral("Timer1")) return;
            if (ctx.form1.isEnabled(name, false))
                mainTimer.start();
            else
                mainTimer.stop();
        });

        // Frames: a star field, loaded, displayed, searched and measured once a second.
        Globals& g = ctx.g;
        g.ImageWidth = 1280;
        g.ImageHeight = 960;
        ctx.imagelib.OpenStack(1280, 960, 16);
        ctx.pictureView->resizePicture();
        sim::FrameSpec frameSpec;
        frameSpec.width = 1280;
        frameSpec.height = 960;
        frameSpec.bitsPerPixel = 16;
        frameSpec.background = 200;
        frameSpec.readNoise = 8;
        frame = sim::renderStarFrame(
                    frameSpec, {sim::SimStar{641.2, 480.9, 60000, 3.0}, sim::SimStar{200.3, 700.6, 20000, 3.0}})
                    .bytes();
    }

    void frameArrives() {
        FrameWork w;
        w.start = SteadyClock::now();
        std::memcpy(ctx.imagelib.GetBufPointer(true), frame.data(), frame.size());
        ctx.imagelib.CommitBuffer();
        ctx.pictureView->showFrame();
        ctx.imagelib.calculateSigma();
        ctx.imagelib.FindMaxHell(0, 0, 0); // the whole frame
        Globals& g = ctx.g;
        g.Xsoll = g.Xlast = g.Xexpected = 640.5f;
        g.Ysoll = g.Ylast = g.Yexpected = 480.5f;
        if (const auto star = ctx.measurement->measure()) {
            ctx.measurement->drawzoom(640, 480, star->x, star->y);
            ctx.pictureView->drawcross(star->x, star->y, 14, false, 2, 10);
        }
        w.end = SteadyClock::now();
        frames.push_back(w);
    }

    // The program's main tick, then the next pulse once everything is idle again.
    void mainTick() {
        program.Timer1_Timer();
        Globals& g = ctx.g;
        if (moveTimer->isRunning() && moveTimer->origin() != lastOrigin) {
            lastOrigin = moveTimer->origin();
            pulses.push_back(Pulse{currentTicks, lastOrigin, startWrite});
            // The next frame, a second after the last one, lands just before this pulse's stop.
            const auto due = lastOrigin + std::chrono::milliseconds(10 * (currentTicks + 1));
            if (due >= nextFrame) {
                nextFrame = due + std::chrono::seconds(1);
                const auto lead = due - std::chrono::milliseconds(4) - SteadyClock::now();
                const int delay =
                    std::max(0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(lead).count()));
                QTimer::singleShot(delay, Qt::PreciseTimer, &mainTimer, [this] { frameArrives(); });
            }
        }
        const bool idle = !moveTimer->isRunning() && g.PendingRA == 0 && !g.MovingRA && g.SettleTicks == 0;
        if (!idle) return;
        if (remaining > 0) {
            --remaining;
            currentTicks = pulseTicks;
            startWrite = port.writeCount();
            g.PendingRA = (remaining % 2) ? pulseTicks : -pulseTicks;
            return;
        }
        QCoreApplication::exit(0);
    }

    Result run(int pulseMsValue, int count) {
        pulses.clear();
        frames.clear();
        pulseTicks = pulseMsValue / 10;
        remaining = count;
        lastOrigin = moveTimer->origin();
        ctx.form1.setEnabled(QStringLiteral("Timer1"), true);
        QCoreApplication::exec();
        ctx.form1.setEnabled(QStringLiteral("Timer1"), false);

        const std::vector<StampingPort::Write> writes = port.writes();
        Result r{pulseMsValue, 0, 0, 0, 0};
        double sum = 0;
        for (const Pulse& p : pulses) {
            // The first write after the start that leaves the RA lines low ends the pulse.
            const auto due = p.origin + std::chrono::milliseconds(10 * (p.ticks + 1));
            for (std::size_t i = p.firstWrite + 1; i < writes.size(); ++i) {
                if (writes[i].value & 0x30) continue;
                const double d = std::abs(ms(writes[i].at - due));
                sum += d;
                r.worst = std::max(r.worst, d);
                ++r.count;
                for (const FrameWork& f : frames)
                    if (due >= f.start && due <= f.end) ++r.duringFrames;
                break;
            }
        }
        r.mean = r.count ? sum / r.count : 0;
        return r;
    }

    double frameWorkMs(bool worst) const {
        double total = 0, most = 0;
        for (const FrameWork& f : frames) {
            total += ms(f.end - f.start);
            most = std::max(most, ms(f.end - f.start));
        }
        return worst ? most : (frames.empty() ? 0 : total / frames.size());
    }

    SystemClock clock;
    ScriptedPrompts prompts;
    StampingPort port;
    bench::NullView view;
    AppContext ctx{Services{clock, prompts, port}};
    Program program{ctx, view};
    PreciseMoveTimer* moveTimer = nullptr;
    QTimer mainTimer;
    std::vector<std::uint8_t> frame;
    std::vector<Pulse> pulses;
    std::vector<FrameWork> frames;
    SteadyClock::time_point lastOrigin{};
    SteadyClock::time_point nextFrame{};
    std::size_t startWrite = 0;
    int pulseTicks = 1;
    int currentTicks = 1;
    int remaining = 0;
};

void summary(const char* prefix, const Result& r, double frameMean, double frameWorst) {
    std::printf("%spulse_stop_%dms_mean_deviation   %7.3f ms   goal <= 1 ms   %s\n", prefix, r.pulseMs,
                r.mean, r.mean <= 1.0 ? "met" : "NOT MET");
    std::printf("%spulse_stop_%dms_worst_deviation  %7.3f ms   goal <= 3 ms   %s\n", prefix, r.pulseMs,
                r.worst, r.worst <= 3.0 ? "met" : "NOT MET");
    std::printf(
        "%s    (%d pulses, %d due while a frame was being worked on; frame work %.1f ms mean, %.1f ms "
        "worst)\n",
        prefix, r.count, r.duringFrames, frameMean, frameWorst);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));

    struct Plan {
        int pulseMs, count;
    };
    const Plan plans[] = {
        {10, quick ? 10 : 150}, {50, quick ? 10 : 100}, {100, quick ? 10 : 80}, {1000, quick ? 3 : 30}};

    {
        Rig rig(true);
        std::printf("Stops issued on the move timer's thread (the program's way), real-time priority %s:\n",
                    rig.moveTimer->realtimeGranted() ? "granted" : "REFUSED");
        for (const Plan& p : plans) {
            const Result r = rig.run(p.pulseMs, p.count);
            summary("", r, rig.frameWorkMs(false), rig.frameWorkMs(true));
        }
        std::printf("For comparison, every stop left to the UI thread's tick handler:\n");
        rig.ctx.moves->setStopsFromTimerThread(false);
        for (const Plan& p : plans) {
            const Result r = rig.run(p.pulseMs, std::max(3, p.count / 3));
            summary("  ui-queue ", r, rig.frameWorkMs(false), rig.frameWorkMs(true));
        }
    }
    {
        Rig rig(false);
        std::printf("For comparison, stops on the move timer's thread at normal priority:\n");
        for (const Plan& p : plans) {
            const Result r = rig.run(p.pulseMs, std::max(3, p.count / 3));
            summary("  normal-priority ", r, rig.frameWorkMs(false), rig.frameWorkMs(true));
        }
    }
    return 0;
}
