// The long-exposure lines on each adapter: the parallel port's read-modify-write of single bits,
// the serial handshake line with its inversion, the LXUSB byte, and adapters that are missing.
#include "camera/WebcamLines.h"
#include "platform/ProfileFile.h"
#include "settings/SettingsLoader.h"
#include "support/AppFixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orrinel;
using orrinel::test::AppFixture;

namespace {

class Lines : public ::testing::Test {
protected:
    Lines() { app.ctx.paths.SettingsFilePath = app.settingsFile(); }
    WebcamLines& lines() { return *app.ctx.webcamLines; }
    GuideSettings& s() { return app.ctx.settings; }
    void writeConfig(const QByteArray& text) {
        QFile f(app.home.file("config1.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        ProfileFile::clearCache();
    }
    void load() {
        app.ctx.settingsLoader->LoadConfigurationList();
        app.ctx.settingsLoader->LoadSettings();
    }
    // Port values written since the last clear.
    std::vector<int> portWrites() const {
        std::vector<int> out;
        for (const auto& [address, value] : app.port.port.writes())
            if (address == 888) out.push_back(value);
        return out;
    }
    bool logged(const QString& line) const { return app.events().contains("log:" + line); }

    AppFixture app;
};

TEST_F(Lines, ParallelPortSwitchesOneBitAtATimeAndKeepsTheOthers) {
    struct Case {
        const char* name;
        bool advanced;
        int before;
        std::vector<int> start, stop; // port values written, in order
    };
    // Shutter bit 2, amplifier 3, frame 1 bit 4, frame 2 bit 5; bits 0, 1, 6, 7 belong to others.
    const Case cases[] = {
        {"simple wiring", false, 0xC3, {0xC3 & ~0x04}, {0xC3 | 0x04}},
        {"simple wiring, all set", false, 0xFF, {0xFB}, {0xFF}},
        {"advanced wiring", true, 0xC3, {0xC3, 0xCB, 0xCB, 0xCB}, {0xCF, 0xCF, 0xDF, 0xFF}},
    };
    for (const Case& c : cases) {
        s().WEBCAM = 1;
        s().SCLPTMODPORT = 888;
        s().SHUTTER = 2;
        s().AMP = 3;
        s().FRAME1 = 4;
        s().FRAME2 = 5;
        s().SCLPTMODADVANCED = c.advanced ? 1 : 0;
        app.port.port.Out32(888, c.before);
        app.port.port.clear();
        lines().WEBCAMStartLX();
        EXPECT_EQ(portWrites(), c.start) << c.name;
        app.port.port.clear();
        lines().WEBCAMStopLX();
        EXPECT_EQ(portWrites(), c.stop) << c.name;
    }
}

TEST_F(Lines, SerialLineIsOffWhileExposingUnlessInverted) {
    struct Case {
        int line, inverted;
        const char* start;
        const char* stop;
    };
    const Case cases[] = {
        {0, 0, "DTR=0", "DTR=1"}, {0, 1, "DTR=1", "DTR=0"},
        {1, 0, "RTS=0", "RTS=1"}, {1, 1, "RTS=1", "RTS=0"}, // RTS on during the exposure, off afterwards
        {2, 0, "RTS=0", "RTS=1"},                           // any line number but 0 is RTS
    };
    s().WEBCAM = 2;
    ASSERT_EQ(app.serial->open("/dev/ttyS0"), 0);
    for (const Case& c : cases) {
        s().SHUTTERSER = c.line;
        s().SCSERMODSHUTTERINV = c.inverted;
        const qsizetype before = app.events().size();
        lines().WEBCAMStartLX();
        lines().WEBCAMStopLX();
        EXPECT_EQ(app.events().mid(before), QStringList({c.start, c.stop})) << c.line << c.inverted;
    }
    app.serial->close();
    const qsizetype before = app.events().size();
    lines().WEBCAMStartLX();
    EXPECT_EQ(app.events().size(), before); // a closed port drives nothing
}

TEST_F(Lines, SettingsLoadOpensTheSerialPortOfTheConfiguredComNumber) {
    writeConfig("[CAM]\nWEBCAM=2\nSCSERMODPORT=3\n");
    load();
    EXPECT_EQ(app.serial->device, "/dev/ttyS2");
    EXPECT_TRUE(app.serial->isOpen());
    EXPECT_TRUE(app.ctx.form1.isEnabled("Exposuretime"));

    // A USB adapter named in settings.ini; the next load closes the port before opening it again.
    ASSERT_TRUE(ProfileFile::writeString("SerialPorts", "COM3", "/dev/ttyUSB0", app.settingsFile()));
    load();
    EXPECT_TRUE(logged("Comport closed"));
    EXPECT_EQ(app.serial->closes, 1);
    EXPECT_EQ(app.serial->device, "/dev/ttyUSB0");
}

TEST_F(Lines, SerialPortThatCannotOpenIsReportedAndDrivesNothing) {
    app.serial->openError = 1;
    writeConfig("[CAM]\nWEBCAM=2\nSCSERMODPORT=4\n");
    load();
    EXPECT_EQ(app.prompts.script.messages().value(0), "Couldn't open serial port: com4");
    EXPECT_TRUE(logged("Serial Webcam error: 4 ERRNUM:1"));
    EXPECT_TRUE(logged("Serial port /dev/ttyS3: No such file or directory"));
    EXPECT_TRUE(app.ctx.form1.isEnabled("Exposuretime")); // the slider stays usable
    const qsizetype before = app.events().size();
    lines().WEBCAMStartLX();
    lines().WEBCAMStopLX();
    EXPECT_EQ(app.events().size(), before);
}

TEST_F(Lines, LxusbIsResetLitAndSwitchedByteByByte) {
    writeConfig("[CAM]\nWEBCAM=3\n");
    load();
    EXPECT_EQ(app.lxusb->vendor, 0x134A);
    EXPECT_EQ(app.lxusb->product, 0x9022);
    EXPECT_EQ(app.lxusb->writes, std::vector<std::uint8_t>({0x00, 0x00, 0x20})); // reset, green, on
    EXPECT_TRUE(logged("LXUSB opened True"));
    EXPECT_TRUE(app.ctx.form1.isEnabled("Exposuretime"));

    app.lxusb->writes.clear();
    lines().WEBCAMStartLX(); // amplifier on, frame 1, frame 2 and shutter off
    EXPECT_EQ(app.lxusb->writes, std::vector<std::uint8_t>({0x28, 0x28, 0x28, 0x28}));
    app.lxusb->writes.clear();
    lines().WEBCAMStopLX(); // amplifier, frame 1, frame 2, shutter on
    EXPECT_EQ(app.lxusb->writes, std::vector<std::uint8_t>({0x28, 0x29, 0x2B, 0x2F}));

    // An adapter pulled out mid-run: said once in the log, not on every frame.
    app.lxusb->failWrites = true;
    for (int i = 0; i < 5; ++i) {
        lines().WEBCAMStartLX();
        lines().WEBCAMStopLX();
    }
    EXPECT_EQ(app.eventsWith("log:LXUSB does not answer").size(), 1);
}

TEST_F(Lines, MissingLxusbDisablesTheSliderAndTellsTheUser) {
    app.lxusb->present = false;
    writeConfig("[CAM]\nWEBCAM=3\n");
    load();
    EXPECT_EQ(app.prompts.script.messages(), QStringList{"Unable to open Shoestring LXUSB interface"});
    EXPECT_TRUE(logged("LXUSB cannot be opened False"));
    EXPECT_FALSE(app.ctx.form1.isEnabled("Exposuretime"));
    EXPECT_EQ(app.ctx.form1.value("Exposuretime", -1), 0);
    lines().WEBCAMStartLX();
    EXPECT_TRUE(app.lxusb->writes.empty());
}

} // namespace
