/*
 * Checks how SettingsLoader turns settings.ini and the selected configN.ini into GuideSettings,
 * the g vectors and the main window's control model, and how EthernetAddress packs dotted
 * addresses. The Loader fixture writes text files into an empty home folder, then load() runs
 * LoadConfigurationList before LoadSettings: the first settles ConfigNumber and ConfigFilePath,
 * and the second reads that file. Results are read back from app.ctx.settings, from debug lines
 * recorded as log: events, and from the scripted message boxes. The library probe answers from the
 * fixture's libraries list when it is called, so a test can change the list before loading.
 */
#include "settings/SettingsLoader.h"
#include "mount/MountConnection.h"
#include "platform/ProfileFile.h"
#include "platform/RegionalNumber.h"
#include "settings/EthernetAddress.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using namespace orrinel;
using orrinel::test::AppFixture;

namespace {

// Sets the default locale for its scope; the destructor restores the C locale rather than any
// earlier default.
class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(QLocale::c()); }
};

// A program context with an empty settings folder and a library probe that answers from a list.
class Loader : public ::testing::Test {
protected:
    Loader() {
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        // The lambda reads libraries on each call, so a test clears or changes the list before
        // loading to make a library absent.
        loader().setLibraryProbe([this](const QString& name) { return libraries.contains(name); });
    }
    SettingsLoader& loader() { return *app.ctx.settingsLoader; }
    // ASSERT here returns from this helper only, not from the test. ProfileFile's cache is cleared
    // after the file is written, before any load reads it.
    void write(const QString& name, const QByteArray& text) {
        QFile f(app.home.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        ProfileFile::clearCache();
    }
    // The list comes first: it settles ConfigNumber and the config file path that LoadSettings
    // then reads.
    void load() {
        loader().LoadConfigurationList();
        loader().LoadSettings();
    }
    // Debug lines are events prefixed log:, and mid(4) drops that prefix.
    QStringList logLines() const {
        QStringList lines;
        for (const QString& e : app.events())
            if (e.startsWith(QStringLiteral("log:"))) lines << e.mid(4);
        return lines;
    }
    bool logged(const QString& line) const { return logLines().contains(line); }
    QStringList messages() const { return app.prompts.script.messages(); }

    AppFixture app;
    // Both libraries are present by default, so the default capture driver is kept.
    QStringList libraries{QStringLiteral("Videocapturelib.dll"), QStringLiteral("interface.dll")};
    // Declared after app, so the reference binds to an already constructed context.
    const GuideSettings& s = app.ctx.settings;
};

TEST_F(Loader, EmptyFolderLoadsEveryDefaultAndCreatesNoFile) {
    load();
    EXPECT_EQ(s.ConfigNumber, 1);
    EXPECT_EQ(s.Configurations[0].ConfigName, "Configuration 1");
    EXPECT_EQ(s.Configurations[4].ConfigName, "Configuration 5");
    EXPECT_TRUE(s.Configurations[0].ConfigEnabled);
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE(s.Configurations[i].ConfigEnabled);
    // Configuration 1 selects config1.ini even though no such file exists.
    EXPECT_EQ(app.ctx.paths.ConfigFilePath, app.home.file("config1.ini"));

    EXPECT_EQ(s.RATime, 5000);
    EXPECT_EQ(s.DETime, 5000);
    EXPECT_TRUE(s.EN_RA);
    EXPECT_TRUE(s.EN_DE);
    EXPECT_TRUE(s.Backlash);
    EXPECT_EQ(s.CalCycles, 1);
    EXPECT_FLOAT_EQ(s.guidescope, 800.0f);
    EXPECT_FLOAT_EQ(s.pixelX, 5.6f);
    EXPECT_FLOAT_EQ(s.pixelY, 5.6f);
    EXPECT_EQ(s.maxerror, 10);
    EXPECT_FLOAT_EQ(s.delayafterslew, 50.0f);
    EXPECT_EQ(s.maxslewtime, 100);
    EXPECT_FLOAT_EQ(s.Alarm, 0.0f);
    EXPECT_EQ(s.ASCOMProtokoll, 0);
    EXPECT_DOUBLE_EQ(s.ASCOMSpeed, 20.0 / 3600.0);
    EXPECT_EQ(s.LPTPortMove, 888);
    // 192 is bits 7 and 6 (128+64) and 48 is bits 5 and 4 (32+16), the same bits the next test's
    // debug line prints after each mask.
    EXPECT_EQ(s.DEMask, 192);
    EXPECT_EQ(s.RAMask, 48);
    EXPECT_EQ(s.Interface, InterfaceParallel);
    EXPECT_EQ(s.LX200Port, 1);
    EXPECT_EQ(s.CaptureDriver, CaptureVideo);
    EXPECT_EQ(s.WEBCAM, 0);
    EXPECT_EQ(s.SCLPTMODPORT, 888);
    EXPECT_EQ(s.SCSERMODPORT, 1);
    EXPECT_EQ(s.LPTPortDLSR, 888);
    EXPECT_EQ(s.SERPortDLSR, 1);
    EXPECT_EQ(s.CAMTIMER, 1);
    EXPECT_EQ(s.CFWNR, 3);
    EXPECT_EQ(s.LinkType, 3);
    EXPECT_TRUE(s.ShowZoom && s.ShowGraphs && s.ShowXY);
    EXPECT_TRUE(s.RADESameTime);
    EXPECT_TRUE(s.warnings);
    EXPECT_FALSE(s.AdaptiveFilter);
    EXPECT_TRUE(s.CheckGuideimmediatelly);
    EXPECT_TRUE(s.EnableRAP && s.EnableRAM && s.EnableDEP && s.EnableDEM);
    EXPECT_FLOAT_EQ(app.ctx.g.LengthRA, 1.0f);
    EXPECT_EQ(app.ctx.g.BacklashDETicks, 0);

    const ControlModel& ui = app.ctx.form1;
    EXPECT_FALSE(ui.isVisible("mConf"));
    EXPECT_TRUE(ui.isVisible("mConfig-1"));
    EXPECT_TRUE(ui.isChecked("mConfig-1"));
    EXPECT_FALSE(ui.isVisible("mConfig-2"));
    // The default maximum exposure of 5 gives a slider maximum of 20, four steps per unit, as 10
    // giving 40 also shows later.
    EXPECT_EQ(ui.maximum("Exposuretime"), 20);
    EXPECT_FALSE(ui.isVisible("Frameexposure"));
    EXPECT_FALSE(ui.isEnabled("Exposuretime"));
    EXPECT_FALSE(ui.isVisible("mCamTImer"));

    EXPECT_TRUE(messages().isEmpty());
    // Loading only defaults writes no file into the home folder.
    EXPECT_TRUE(QDir(app.home.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(Loader, DebugLinesOfADefaultLoadComeInOrder) {
    load();
    const QStringList expected = {
        "reading configuration 1 Configuration 1                - True",
        "reading configuration 5 Configuration 5                - False",
        "Configuration selected 1 - Active:1",
        "Configuration: " + app.home.file("config1.ini"),
        "Flen:800 PixX 5.6 PixY 5.6 MinErr 0,0 MaxErr 10 DelayAfterS 50 MaxSlew 100 Limiterr 0 ExposMax 5",
        "Teleskop LPT Port:888 - 192 7 6 48 4 5",
        "Capturemode init: 0",
        "Webcam SC disabled",
        "DLSR Mode False",
        "Loading vectors",
    };
    const QStringList lines = logLines();
    qsizetype last = -1;
    // indexOf finds the first match, and each expected line must come after the one before; a
    // missing line gives -1, which fails too because last starts at -1.
    for (const QString& line : expected) {
        const qsizetype at = lines.indexOf(line);
        ASSERT_GT(at, last) << line.toStdString() << "\n" << lines.join('\n').toStdString();
        last = at;
    }
}

TEST_F(Loader, OnlyConfigurationThreeEnabledShowsItemsOneAndThree) {
    // Only configuration 3 is enabled in the file, yet configuration 1 stays visible; Active:2 in
    // the log counts both.
    write("settings.ini", "[Configuration]\nConfigEnabled3=1\nConfigName3=Refractor\nConfigNumber=3\n");
    load();
    const ControlModel& ui = app.ctx.form1;
    EXPECT_TRUE(ui.isVisible("mConf"));
    EXPECT_TRUE(ui.isVisible("mConfig-1"));
    EXPECT_FALSE(ui.isVisible("mConfig-2"));
    EXPECT_TRUE(ui.isVisible("mConfig-3"));
    EXPECT_FALSE(ui.isVisible("mConfig-4"));
    EXPECT_EQ(ui.text("mConfig-3"), "Refractor");
    EXPECT_TRUE(ui.isChecked("mConfig-3"));
    EXPECT_FALSE(ui.isChecked("mConfig-1"));
    EXPECT_EQ(app.ctx.paths.ConfigFilePath, app.home.file("config3.ini"));
    EXPECT_TRUE(logged("Configuration selected 3 - Active:2"));
    EXPECT_TRUE(messages().isEmpty());

    // Choosing a configuration that is not enabled warns, and it stays active.
    write("settings.ini", "[Configuration]\nConfigEnabled3=1\nConfigNumber=2\n");
    load();
    EXPECT_EQ(messages(), QStringList{"Warning: Actual configuration not enabled!"});
    EXPECT_EQ(s.ConfigNumber, 2);
    EXPECT_EQ(app.ctx.paths.ConfigFilePath, app.home.file("config2.ini"));
    EXPECT_TRUE(app.ctx.form1.isChecked("mConfig-2"));
}

TEST_F(Loader, ConfigNumberOutsideOneToFiveUsesConfigurationOne) {
    // Zero, above five, negative, letters, empty and a number beyond int all fall back to 1, and
    // the log echoes the raw text.
    for (const char* value : {"0", "6", "-1", "abc", "", "2.9e9"}) {
        write("settings.ini", QByteArray("[Configuration]\nConfigNumber=") + value + "\n");
        // Only the list is loaded, since ConfigNumber is settled there.
        loader().LoadConfigurationList();
        EXPECT_EQ(s.ConfigNumber, 1) << value;
        EXPECT_TRUE(logged(QStringLiteral("ConfigNumber %1 out of range, using 1").arg(QLatin1String(value))))
            << value;
        EXPECT_TRUE(app.ctx.form1.isChecked("mConfig-1"));
    }
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Loader, LongConfigurationNamesAreCutTo29Characters) {
    // 36 characters in, the first 29 kept: the alphabet plus 012.
    write("settings.ini", "[Configuration]\nConfigName1=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n");
    loader().LoadConfigurationList();
    EXPECT_EQ(s.Configurations[0].ConfigName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012");
}

struct NumCase {
    const char* file;
    float guidescope;
    float pixelX;
    int maxslewtime;
    int maxerror;
};

TEST_F(Loader, DecimalKeysReadNineCharactersAndConvert) {
    // First row: only nine characters of 1234.56789 are read, giving 1234.5678; pixelX 7400
    // becomes 7.4, a thousandth; maxslewtime 1005 becomes 100, a tenth with the fraction dropped;
    // maxerror 10.5 rounds to the even 10. Second row: abc and empty take 800 and 5.6, 9 becomes 0
    // and 11.5 rounds to 12. Third row: spaces are ignored, 3750.5 gives 3.7505, -25 gives -2
    // toward zero, and x takes 10.
    const NumCase cases[] = {
        {"guidescope=1234.56789\npixelX=7400\nmaxslewtime=1005\nmaxerror=10.5\n", 1234.5678f, 7.4f, 100, 10},
        {"guidescope=abc\npixelX=\nmaxslewtime=9\nmaxerror=11.5\n", 800.0f, 5.6f, 0, 12},
        {"guidescope= 300 \npixelX=3750.5\nmaxslewtime=-25\nmaxerror=x\n", 300.0f, 3.7505f, -2, 10},
    };
    for (const NumCase& c : cases) {
        write("config1.ini", QByteArray("[Global]\n") + c.file);
        load();
        EXPECT_FLOAT_EQ(s.guidescope, c.guidescope) << c.file;
        EXPECT_FLOAT_EQ(s.pixelX, c.pixelX) << c.file;
        EXPECT_EQ(s.maxslewtime, c.maxslewtime) << c.file;
        EXPECT_EQ(s.maxerror, c.maxerror) << c.file;
    }
    // Unusable text is logged with file, section, key and the default used instead.
    EXPECT_TRUE(logged(QStringLiteral("Not a number: config1.ini [Global] guidescope=abc, using 800")));
}

TEST_F(Loader, DecimalCommaLocaleReadsAndWritesItsOwnFiles) {
    LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    const QString file = app.home.file("config1.ini");
    // Under this locale numberToRegional writes a decimal comma, as the readString check below
    // shows with 1234,5.
    ASSERT_TRUE(ProfileFile::writeString("Global", "guidescope", numberToRegional(1234.5), file));
    ASSERT_TRUE(ProfileFile::writeString("Global", "delayafterslew", numberToRegional(12.25), file));
    ASSERT_TRUE(ProfileFile::writeString("Global", "MaxExposureTime", numberToRegional(2.5), file));
    ASSERT_TRUE(ProfileFile::writeString("Vector", "CameraAngle", numberToRegional(-12.75), file));
    ProfileFile::clearCache();
    EXPECT_EQ(ProfileFile::readString("Global", "guidescope", "", 20, file), "1234,5");
    load();
    EXPECT_FLOAT_EQ(s.guidescope, 1234.5f);
    EXPECT_FLOAT_EQ(s.delayafterslew, 12.25f);
    EXPECT_EQ(app.ctx.form1.maximum("Exposuretime"), 8); // 2.5 rounds to the even 2
    EXPECT_FLOAT_EQ(app.ctx.g.CameraAngle, -12.75f);
    // The debug line prints its numbers with the locale's comma as well.
    EXPECT_TRUE(logged("Flen:1234,5 PixX 5,6 PixY 5,6 MinErr 0,0 MaxErr 10 DelayAfterS 12,25 MaxSlew 100 "
                       "Limiterr 0 ExposMax 2,5"));

    // Nine characters of 1234,56789 give 1234,5678.
    write("config1.ini", "[Global]\nguidescope=1234,56789\n");
    load();
    EXPECT_FLOAT_EQ(s.guidescope, 1234.5678f);
}

// A file written on a decimal-point machine, read under a decimal-comma locale and the other way
// round: every value as meant, never digit-grouped.
TEST_F(Loader, DecimalValuesReadTheSameUnderEitherKindOfLocale) {
    // Under either locale both marks are decimal: 1,500 and 1.500 are both 1.5, never 1500.
    const QByteArray file = "[Global]\nminerrorRA=0.125\ndelayafterslew=1.500\nguidescope=1,500\n"
                            "minerrorDE=0,25\n[Vector]\nCameraAngle=-12.75\n";
    for (const QLocale& l :
         {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        SCOPED_TRACE(l.name().toStdString());
        // The guard lives inside the loop, so each pass restores C before the next locale is set.
        LocaleGuard guard(l);
        write("config1.ini", file);
        load();
        EXPECT_FLOAT_EQ(s.minerrorRA, 0.125f);
        EXPECT_FLOAT_EQ(s.delayafterslew, 1.5f);
        EXPECT_FLOAT_EQ(s.guidescope, 1.5f);
        EXPECT_FLOAT_EQ(s.minerrorDE, 0.25f);
        EXPECT_FLOAT_EQ(app.ctx.g.CameraAngle, -12.75f);
    }
}

// Numbers a float (or the int a value is held in) cannot hold are refused like any other unusable
// value: the key's default, and a debug line.
TEST_F(Loader, ValuesOutOfTheirRangeTakeTheDefault) {
    // 1e39 and -1e42 lie beyond the largest float, about 3.4e38, so they take defaults while 3e38
    // is kept; 1e15 and -1e10 do not fit an int.
    write("config1.ini", "[Global]\nguidescope=1e39\npixelX=-1e42\nAlarm=3e38\nmaxslewtime=1e15\n"
                         "maxerror=-1e10\n[Vector]\nCameraAngle=1e39\nLengthRA=-1e300\nBacklashDE=9e99\n");
    load();
    EXPECT_FLOAT_EQ(s.guidescope, 800.0f);
    EXPECT_FLOAT_EQ(s.pixelX, 5.6f);
    EXPECT_FLOAT_EQ(s.Alarm, 3e38f); // large, but a float holds it
    EXPECT_EQ(s.maxslewtime, 100);
    EXPECT_EQ(s.maxerror, 10);
    EXPECT_FLOAT_EQ(app.ctx.g.CameraAngle, 0.0f);
    EXPECT_FLOAT_EQ(app.ctx.g.LengthRA, 1.0f);
    EXPECT_EQ(app.ctx.g.BacklashDETicks, 0);
    EXPECT_TRUE(logged("Out of range: config1.ini [Vector] CameraAngle=1e39, using 0"));
    EXPECT_TRUE(logged("Out of range: config1.ini [Global] guidescope=1e39, using 800"));
}

TEST_F(Loader, MaxExposureTimeSetsTheSliderRange) {
    // 0.4 is too small: the slider maximum becomes 1 with a warning. 10 later gives 40, with the
    // minimum staying 0.
    write("config1.ini", "[Global]\nMaxExposureTime=0.4\n");
    load();
    EXPECT_EQ(app.ctx.form1.maximum("Exposuretime"), 1);
    EXPECT_TRUE(logged("Warning: Max exposuretime too small"));

    write("config1.ini", "[Global]\nMaxExposureTime=10\n");
    load();
    EXPECT_EQ(app.ctx.form1.maximum("Exposuretime"), 40);
    EXPECT_EQ(app.ctx.form1.minimum("Exposuretime"), 0);
}

TEST_F(Loader, BooleansAreTrueOnlyForOne) {
    // Only 1 counts as true: 0, 2 and -1 all give false, and EnableRAM, absent, keeps its default
    // true.
    write("config1.ini",
          "[Calibrate]\nEN_DE=0\nBacklash=1\nEN_RA=2\n[Global]\nRADESameTime=-1\nAdaptiveFilter=1\n"
          "[Vector]\nEnableRAP=0\nEnableDEM=2\n");
    load();
    EXPECT_FALSE(s.EN_DE);
    EXPECT_FALSE(s.Backlash);
    EXPECT_FALSE(s.EN_RA);
    EXPECT_FALSE(s.RADESameTime);
    EXPECT_TRUE(s.AdaptiveFilter);
    EXPECT_FALSE(s.EnableRAP);
    EXPECT_FALSE(s.EnableDEM);
    EXPECT_TRUE(s.EnableRAM);
}

TEST_F(Loader, PortBitsOutsideTheByteOrSharedByBothDirectionsAreFlagged) {
    // RA+ and RA- both name bit 3, so RAMask is the single bit 8 and a warning is logged; DE bits
    // 9 and -1 lie outside 0..7, so DEMask is 0.
    write("config1.ini", "[Guide]\nRAP=3\nRAM=3\nDEP=9\nDEM=-1\n");
    load();
    EXPECT_EQ(s.RAMask, 8);
    EXPECT_EQ(s.DEMask, 0);
    EXPECT_TRUE(logged("Warning: RA+ and RA- use the same port bit 3"));
    EXPECT_TRUE(logged("Warning: DE port bit outside 0..7: -1 9"));
}

TEST_F(Loader, CaptureDriverFallsBackWithoutItsLibraryAndLaterLoadsAskForARestart) {
    // With no library present, driver 1 falls back to CaptureVideo on the first load with only
    // debug lines.
    libraries.clear();
    write("config1.ini", "[CAM]\nCaptureDriver=1\n");
    load();
    EXPECT_EQ(s.CaptureDriver, CaptureVideo);
    EXPECT_TRUE(logged("Capturemode init: 1"));
    EXPECT_TRUE(logged("DirextX Lib not available"));
    EXPECT_TRUE(messages().isEmpty());

    // The file still says 1, so every later load in this run says so.
    for (int i = 0; i < 2; ++i)
        loader().LoadSettings();
    EXPECT_EQ(messages(), QStringList(2, "Mode of capturing changed, please restart the program!"));
    EXPECT_EQ(logLines().count("Capuremode changed"), 2);
    EXPECT_EQ(s.CaptureDriver, CaptureVideo);
    // The fallback is never written back: the file still holds 1.
    EXPECT_EQ(ProfileFile::readInt("CAM", "CaptureDriver", 0, app.ctx.paths.ConfigFilePath), 1);
}

TEST_F(Loader, PluginDriverWithoutThePluginFallsBack) {
    // Only the video library is present, while driver 3 needs interface.dll.
    libraries = {QStringLiteral("Videocapturelib.dll")};
    write("config1.ini", "[CAM]\nCaptureDriver=3\nWEBCAM=1\n");
    load();
    EXPECT_EQ(s.CaptureDriver, CaptureVideo);
    EXPECT_TRUE(logged("interface dll not available"));
    EXPECT_EQ(s.WEBCAM, 1); // read, as for any driver but the plug-in
}

TEST_F(Loader, AscomWithoutThePlatformFallsBackToTheParallelPort) {
    write("config1.ini", "[Guide]\nInterface=0\n");
    app.ctx.mount->AscomAvailable = false;
    load();
    EXPECT_EQ(s.Interface, InterfaceParallel);
    EXPECT_TRUE(logged("ASCOM not available"));
    EXPECT_EQ(messages(), QStringList{"ASCOM is not available on this computer, install ASCOM 4.1 or newer"});

    app.prompts.script.clear();
    app.ctx.mount->AscomAvailable = true;
    loader().LoadSettings();
    EXPECT_EQ(s.Interface, InterfaceAscom);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Loader, LongExposureAdapters) {
    // Each hook records its call, so the test sees which calls the loader makes and in what order.
    QStringList calls;
    bool portOpen = false;
    LongExposureHooks hooks;
    hooks.serialPortOpen = [&] { return portOpen; };
    hooks.closeSerialPort = [&] {
        calls << "close";
        portOpen = false;
    };
    hooks.openSerialPort = [&](int port) {
        calls << QStringLiteral("open%1").arg(port);
        // 8005 is taken as an open failure and appears in the log as ERRNUM.
        return 8005;
    };
    hooks.LXUSB_Open = [&] {
        calls << "lxopen";
        return true;
    };
    hooks.LXUSB_Reset = [&] {
        calls << "reset";
        return true;
    };
    hooks.LXUSB_LEDGreen = [&] {
        calls << "green";
        return true;
    };
    hooks.LXUSB_LEDOn = [&] {
        calls << "on";
        return true;
    };
    loader().setLongExposureHooks(hooks);

    // WEBCAM=2 opens serial port 3 from SCSERMODPORT; the failure shows a message, yet the
    // exposure slider stays enabled and its frame visible.
    write("config1.ini", "[CAM]\nWEBCAM=2\nSCSERMODPORT=3\n");
    load();
    EXPECT_EQ(calls, QStringList{"open3"});
    EXPECT_EQ(messages(), QStringList{"Couldn't open serial port: com3"});
    EXPECT_TRUE(logged("Serial Webcam error: 3 ERRNUM:8005"));
    EXPECT_TRUE(app.ctx.form1.isEnabled("Exposuretime"));
    EXPECT_TRUE(app.ctx.form1.isVisible("Frameexposure"));

    calls.clear();
    // With the serial port reported open, WEBCAM=3 first closes it, then opens, resets and lights
    // the LXUSB device in that order.
    portOpen = true;
    write("config1.ini", "[CAM]\nWEBCAM=3\n");
    loader().LoadSettings();
    EXPECT_EQ(calls, QStringList({"close", "lxopen", "reset", "green", "on"}));
    EXPECT_TRUE(logged("Comport closed"));
    EXPECT_TRUE(logged("LXUSB opened True"));
    EXPECT_TRUE(app.ctx.form1.isEnabled("Exposuretime"));

    app.prompts.script.clear();
    // longExposureHooks() reaches the stored hooks, so only the open hook is swapped for a failing
    // one.
    loader().longExposureHooks().LXUSB_Open = [] { return false; };
    // A value of 7 shows that the failure resets the slider to 0 as well as disabling it.
    app.ctx.form1.setValue("Exposuretime", 7);
    loader().LoadSettings();
    EXPECT_TRUE(logged("LXUSB cannot be opened False"));
    EXPECT_FALSE(app.ctx.form1.isEnabled("Exposuretime"));
    EXPECT_EQ(app.ctx.form1.value("Exposuretime"), 0);
    EXPECT_EQ(messages(), QStringList{"Unable to open Shoestring LXUSB interface"});
}

TEST_F(Loader, ShutterControlShowsTheCameraTimerMenu) {
    // DLSR=2 shows the camera timer menu item and logs the DLSR mode as on.
    write("config1.ini", "[DLSR]\nDLSR=2\nDitherVal=4\n");
    load();
    EXPECT_TRUE(app.ctx.form1.isVisible("mCamTImer"));
    EXPECT_TRUE(logged("DLSR Mode True"));
    EXPECT_EQ(s.DitherVal, 4);
}

TEST_F(Loader, CalibrationVectors) {
    // BacklashDE is held as a tenth in ticks, 1234 giving 123; the angle and lengths are kept as
    // written, negative ones included.
    write("config1.ini", "[Vector]\nBacklashDE=1234\nCameraAngle=-91.5\nLengthRA=-7.25\nLengthDE=3\n");
    load();
    EXPECT_EQ(app.ctx.g.BacklashDETicks, 123);
    EXPECT_FLOAT_EQ(app.ctx.g.CameraAngle, -91.5f);
    EXPECT_FLOAT_EQ(app.ctx.g.LengthRA, -7.25f);
    EXPECT_FLOAT_EQ(app.ctx.g.LengthDE, 3.0f);
}

TEST(EthernetAddress, PacksAndUnpacksBothWays) {
    struct Case {
        const char* dotted;
        std::int32_t packed;
    };
    for (const Case& c :
         {Case{"192.168.1.20", -1062731500}, Case{"10.0.0.2", 167772162}, Case{"0.0.0.0", 0},
          Case{"255.255.255.255", -1}, Case{"128.0.0.0", INT32_MIN}, Case{"127.255.255.255", INT32_MAX}}) {
        EXPECT_EQ(packEthernetAddress(c.dotted), c.packed) << c.dotted;
        EXPECT_EQ(unpackEthernetAddress(c.packed), c.dotted);
    }
    // Wrong octet counts, an empty octet, values above 255, a sign or letters all give an empty
    // optional.
    for (const char* bad :
         {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "a.b.c.d", "1..2.3", "-1.2.3.4", "1.2.3.1000"})
        EXPECT_FALSE(packEthernetAddress(bad).has_value()) << bad;
}

} // namespace
