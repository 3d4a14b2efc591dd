// Orrinel guiding through the INDI plug-in on the INDI simulators, end to end: the telescope
// simulator tracks with an imposed drift (RA +0.5"/s, DEC -0.3"/s), the program connects camera
// and mount through the plug-in, calibrates with the automatic star search and guides. Real
// processes, real time, loopback inside the test's own network namespace.
//
// ORRINEL_INDI_GUIDE_SECONDS sets how long it guides (three minutes unless set);
// ORRINEL_INDI_TRACE=1 prints the calibration's log lines and every guided frame.

#include "IndiTestSupport.h"

#include "calibration/CalibrationResult.h"
#include "calibration/CalibrationRun.h"
#include "camera/PluginCamera.h"
#include "camera/PluginLibrary.h"
#include "guiding/GuideComputation.h"
#include "guiding/GuideControl.h"
#include "guiding/GuideControls.h"
#include "imageview/PictureView.h"
#include "mount/MountConnection.h"
#include "support/AppFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

namespace orrinel::test {
namespace {

constexpr double kDecDeg = 20.0;
constexpr double kDriftRA = 0.5;  // arc seconds of RA per second
constexpr double kDriftDE = -0.3; // arc seconds per second (the simulator's pier side)
constexpr double kFocalMm = 900;  // the telescope simulator's focal length
constexpr double kPixelUm = 5.2;
constexpr double kGuideRate = 0.5; // of sidereal, the telescope simulator's guide rate
constexpr int kRotationDeg = 30;   // the CCD simulator's field rotation
constexpr double kJ2000UnixDays = 10957.5; // 2000-01-01 12:00 UTC

// Local sidereal time at longitude 0 (the telescope simulator's site), hours.
double siderealHoursNow() {
    const double unixDays = static_cast<double>(std::time(nullptr)) / 86400.0;
    return std::fmod(18.697374558 + 24.06570982441908 * (unixDays - kJ2000UnixDays), 24.0);
}

struct Equatorial {
    double raDeg;
    double decDeg;
};

// J2000 coordinates precessed to today's equinox (IAU 1976 angles; arc-second accuracy, far
// finer than the test needs). The telescope simulator is pointed in coordinates of the date,
// while the CCD simulator asks the star catalogue in J2000: 27 years of precession move the sky
// by a third of a degree, more than the whole frame.
Equatorial precessFromJ2000(Equatorial j2000) {
    const double t = (static_cast<double>(std::time(nullptr)) / 86400.0 - kJ2000UnixDays) / 36525.0;
    const double arcsec = M_PI / 180 / 3600;
    const double zeta = (2306.2181 * t + 0.30188 * t * t + 0.017998 * t * t * t) * arcsec;
    const double z = (2306.2181 * t + 1.09468 * t * t + 0.018203 * t * t * t) * arcsec;
    const double theta = (2004.3109 * t - 0.42665 * t * t - 0.041833 * t * t * t) * arcsec;
    const double ra0 = j2000.raDeg * M_PI / 180 + zeta;
    const double dec0 = j2000.decDeg * M_PI / 180;
    const double a = std::cos(dec0) * std::sin(ra0);
    const double b = std::cos(theta) * std::cos(dec0) * std::cos(ra0) - std::sin(theta) * std::sin(dec0);
    const double c = std::sin(theta) * std::cos(dec0) * std::cos(ra0) + std::cos(theta) * std::sin(dec0);
    const double ra = std::fmod((std::atan2(a, b) + z) * 180 / M_PI + 360.0, 360.0);
    return {ra, std::asin(c) * 180 / M_PI};
}

class IndiEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!privateNetwork()) GTEST_SKIP() << privateNetworkProblem().toStdString();
        // Three hours west of the meridian: no pier flip (which turns the DEC directions round)
        // while the test runs. The catalogue's field depends on the time of day, so the guide
        // star is put in: a 7th-magnitude star (2.5 times the brightest of the field) a little
        // off the middle of the frame, where the calibration's moves keep it inside. Without it
        // the whole-frame search picks the field's brightest star, often one of two of nearly
        // equal brightness, and may take the other after a move.
        const Equatorial pointingJ2000{std::fmod(siderealHoursNow() + 21.0, 24.0) * 15.0, kDecDeg};
        pointing = precessFromJ2000(pointingJ2000);
        server.setEnvironment("ORRINEL_GSC_BRIGHT", QStringLiteral("%1 %2 7.0")
                                                        .arg(pointingJ2000.raDeg + 0.01, 0, 'f', 6)
                                                        .arg(pointingJ2000.decDeg - 0.005, 0, 'f', 6)
                                                        .toStdString());
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(server.prepareSky(pointing.raDeg / 15.0, pointing.decDeg)) << server.log().toStdString();
        // The camera turned by 30 degrees, as a camera put on by hand is.
        ASSERT_TRUE(server.set(IndiTestServer::kCcd + QStringLiteral(".SIMULATOR_SETTINGS.SIM_ROTATION=%1").arg(kRotationDeg)));
        const QString scope = IndiTestServer::kTelescope + QLatin1Char('.');
        ASSERT_TRUE(server.set(scope + QStringLiteral("TELESCOPE_TRACK_RATE.TRACK_RATE_RA;TRACK_RATE_DE=%1;%2")
                                           .arg(15.041067 - kDriftRA, 0, 'f', 6)
                                           .arg(-kDriftDE, 0, 'f', 6)));
        ASSERT_TRUE(server.set(scope + QStringLiteral("TELESCOPE_TRACK_MODE.TRACK_CUSTOM=On")));

        ASSERT_TRUE(indi::saveSettings(app.home.file(QStringLiteral("indi.ini")).toStdString(), settingsFor(server)));
        ASSERT_TRUE(app.ctx.plugin->load(indiPluginPath()));
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        app.ctx.paths.ConfigFilePath = app.home.file(QStringLiteral("config1.ini"));
        app.ctx.plugin->cap_Init(app.ctx.paths.ConfigFilePath);
        GuideSettings& s = app.ctx.settings;
        s.CaptureDriver = CapturePlugin;
        s.Interface = InterfacePlugin;
        s.maxerror = 10;
        s.guidescope = static_cast<float>(kFocalMm);
        s.pixelX = s.pixelY = static_cast<float>(kPixelUm);
        s.maxslewtime = 100;
        s.RATime = s.DETime = 4000;
        s.EN_RA = s.EN_DE = true;
        s.Backlash = false;
        s.CalCycles = 1;
        s.EnableRAP = s.EnableRAM = s.EnableDEP = s.EnableDEM = true;
        s.CheckGuideimmediatelly = true;
        app.ctx.g.CameraAngle = 0;
        app.ctx.g.LengthRA = app.ctx.g.LengthDE = 1;
        app.ctx.form1.setText("TextStack", "0");
        app.ctx.form1.setChecked("mAscomConnect", true);
        app.ctx.plugin->cap_SetExposureTime(1000);
        app.ctx.pluginCamera->ConnectPluginCamera();
        ASSERT_TRUE(app.ctx.g.WebcamConnected);
        app.ctx.mount->InitTelescope();
        ASSERT_TRUE(app.ctx.mount->connected());
    }

    // The program's 10 ms tick in real time (the plug-in and the simulators run on the clock).
    void runSeconds(double seconds, const std::function<void()>& eachTick = {}) {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            app.clock.advanceMs(10);
            app.tick();
            if (eachTick) eachTick();
        }
    }
    // The brightest star of the last frame, or of a box around (x, y) (whole pixels).
    std::pair<float, float> brightest(int box = 0, float x = 0, float y = 0) {
        EXPECT_GE(app.ctx.imagelib.FindMaxHell(box, x, y), 1.0f);
        return {app.ctx.imagelib.Get_Xmax(), app.ctx.imagelib.Get_Ymax()};
    }

    Equatorial pointing{}; // where the telescope is synced, coordinates of the date
    IndiTestServer server;
    AppFixture app;
};

TEST_F(IndiEndToEnd, CalibratesAndHoldsTheDriftingStar) {
    const double scale = kPixelUm * 206.0 / kFocalMm; // arc seconds per pixel, the program's constant
    int guideSeconds = 180;
    if (const QByteArray env = qgetenv("ORRINEL_INDI_GUIDE_SECONDS"); !env.isEmpty()) guideSeconds = std::max(10, env.toInt());

    // Unguided: the star drifts. (The first seconds after the sync the telescope settles.)
    runSeconds(5);
    const auto start = brightest();
    // The star put in, not one of the field's: near the middle.
    ASSERT_LT(std::hypot(start.first - app.ctx.g.ImageWidth / 2.0, start.second - app.ctx.g.ImageHeight / 2.0), 60.0)
        << "brightest star at " << start.first << ", " << start.second;
    const double unguidedSeconds = 12;
    runSeconds(unguidedSeconds);
    const auto end = brightest(20, start.first, start.second);
    const double drift = std::hypot(end.first - start.first, end.second - start.second);
    const double expectedDrift = std::hypot(kDriftRA * std::cos(kDecDeg * M_PI / 180), kDriftDE) * unguidedSeconds / scale;
    EXPECT_GT(drift, 0.6 * expectedDrift); // brightest pixels: whole pixels only

    // Calibration with the automatic star search.
    app.prompts.script.answer(true);
    app.ctx.calibration->CommandCalibrate_Click();
    const auto calStart = std::chrono::steady_clock::now();
    for (int s = 0; s < 180 && app.ctx.calibration->running(); ++s)
        runSeconds(1);
    const double calSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - calStart).count();
    if (qEnvironmentVariableIsSet("ORRINEL_INDI_TRACE"))
        for (const QString& e : app.eventsWith(QStringLiteral("log:")))
            std::printf("%s\n", qPrintable(e));
    ASSERT_FALSE(app.ctx.calibration->running());
    ASSERT_TRUE(app.ctx.calibrationResult->isShown());
    EXPECT_TRUE(app.prompts.script.messages().isEmpty()) << app.prompts.script.messages().join('|').toStdString();
    const double rateRA = kGuideRate * 15.041067 * std::cos(kDecDeg * M_PI / 180) * 206.0 / 206.265;
    const double rateDE = kGuideRate * 15.041067 * 206.0 / 206.265;
    const Globals& g = app.ctx.g;
    std::printf("unguided drift %.1f px in %.0f s (%.2f px/s, set-up %.2f)\n", drift, unguidedSeconds,
                drift / unguidedSeconds, expectedDrift / unguidedSeconds);
    std::printf("calibration (%.0f s): angle %.1f deg, RA %.2f \"/s (set-up %.2f), DEC %.2f \"/s (set-up %.2f)\n",
                calSeconds, g.CameraAngle, g.LengthRA, rateRA, g.LengthDE, rateDE);
    // Unturned, the simulators put east along +y and north along -x at this side of the pier
    // (270 degrees); the camera's turn adds to that.
    EXPECT_NEAR(g.CameraAngle, 270 + kRotationDeg, 4.0);
    // The drift during the calibration's moves (about 2"/4 s against 30"/4 s) is inside the margin.
    EXPECT_NEAR(std::abs(g.LengthRA), rateRA, 0.12 * rateRA);
    EXPECT_NEAR(std::abs(g.LengthDE), rateDE, 0.12 * rateDE);
    app.ctx.calibrationResult->CommandSave_Click();

    // Guiding holds the star at its reference while the sky drifts.
    runSeconds(3);
    const auto star = brightest();
    app.ctx.guideControl->CommandGUIDE_Click();
    app.ctx.guideControl->selectionMade(1);
    app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(star.first, star.second));
    ASSERT_EQ(app.ctx.g.MainStatus, StatusGuiding);
    // A steady drift wants more than the default half of each error corrected, as a user sets
    // the guide window for such a mount.
    app.ctx.form6.setValue(form6::kAggressivRA, 90);
    app.ctx.form6.setValue(form6::kAgressivDE, 90);
    int frames = 0;
    int seen = app.ctx.guideComputation->calls();
    double worst = 0, sum2 = 0;
    int within = 0;
    const double settle = 8; // the first corrections take up what drifted before the start
    double elapsed = 0;
    runSeconds(guideSeconds, [&] {
        elapsed += 0.01;
        if (app.ctx.guideComputation->calls() == seen) return;
        seen = app.ctx.guideComputation->calls();
        // The measured (sub-pixel) position the frame's errors were computed from.
        const float x = app.ctx.imagelib.Get_Xmax(), y = app.ctx.imagelib.Get_Ymax();
        if (qEnvironmentVariableIsSet("ORRINEL_INDI_TRACE")) {
            const GuideFigures& t = app.ctx.guideComputation->figures();
            std::printf("%6.2f s  star %7.2f %7.2f  ref %7.2f %7.2f  err RA %6.2f DE %6.2f  pulses RA %4d DE %4d\n", elapsed,
                        x, y, g.Xsoll, g.Ysoll, t.errRA, t.errDE, t.PendingRA, t.PendingDE);
        }
        if (elapsed < settle) return;
        const double d = std::hypot(x - g.Xsoll, y - g.Ysoll);
        worst = std::max(worst, d);
        if (d <= 2.0) ++within;
        sum2 += d * d;
        ++frames;
    });
    ASSERT_EQ(app.ctx.g.MainStatus, StatusGuiding);
    ASSERT_GE(frames, (guideSeconds - settle) / 4); // 1 s exposures, then the corrections
    const GuideFigures& f = app.ctx.guideComputation->figures();
    const double rms = std::sqrt(sum2 / frames);
    std::printf("guided %d s (%d frames after %g s): %d within 2 px of the reference, largest distance %.2f px, "
                "RMS %.2f px; RMS RA %.2f\" DEC %.2f\"\n",
                guideSeconds, frames, settle, within, worst, rms, f.rmsRA.value_or(-1), f.rmsDE.value_or(-1));
    // Star centres are whole pixels in the simulator and the telescope reports RA only in steps
    // of 1.5": about a pixel of that is quantisation, so a single frame may lie a little beyond.
    EXPECT_GE(within, frames * 9 / 10);
    EXPECT_LT(rms, 1.5);
    EXPECT_LT(worst, 3.0);
    // Unguided, the same time would have moved the star this far.
    EXPECT_GT(drift / unguidedSeconds * (guideSeconds - settle), 4 * rms);
}

} // namespace
} // namespace orrinel::test
