/*
 * Runs the whole program guiding the simulator plug-in's star, while the corrections reach the
 * plug-in's own mount through a device peer, either an Alpaca device or an LX200 serial line.
 * guideOver writes the simulator, calibration and mount keys into the fixture's home, starts the
 * program, connects the mount and steps simulated time 10 ms at a time. PluginPeerMount forwards
 * each pulse the peer receives to the plug-in's tele_ functions, so the camera of the same library
 * sees the star move. The star is put 5 pixels from its reference and must come back within ten
 * frames.
 */
#include "guiding/GuideComputation.h"
#include "guiding/GuideControls.h"
#include "mount/MountConnection.h"
#include "mount/MoveExecutor.h"
#include "platform/ProfileFile.h"
#include "sim/peers/AlpacaDevice.h"
#include "sim/peers/SerialPeer.h"
#include "support/AppFixture.h"
#include "support/NetworkWait.h"
#include "support/SimPlugin.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// Replaces the file with the text as UTF-8. ASSERT_TRUE inside a void helper returns only from the
// helper, so the caller keeps running after a failed open.
void writeFile(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// The simulator plug-in's own mount behind a device peer: the guide camera (the same plug-in)
// sees every pulse the peer receives.
class PluginPeerMount final : public sim::PeerMount {
public:
    explicit PluginPeerMount(const std::int64_t& now) : now_(now) {
        // RTLD_NOLOAD succeeds only if the plug-in is already loaded, so SimPlugin must load it
        // first; the handle then reaches the same library instance the camera uses.
        handle_ = dlopen(simPluginPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle_) return;
        move_ = reinterpret_cast<int (*)(int, int, int)>(dlsym(handle_, "tele_MOVE"));
        movingRA_ = reinterpret_cast<int (*)()>(dlsym(handle_, "tele_IsMovingRA"));
        movingDE_ = reinterpret_cast<int (*)()>(dlsym(handle_, "tele_IsMovingDE"));
        // tele_Connect is called only when the plug-in exports it.
        if (auto connect = reinterpret_cast<int (*)()>(dlsym(handle_, "tele_Connect"))) connect();
    }
    ~PluginPeerMount() override {
        // Drops the reference that the constructor's dlopen added.
        if (handle_) dlclose(handle_);
    }
    // False when the library was not already loaded or one of the three symbols is missing; move
    // and the two isMoving calls use the pointers unchecked, so callers must check ready first.
    bool ready() const { return move_ && movingRA_ && movingDE_; }
    // now_ refers to the test's time counter, so every advance is seen without further calls, and
    // that counter must outlive this object.
    std::int64_t nowMs() const override { return now_; }
    void move(std::int32_t ra, std::int32_t dec, bool sameTime) override {
        move_(ra, dec, sameTime ? 1 : 0);
        ++moves;
    }
    bool isMovingRA() const override { return movingRA_() != 0; }
    bool isMovingDE() const override { return movingDE_() != 0; }
    // Half the sidereal rate in degrees per second; the axis argument is ignored, so both axes get
    // the same rate.
    double guideRateDegPerSec(bool) const override { return 0.5 * sim::kSiderealArcsecPerSec / 3600; }
    // Counts the pulses forwarded to the plug-in; the test expects at least two.
    int moves = 0;

private:
    const std::int64_t& now_;
    void* handle_ = nullptr;
    int (*move_)(int, int, int) = nullptr;
    int (*movingRA_)() = nullptr;
    int (*movingDE_)() = nullptr;
};

enum class Transport { Alpaca, Lx200 };

// The program guiding the simulator's star with the camera of the simulator plug-in and the mount
// behind a device peer, the calibration typed into config1.ini: a star held 5 pixels away from its
// reference is brought back, frame after frame, in simulated time.
void guideOver(Transport transport) {
    AppFixture app;
    SimPlugin simPlugin;
    ASSERT_TRUE(simPlugin.load(app.ctx));
    PluginLibrary::setOverridePath(simPluginPath());
    // Shared by reference with the peer mount and advanced together with the plug-in and fixture
    // clocks, so the peer, the camera and the program agree on time.
    std::int64_t now = 0;
    PluginPeerMount mount(now);
    ASSERT_TRUE(mount.ready());
    // Both peers are built, but only the one matching the transport is started or opened.
    sim::AlpacaDevice device(mount);
    sim::SerialPeer serial(mount);
    QString mountKeys;
    if (transport == Transport::Alpaca) {
        ASSERT_TRUE(device.start());
        mountKeys = "ASCOMProtokoll=0\n[Guide]\nInterface=0\n[ASCOM]\nScope=" + device.identifier() + "\n";
    } else {
        ASSERT_TRUE(serial.open());
        // COM3 here pairs with LX200Port=3 below, which points the program's serial port 3 at the
        // peer's device path.
        writeFile(app.home.file("settings.ini"), "[SerialPorts]\nCOM3=" + QString::fromStdString(serial.devicePath()) + "\n");
        mountKeys = "LX200Port=3\nCheckLX200MoveGuide=1\n[Guide]\nInterface=4\n";
    }
    // Seeing, periodic error, drift and backlash are all zero, so only the corrections move the
    // star.
    writeFile(app.home.file("simulator.ini"), "[Camera]\nWidth=320\nHeight=240\n"
                                              "[Sky]\nSeeing=0\n"
                                              "[Mount]\nCameraAngle=30\nDeclination=30\nPeriodicError=0\n"
                                              "PolarDrift=0\nBacklash=0\n");
    // LengthRA and LengthDE are the calibration typed in by hand; the test does not calibrate.
    writeFile(app.home.file("config1.ini"), "[CAM]\nCaptureDriver=3\n"
                                            "[Vector]\nCameraAngle=30\nLengthRA=6.5130\nLengthDE=-7.5205\n"
                                            "[Global]\nguidescope=240\nmaxslewtime=3000\ndelayafterslew=0\nRADESameTime=1\n" +
                                                mountKeys);
    app.program.startup(false);
    ASSERT_TRUE(app.ctx.g.WebcamConnected);
    app.ctx.mount->mAscomConnect_Click();
    settleAlpaca(app.ctx);
    // On failure, the joined prompt texts say why the connect did not succeed.
    ASSERT_TRUE(app.ctx.mount->connected()) << app.prompts.script.messages().join(" / ").toStdString();

    // A frame is counted by its camera download log line.
    auto frames = [&app] { return app.eventsWith("log:ext cam Pic downloadtime").size(); };
    auto runFrames = [&](int n) {
        const auto target = frames() + n;
        // Stops after 40000 steps (400 s of simulated time) even without the target, and the
        // ASSERT_EQ then fails the test.
        for (int i = 0; i < 40000 && frames() < target; ++i) {
            // In each step the plug-in, the peer and the program clock move first; then the
            // program ticks, then the serial peer is pumped and the Alpaca exchange settled, so
            // replies land in the same step.
            now += 10;
            simPlugin.setTimeMs(now);
            app.clock.advanceMs(10);
            if (app.ctx.form1.isEnabled("Timer1", false))
                app.tick();
            else
                app.moveTimer->fire();
            serial.pump();
            settleAlpaca(app.ctx);
        }
        ASSERT_EQ(frames(), target);
    };
    runFrames(1);
    ASSERT_GE(app.ctx.imagelib.FindMaxHell(0, 0, 0), 1.0f);
    Globals& g = app.ctx.g;
    // The star position is read from the brightest pixel of the first frame.
    const float x = app.ctx.imagelib.Get_Xmax(), y = app.ctx.imagelib.Get_Ymax();
    // An offset of (4, -3) puts the reference hypot(4, 3) = 5 pixels from the star.
    g.Xsoll = x + 4;
    g.Ysoll = y - 3;
    // Setting the last and expected positions at the star makes the first guided frame measure the
    // full 5-pixel error.
    g.Xlast = g.Xexpected = x;
    g.Ylast = g.Yexpected = y;
    app.ctx.form6.setValue(form6::kAggressivRA, 80);
    app.ctx.form6.setValue(form6::kAgressivDE, 80);
    g.MainStatus = StatusGuiding;

    std::vector<double> errors; // arc seconds, one per guided frame
    app.ctx.guideComputation->onFigures = [&errors](const GuideFigures& f) {
        errors.push_back(std::hypot(f.errRA, f.errDE));
    };
    runFrames(10);
    ASSERT_GE(errors.size(), 8u);
    // This gives 3.75 × 206 / 240 ≈ 3.22 arc seconds per pixel, so the first error is about 16.1 ±
    // 0.5 and the last must be below about 0.97.
    const double scale = 3.75 * 206 / 240; // arc seconds per pixel
    EXPECT_NEAR(errors.front(), 5 * scale, 0.5);
    EXPECT_LT(errors.back(), 0.3 * scale) << "the star stays away from the reference";
    // 80 % aggressiveness leaves a fifth of the error after one correction, so the ratio is 0.2
    // within 0.07.
    EXPECT_NEAR(errors[1] / errors[0], 0.2, 0.07);
    EXPECT_GE(mount.moves, 2);
    EXPECT_LT(std::hypot(g.Xlast - g.Xsoll, g.Ylast - g.Ysoll), 0.3);
    if (transport == Transport::Lx200) {
        ASSERT_FALSE(serial.commands().empty());
        // The first command the peer receives must be ":RG#", and the peer must report no command
        // it did not recognise.
        EXPECT_EQ(serial.commands().front(), ":RG#");
        EXPECT_TRUE(serial.unknown().empty());
    } else {
        // At least two pulse-guide PUT requests must have reached the Alpaca device.
        EXPECT_GE(device.log.filter("PUT pulseguide").size(), 2);
    }
}

TEST(GuidingOverDevices, AlpacaPulsesBringADisplacedStarBack) {
    guideOver(Transport::Alpaca);
}

TEST(GuidingOverDevices, Lx200PulsesBringADisplacedStarBack) {
    guideOver(Transport::Lx200);
}

} // namespace
