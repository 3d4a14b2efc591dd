// The whole program guiding the simulator's star with the camera of the simulator plug-in, the
// calibration typed into config1.ini by hand: a star held 5 pixels away from its reference is
// brought back by the corrections, frame after frame, in simulated time. The corrections go to the
// plug-in's own mount, directly or behind a device peer (Alpaca, LX200 serial).

#include "guiding/GuideComputation.h"
#include "guiding/GuideControls.h"
#include "mount/MountConnection.h"
#include "mount/MoveExecutor.h"
#include "sim/peers/AlpacaDevice.h"
#include "sim/peers/SerialPeer.h"
#include "support/NetworkWait.h"
#include "support/SimulatorSession.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// A quiet sky: no seeing, periodic error, drift or backlash, so only the corrections move the star.
const QByteArray kQuietSky = simulatorIni(0, "CameraAngle=30\n" + kQuietMount);

// Guide rate 0.5 x sidereal: RA 0.5 x 15.041 x cos 30 arc seconds per second; DEC the same
// without the cosine, and negative: a north pulse moves this camera's image towards -DEC error.
const QByteArray kCalibration = "[Vector]\nCameraAngle=30\nLengthRA=6.5130\nLengthDE=-7.5205\n";

// Puts the reference 5 pixels (4, -3) away from the star of the last frame, guides ten frames at
// 80 % aggressiveness (each `step` a 10 ms step of the program), and checks that the star comes
// back: 80 % of the error corrected by each correction (within ratioTolerance), the star on the
// reference at the end.
void bringDisplacedStarBack(SimulatorSession& session, double ratioTolerance, int maxSteps,
                            const std::function<void()>& step = {}) {
    AppFixture& app = session.app;
    ASSERT_GE(app.ctx.imagelib.FindMaxHell(0, 0, 0), 1.0f);
    Globals& g = app.ctx.g;
    const float x = app.ctx.imagelib.Get_Xmax(), y = app.ctx.imagelib.Get_Ymax();
    g.Xsoll = x + 4;
    g.Ysoll = y - 3;
    g.Xlast = g.Xexpected = x;
    g.Ylast = g.Yexpected = y;
    app.ctx.form6.setValue(form6::kAggressivRA, 80);
    app.ctx.form6.setValue(form6::kAgressivDE, 80);
    g.MainStatus = StatusGuiding;

    std::vector<double> errors; // arc seconds, one per guided frame
    app.ctx.guideComputation->onFigures = [&errors](const GuideFigures& f) {
        errors.push_back(std::hypot(f.errRA, f.errDE));
    };
    ASSERT_NO_FATAL_FAILURE(session.runFrames(10, maxSteps, step));
    ASSERT_GE(errors.size(), 8u);
    const double scale = 3.75 * 206 / 240; // arc seconds per pixel
    EXPECT_NEAR(errors.front(), 5 * scale, 0.5);
    EXPECT_LT(errors.back(), 0.3 * scale) << "the star stays away from the reference";
    // 80 % aggressiveness with a matching calibration leaves a fifth of the error after one correction.
    EXPECT_NEAR(errors[1] / errors[0], 0.2, ratioTolerance);
    EXPECT_LT(std::hypot(g.Xlast - g.Xsoll, g.Ylast - g.Ysoll), 0.3);
}

TEST(GuidingOnSimulator, CorrectionsBringADisplacedStarBackToTheReference) {
    SimulatorSession session;
    AppFixture& app = session.app;
    ASSERT_NO_FATAL_FAILURE(session.loadSimulator(kQuietSky));
    PluginLibrary::setOverridePath(simPluginPath());
    session.writeFile("config1.ini", "[Global]\nguidescope=240\nmaxslewtime=3000\ndelayafterslew=0\n"
                                     "[Guide]\nInterface=6\n"
                                     "[CAM]\nCaptureDriver=3\n" +
                                         kCalibration);
    app.program.startup(false);
    ASSERT_TRUE(app.ctx.g.WebcamConnected);
    ASSERT_TRUE(app.ctx.mount->connected());
    EXPECT_FLOAT_EQ(app.ctx.g.LengthDE, -7.5205f);

    ASSERT_NO_FATAL_FAILURE(session.runFrames(1));
    ASSERT_NO_FATAL_FAILURE(bringDisplacedStarBack(session, 0.05, 20000));
    EXPECT_GE(app.eventsWith("log:ext tele move started with: ").size(), 2);
}

// The simulator plug-in's own mount behind a device peer: the guide camera (the same plug-in)
// sees every pulse the peer receives.
class PluginPeerMount final : public sim::PeerMount {
public:
    explicit PluginPeerMount(const std::int64_t& now) : now_(now) {
        handle_ = dlopen(simPluginPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle_) return;
        move_ = reinterpret_cast<int (*)(int, int, int)>(dlsym(handle_, "tele_MOVE"));
        movingRA_ = reinterpret_cast<int (*)()>(dlsym(handle_, "tele_IsMovingRA"));
        movingDE_ = reinterpret_cast<int (*)()>(dlsym(handle_, "tele_IsMovingDE"));
        if (auto connect = reinterpret_cast<int (*)()>(dlsym(handle_, "tele_Connect"))) connect();
    }
    ~PluginPeerMount() override {
        if (handle_) dlclose(handle_);
    }
    bool ready() const { return move_ && movingRA_ && movingDE_; }
    std::int64_t nowMs() const override { return now_; }
    void move(std::int32_t ra, std::int32_t dec, bool sameTime) override {
        move_(ra, dec, sameTime ? 1 : 0);
        ++moves;
    }
    bool isMovingRA() const override { return movingRA_() != 0; }
    bool isMovingDE() const override { return movingDE_() != 0; }
    double guideRateDegPerSec(bool) const override { return 0.5 * sim::kSiderealArcsecPerSec / 3600; }
    int moves = 0;

private:
    const std::int64_t& now_;
    void* handle_ = nullptr;
    int (*move_)(int, int, int) = nullptr;
    int (*movingRA_)() = nullptr;
    int (*movingDE_)() = nullptr;
};

enum class Transport { Alpaca, Lx200 };

// The same with the plug-in's mount behind a device peer.
void guideOver(Transport transport) {
    SimulatorSession session;
    AppFixture& app = session.app;
    ASSERT_NO_FATAL_FAILURE(session.loadSimulator(kQuietSky));
    PluginLibrary::setOverridePath(simPluginPath());
    PluginPeerMount mount(session.nowMs);
    ASSERT_TRUE(mount.ready());
    sim::AlpacaDevice device(mount);
    sim::SerialPeer serial(mount);
    QByteArray mountKeys;
    if (transport == Transport::Alpaca) {
        ASSERT_TRUE(device.start());
        mountKeys =
            "ASCOMProtokoll=0\n[Guide]\nInterface=0\n[ASCOM]\nScope=" + device.identifier().toUtf8() + "\n";
    } else {
        ASSERT_TRUE(serial.open());
        session.writeFile("settings.ini",
                          "[SerialPorts]\nCOM3=" + QByteArray::fromStdString(serial.devicePath()) + "\n");
        mountKeys = "LX200Port=3\nCheckLX200MoveGuide=1\n[Guide]\nInterface=4\n";
    }
    session.writeFile("config1.ini",
                      "[CAM]\nCaptureDriver=3\n" + kCalibration +
                          "[Global]\nguidescope=240\nmaxslewtime=3000\ndelayafterslew=0\nRADESameTime=1\n" +
                          mountKeys);
    app.program.startup(false);
    ASSERT_TRUE(app.ctx.g.WebcamConnected);
    app.ctx.mount->mAscomConnect_Click();
    settleAlpaca(app.ctx);
    ASSERT_TRUE(app.ctx.mount->connected()) << app.prompts.script.messages().join(" / ").toStdString();

    // The main timer, or the move timer while a correction holds the main timer.
    auto step = [&] {
        session.advanceTime();
        if (app.ctx.form1.isEnabled("Timer1", false))
            app.tick();
        else
            app.moveTimer->fire();
        serial.pump();
        settleAlpaca(app.ctx);
    };
    ASSERT_NO_FATAL_FAILURE(session.runFrames(1, 40000, step));
    ASSERT_NO_FATAL_FAILURE(bringDisplacedStarBack(session, 0.07, 40000, step));
    EXPECT_GE(mount.moves, 2);
    if (transport == Transport::Lx200) {
        ASSERT_FALSE(serial.commands().empty());
        EXPECT_EQ(serial.commands().front(), ":RG#");
        EXPECT_TRUE(serial.unknown().empty());
    } else {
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
