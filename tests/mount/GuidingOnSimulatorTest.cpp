#include "guiding/GuideComputation.h"
#include "guiding/GuideControls.h"
#include "mount/MountConnection.h"
#include "support/AppFixture.h"
#include "support/SimPlugin.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

using namespace orrinel;
using namespace orrinel::test;

namespace {

void writeFile(const QString& path, const char* text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The whole program on the simulator plug-in as camera and mount, with the calibration typed into
// config1.ini by hand: a star held 5 pixels away from its reference is brought back by the
// corrections, frame after frame, in simulated time.
TEST(GuidingOnSimulator, CorrectionsBringADisplacedStarBackToTheReference) {
    AppFixture app;
    SimPlugin sim;
    ASSERT_TRUE(sim.load(app.ctx));
    PluginLibrary::setOverridePath(simPluginPath());
    // A quiet sky: no seeing, periodic error, drift or backlash, so only the corrections move the star.
    writeFile(app.home.file("simulator.ini"), "[Camera]\nWidth=320\nHeight=240\n"
                                              "[Sky]\nSeeing=0\n"
                                              "[Mount]\nCameraAngle=30\nDeclination=30\nPeriodicError=0\n"
                                              "PolarDrift=0\nBacklash=0\n");
    // Guide rate 0.5 x sidereal: RA 0.5 x 15.041 x cos 30 arc seconds per second; DEC the same
    // without the cosine, and negative: a north pulse moves this camera's image towards -DEC error.
    writeFile(app.home.file("config1.ini"), "[Global]\nguidescope=240\nmaxslewtime=3000\ndelayafterslew=0\n"
                                            "[Guide]\nInterface=6\n"
                                            "[CAM]\nCaptureDriver=3\n"
                                            "[Vector]\nCameraAngle=30\nLengthRA=6.5130\nLengthDE=-7.5205\n");
    app.program.startup(false);
    ASSERT_TRUE(app.ctx.g.WebcamConnected);
    ASSERT_TRUE(app.ctx.mount->connected());
    EXPECT_FLOAT_EQ(app.ctx.g.LengthDE, -7.5205f);

    std::int64_t now = 0;
    auto frames = [&app] { return app.eventsWith("log:ext cam Pic downloadtime").size(); };
    auto runFrames = [&](int n) {
        const auto target = frames() + n;
        for (int i = 0; i < 20000 && frames() < target; ++i) {
            now += 10;
            sim.setTimeMs(now);
            app.clock.advanceMs(10);
            app.tick();
        }
        ASSERT_EQ(frames(), target);
    };
    runFrames(1);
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
    runFrames(10);
    ASSERT_GE(errors.size(), 8u);
    const double scale = 3.75 * 206 / 240; // arc seconds per pixel
    EXPECT_NEAR(errors.front(), 5 * scale, 0.5);
    EXPECT_LT(errors.back(), 0.3 * scale) << "the star stays away from the reference";
    // 80 % aggressiveness with a matching calibration leaves a fifth of the error after one correction.
    EXPECT_NEAR(errors[1] / errors[0], 0.2, 0.05);
    EXPECT_GE(app.eventsWith("log:ext tele move started with: ").size(), 2);
    EXPECT_LT(std::hypot(g.Xlast - g.Xsoll, g.Ylast - g.Ysoll), 0.3);
}

} // namespace
