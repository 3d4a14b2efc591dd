/*
 * Reads the chosen configuration from its ini file into GuideSettings and the main window's
 * controls, and reconnects the mount and camera adapters to match. LoadConfigurationList reads the
 * settings file for the configuration number and the five configuration names, which build the
 * configuration menu. LoadSettings then opens config<N>.ini in the program folder for that number,
 * reads it section by section, calls loadLongExposure for the webcam adapter and finally
 * LoadVectors for the stored calibration. A value that is out of range or whose hardware or
 * library is missing falls back to a default and leaves a debug line or a message.
 */
#include "settings/SettingsLoader.h"

#include "app/AppContext.h"
#include "camera/PluginLibrary.h"
#include "mount/MountConnection.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"
#include "platform/RegionalNumber.h"
#include "settings/ConfigReader.h"
#include "settings/DllAvailable.h"

#include <QDir>
#include <cmath>

namespace orrinel {
namespace {

const QString kCommands = QStringLiteral("Commands");
// Values held as int: the file value must fit (MaxExposureTime and maxerror are rounded first).
constexpr double kIntMin = -2147483648.0;
constexpr double kIntMax = 2147483647.0;
const QString kConfiguration = QStringLiteral("Configuration");

QString flagText(bool flag) {
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}
QString num(double value) {
    return numberToRegional(value);
}

// 2^bit for a bit of the data byte; bits outside 0..7 drive no line.
int bitValue(int bit) {
    // Bit 6 gives 64; bit -1 or bit 8 gives 0.
    return bit >= 0 && bit <= 7 ? 1 << bit : 0;
}

// ORs the two bits of one axis into one mask: the RA defaults 4 and 5 give 16|32 = 48. Warnings
// are logged, but a mask is still returned. A bit outside 0..7 adds nothing, and two equal bits
// give a single-bit mask.
std::uint8_t axisMask(DebugLogger& log, const char* axis, int minus, int plus) {
    if (bitValue(minus) == 0 || bitValue(plus) == 0)
        log.DebugLog(QStringLiteral("Warning: %1 port bit outside 0..7: %2 %3")
                         .arg(QLatin1String(axis))
                         .arg(minus)
                         .arg(plus));
    if (minus == plus)
        log.DebugLog(QStringLiteral("Warning: %1+ and %1- use the same port bit %2")
                         .arg(QLatin1String(axis))
                         .arg(plus));
    return static_cast<std::uint8_t>(bitValue(minus) | bitValue(plus));
}

} // namespace

SettingsLoader::SettingsLoader(AppContext& ctx) : ctx_(ctx) {
    // The library probe used by the capture-driver checks in LoadSettings. By default it is
    // DllAvailable, which writes to the context's log.
    libraryAvailable_ = [this](const QString& name) { return DllAvailable(ctx_.log, name); };
}

void SettingsLoader::LoadConfigurationList() {
    GuideSettings& s = ctx_.settings;
    ControlModel& ui = ctx_.form1;
    const ConfigReader file(ctx_.paths.SettingsFilePath, ctx_.log);

    const QString numberText =
        file.readText(kConfiguration, QStringLiteral("ConfigNumber"), QStringLiteral("1"), 10);
    // regionalToNumber parses the text by regional rules. Text it cannot read becomes 0 and is
    // then replaced by 1 below, with the original text in the log.
    const std::optional<double> number = regionalToNumber(numberText);
    s.ConfigNumber = number ? roundHalfEven(*number) : 0;
    if (s.ConfigNumber < 1 || s.ConfigNumber > 5) {
        ctx_.DebugLog(QStringLiteral("ConfigNumber ") + numberText +
                      QStringLiteral(" out of range, using 1"));
        s.ConfigNumber = 1;
    }

    // Counts only configurations 2..5. Configuration 1 is always enabled and never read from the
    // file, which is why the log shows enabled + 1 and mConf is shown only when another
    // configuration is enabled.
    int enabled = 0;
    for (int n = 1; n <= 5; ++n) {
        ConfigurationEntry& entry = s.Configurations[n - 1];
        const QString digit = QString::number(n);
        entry.ConfigName = file.readText(kConfiguration, QStringLiteral("ConfigName") + digit,
                                         QStringLiteral("Configuration ") + digit, 30);
        const QString item = QStringLiteral("mConfig-") + digit;
        ui.setText(item, entry.ConfigName);
        // Every menu item is unchecked here; after the loop only the selected configuration is
        // checked.
        ui.setChecked(item, false);
        if (n == 1) {
            entry.ConfigEnabled = true;
        } else {
            entry.ConfigEnabled =
                file.readFlag(kConfiguration, QStringLiteral("ConfigEnabled") + digit, false);
            if (entry.ConfigEnabled) ++enabled;
        }
        ui.setVisible(item, entry.ConfigEnabled);
        ctx_.DebugLog(QStringLiteral("reading configuration ") + digit + u' ' +
                      entry.ConfigName.leftJustified(30, u' ') + QStringLiteral(" - ") +
                      flagText(entry.ConfigEnabled));
    }
    ctx_.DebugLog(QStringLiteral("Configuration selected ") + QString::number(s.ConfigNumber) +
                  QStringLiteral(" - Active:") + QString::number(enabled + 1));

    ui.setChecked(QStringLiteral("mConfig-") + QString::number(s.ConfigNumber), true);
    // A disabled configuration, e.g. ConfigNumber 3 with ConfigEnabled3 False, stays selected; the
    // user only gets a warning.
    if (!s.Configurations[s.ConfigNumber - 1].ConfigEnabled)
        ctx_.prompts.message(
            ctx_.GetLanguageText(kCommands, QStringLiteral("configselwarn"),
                                 QStringLiteral("Warning: Actual configuration not enabled!")));
    ui.setVisible(QStringLiteral("mConf"), enabled > 0);
}

void SettingsLoader::LoadSettings() {
    GuideSettings& s = ctx_.settings;
    ControlModel& ui = ctx_.form1;
    // Keeps ConfigNumber within 1..5 so that the file name below always names config1.ini to
    // config5.ini.
    if (s.ConfigNumber < 1 || s.ConfigNumber > 5) s.ConfigNumber = 1; // before any list was read
    ctx_.paths.ConfigFilePath =
        QDir(ctx_.paths.programFolder).filePath(QStringLiteral("config%1.ini").arg(s.ConfigNumber));
    ctx_.DebugLog(QStringLiteral("Configuration: ") + ctx_.paths.ConfigFilePath);
    const ConfigReader file(ctx_.paths.ConfigFilePath, ctx_.log);

    const QString calibrate = QStringLiteral("Calibrate");
    s.RATime = file.readInt(calibrate, QStringLiteral("RATime"), 5000);
    s.DETime = file.readInt(calibrate, QStringLiteral("DETime"), 5000);
    s.EN_RA = file.readFlag(calibrate, QStringLiteral("EN_RA"), true);
    s.EN_DE = file.readFlag(calibrate, QStringLiteral("EN_DE"), true);
    s.CalCycles = file.readInt(calibrate, QStringLiteral("CalCycles"), 1);
    // Backlash is read only when DE calibration is on; otherwise it is forced to false whatever
    // the file says.
    s.Backlash = s.EN_DE ? file.readFlag(calibrate, QStringLiteral("Backlash"), true) : false;

    const QString global = QStringLiteral("Global");
    s.guidescope = file.readFloat(global, QStringLiteral("guidescope"), 800);
    s.pixelX = file.readFloat(global, QStringLiteral("pixelX"), 5600, 1000.0);
    s.pixelY = file.readFloat(global, QStringLiteral("pixelY"), 5600, 1000.0);
    s.minerrorDE = file.readFloat(global, QStringLiteral("minerrorDE"), 0);
    s.minerrorRA = file.readFloat(global, QStringLiteral("minerrorRA"), 0);
    s.maxerror = roundHalfEven(file.readNumWithin(global, QStringLiteral("maxerror"), 10, kIntMin, kIntMax));
    s.delayafterslew = file.readFloat(global, QStringLiteral("delayafterslew"), 50);
    // Stored in tenths and truncated toward zero: 1000 in the file gives 100, 15 gives 1, and -15
    // gives -1.
    s.maxslewtime = static_cast<int>(std::trunc(
        file.readNumWithin(global, QStringLiteral("maxslewtime"), 1000, 10.0 * kIntMin, 10.0 * kIntMax) /
        10.0));
    s.Alarm = file.readFloat(global, QStringLiteral("Alarm"), 0);

    QString exposureText;
    const int maxExposure =
        roundHalfEven(file.readNum(global, QStringLiteral("MaxExposureTime"), 5, &exposureText));
    // The slider counts quarter seconds: MaxExposureTime 5 gives a range of 0..20, and anything
    // over 86400 is capped at 345600. The summary debug line is written only in this branch.
    if (maxExposure > 0) {
        // Quarter-second steps; a slider beyond a day's worth of quarters makes no sense.
        const int quarters = maxExposure > 86400 ? 4 * 86400 : 4 * maxExposure;
        ui.setRange(QStringLiteral("Exposuretime"), 0, quarters);
        ctx_.DebugLog(QStringLiteral("Flen:") + num(s.guidescope) + QStringLiteral(" PixX ") + num(s.pixelX) +
                      QStringLiteral(" PixY ") + num(s.pixelY) + QStringLiteral(" MinErr ") +
                      num(s.minerrorDE) + u',' + num(s.minerrorRA) + QStringLiteral(" MaxErr ") +
                      QString::number(s.maxerror) + QStringLiteral(" DelayAfterS ") + num(s.delayafterslew) +
                      QStringLiteral(" MaxSlew ") + QString::number(s.maxslewtime) +
                      QStringLiteral(" Limiterr ") + num(s.Alarm) + QStringLiteral(" ExposMax ") +
                      exposureText);
    } else {
        // Zero or a negative value (an unreadable entry reads as 0) leaves a slider of 0..1 and a
        // warning.
        ui.setRange(QStringLiteral("Exposuretime"), 0, 1);
        ctx_.DebugLog(QStringLiteral("Warning: Max exposuretime too small"));
    }

    // Drops an active ASCOM link before the mount settings are replaced; InitTelescope below then
    // runs with the new values.
    if (ui.isChecked(QStringLiteral("mAscomConnect"))) ctx_.mount->DisconnectFromTeleskope();

    s.ASCOMProtokoll = file.readInt(global, QStringLiteral("ASCOMProtokoll"), 0);
    // The file value is divided by 3600: the default 20 gives about 0.00556.
    s.ASCOMSpeed = file.readInt(global, QStringLiteral("ASCOMSpeed"), 20) / 3600.0;

    const QString guide = QStringLiteral("Guide");
    s.LPTPortMove = file.readInt(guide, QStringLiteral("LPTPortMove"), 888);
    s.DEP = file.readInt(guide, QStringLiteral("DEP"), 6);
    s.DEM = file.readInt(guide, QStringLiteral("DEM"), 7);
    s.RAP = file.readInt(guide, QStringLiteral("RAP"), 5);
    s.RAM = file.readInt(guide, QStringLiteral("RAM"), 4);
    // Each mask is built from that axis's minus and plus bits; the DE defaults 7 and 6 give 128|64
    // = 192.
    s.RAMask = axisMask(ctx_.log, "RA", s.RAM, s.RAP);
    s.DEMask = axisMask(ctx_.log, "DE", s.DEM, s.DEP);
    ctx_.DebugLog(QStringLiteral("Teleskop LPT Port:%1 - %2 %3 %4 %5 %6 %7")
                      .arg(s.LPTPortMove)
                      .arg(s.DEMask)
                      .arg(s.DEM)
                      .arg(s.DEP)
                      .arg(s.RAMask)
                      .arg(s.RAM)
                      .arg(s.RAP));

    s.Interface = file.readInt(guide, QStringLiteral("Interface"), InterfaceParallel);
    // An ASCOM interface on a machine without ASCOM is shown to the user and replaced by the
    // parallel port.
    if (s.Interface == InterfaceAscom && !ctx_.mount->AscomAvailable) {
        ctx_.prompts.message(
            ctx_.GetLanguageText(kCommands, QStringLiteral("ASCOMnotAvailable"),
                                 QStringLiteral("ASCOM is not available on this computer, install "
                                                "ASCOM 4.1 or newer")));
        ctx_.DebugLog(QStringLiteral("ASCOM not available"));
        s.Interface = InterfaceParallel;
    }

    s.MasterMountPort = file.readInt(global, QStringLiteral("MasterMountPort"), 0);
    s.LX200Port = file.readInt(global, QStringLiteral("LX200Port"), 1);
    s.CheckLX200MoveGuide = file.readFlag(global, QStringLiteral("CheckLX200MoveGuide"), false);

    ctx_.mount->InitTelescope();

    const QString cam = QStringLiteral("CAM");
    const int fileDriver = file.readInt(cam, QStringLiteral("CaptureDriver"), CaptureVideo);
    // A negative CaptureDriver means none has been chosen yet, so the first load takes the file's
    // value. Later loads keep the running driver and only warn when the file differs, so a new
    // driver takes effect after a restart.
    if (s.CaptureDriver < 0) {
        s.CaptureDriver = fileDriver;
        ctx_.DebugLog(QStringLiteral("Capturemode init: ") + QString::number(fileDriver));
    } else if (fileDriver != s.CaptureDriver) {
        ctx_.DebugLog(QStringLiteral("Capuremode changed"));
        ctx_.prompts.message(
            ctx_.GetLanguageText(kCommands, QStringLiteral("Capturemodechanged"),
                                 QStringLiteral("Mode of capturing changed, please restart the program!")));
    }
    // Both libraries are probed on every load, whatever the driver: the log shows what is there.
    const bool videoLibrary = libraryAvailable_(QStringLiteral("Videocapturelib.dll"));
    // A missing library moves the driver to CaptureVideo, on the first load as well as on later
    // ones.
    if (!videoLibrary && s.CaptureDriver == CaptureDirectX) {
        ctx_.DebugLog(QStringLiteral("DirextX Lib not available"));
        s.CaptureDriver = CaptureVideo;
    }
    const bool pluginLibrary = libraryAvailable_(QStringLiteral("interface.dll"));
    if (!pluginLibrary && s.CaptureDriver == CapturePlugin) {
        ctx_.DebugLog(QStringLiteral("interface dll not available"));
        s.CaptureDriver = CaptureVideo;
    }

    // Any open serial port is closed before the webcam settings are read, because mode 2 in
    // loadLongExposure opens its port again.
    if (hooks_.serialPortOpen()) {
        ctx_.DebugLog(QStringLiteral("Comport closed"));
        hooks_.closeSerialPort();
    }

    s.SCLPTMODADVANCED = file.readInt(cam, QStringLiteral("SCLPTMODADVANCED"), 0);
    s.SCLPTMODPORT = file.readInt(cam, QStringLiteral("SCLPTMODPORT"), 888);
    s.SHUTTER = file.readInt(cam, QStringLiteral("SHUTTER"), 0);
    s.AMP = file.readInt(cam, QStringLiteral("AMP"), 0);
    s.FRAME1 = file.readInt(cam, QStringLiteral("FRAME1"), 0);
    s.FRAME2 = file.readInt(cam, QStringLiteral("FRAME2"), 0);
    s.SCSERMODPORT = file.readInt(cam, QStringLiteral("SCSERMODPORT"), 1);
    s.SCSERMODSHUTTERINV = file.readInt(cam, QStringLiteral("SCSERMODSHUTTERINV"), 0);
    s.SHUTTERSER = file.readInt(cam, QStringLiteral("SHUTTERSER"), 0);

    // This must follow the CAM keys and the driver checks: it branches on CaptureDriver, and mode
    // 2 opens SCSERMODPORT.
    loadLongExposure();

    const QString dlsr = QStringLiteral("DLSR");
    s.LPTPortDLSR = file.readInt(dlsr, QStringLiteral("LPTPortDLSR"), 888);
    s.SERPortDLSR = file.readInt(dlsr, QStringLiteral("SERPortDLSR"), 1);
    s.SERSHUTTERINV = file.readInt(dlsr, QStringLiteral("SERSHUTTERINV"), 0);
    s.SERSHUTTERNum = file.readInt(dlsr, QStringLiteral("SERSHUTTERNum"), 0);
    s.CAMTIMER = file.readInt(dlsr, QStringLiteral("CAMTIMER"), 1);
    s.DLSR = file.readInt(dlsr, QStringLiteral("DLSR"), 0);
    ctx_.DebugLog(QStringLiteral("DLSR Mode ") + flagText(s.DLSR != 0));
    ui.setVisible(QStringLiteral("mCamTImer"), s.DLSR != 0);
    s.DitherVal = file.readInt(dlsr, QStringLiteral("DitherVal"), 0);

    const QString sbig = QStringLiteral("SBIG");
    s.CFWNR = file.readInt(sbig, QStringLiteral("CFWNR"), 3);
    s.LinkType = file.readInt(sbig, QStringLiteral("LinkType"), 3);
    s.ParallelPort = file.readInt(sbig, QStringLiteral("ParallelPort"), 0);
    s.ethernetAddress = file.readInt(sbig, QStringLiteral("ethernetAddress"), 0);

    // These display flags are reset to true on every load; they are not read from the file.
    s.ShowZoom = s.ShowGraphs = s.ShowXY = true;

    s.RADESameTime = file.readFlag(global, QStringLiteral("RADESameTime"), true);
    s.warnings = file.readFlag(global, QStringLiteral("warnings"), true);
    s.AdaptiveFilter = file.readFlag(global, QStringLiteral("AdaptiveFilter"), false);
    s.CheckGuideimmediatelly = file.readFlag(global, QStringLiteral("CheckGuideimmediatelly"), true);

    // Runs last, reading the ConfigFilePath set at the top of LoadSettings.
    LoadVectors();
}

void SettingsLoader::loadLongExposure() {
    GuideSettings& s = ctx_.settings;
    ControlModel& ui = ctx_.form1;
    const QString slider = QStringLiteral("Exposuretime");
    const QString frame = QStringLiteral("Frameexposure");

    // With the plugin driver no webcam adapter is used: WEBCAM is forced to 0 and WEBCAM is never
    // read from the file. When the plugin is a camera driver, its aspect values replace pixelX and
    // pixelY just read from the file, and its capabilities decide whether the exposure and gain
    // frames are shown.
    if (s.CaptureDriver == CapturePlugin) {
        s.WEBCAM = 0;
        PluginLibrary& plugin = *ctx_.plugin;
        if (plugin.cap_IsCamDriver()) {
            ui.setEnabled(slider, true);
            s.pixelX = plugin.cap_AspectX();
            s.pixelY = plugin.cap_AspectY();
            ui.setVisible(frame, plugin.cap_CanChangeExpouretime() != 0);
            ui.setVisible(QStringLiteral("FrameGain"), plugin.cap_CanChangeGain() != 0);
        }
        return;
    }

    // Opens the configuration file again instead of sharing LoadSettings' reader; this reads the
    // same ConfigFilePath.
    s.WEBCAM = ConfigReader(ctx_.paths.ConfigFilePath, ctx_.log)
                   .readInt(QStringLiteral("CAM"), QStringLiteral("WEBCAM"), 0);
    // The exposure frame is shown first; among the handled modes, only mode 0 hides it again.
    ui.setVisible(frame, true);
    switch (s.WEBCAM) {
    case 0:
        ui.setVisible(frame, false);
        ui.setValue(slider, 0);
        ui.setEnabled(slider, false);
        ctx_.DebugLog(QStringLiteral("Webcam SC disabled"));
        break;
    case 1:
        ctx_.DebugLog(QStringLiteral("SC Webcam Parport"));
        ui.setEnabled(slider, true);
        break;
    case 2: {
        ctx_.DebugLog(QStringLiteral("SC Webcam Serial"));
        ui.setEnabled(slider, true);
        // A nonzero result is reported with the port number and logged with the error number; the
        // slider stays enabled.
        const int error = hooks_.openSerialPort(s.SCSERMODPORT);
        if (error != 0) {
            ctx_.prompts.message(ctx_.GetLanguageText(kCommands, QStringLiteral("Comportopenerror"),
                                                      QStringLiteral("Couldn't open serial port: com")) +
                                 QString::number(s.SCSERMODPORT));
            ctx_.DebugLog(QStringLiteral("Serial Webcam error: ") + QString::number(s.SCSERMODPORT) +
                          QStringLiteral(" ERRNUM:") + QString::number(error));
        }
        break;
    }
    case 3:
        // Mode 3 opens the LXUSB adapter, resets it and lights the green LED, logging the LED
        // result. If it fails to open, the slider is disabled and set to 0, and a message is
        // shown.
        if (hooks_.LXUSB_Open()) {
            hooks_.LXUSB_Reset();
            hooks_.LXUSB_LEDGreen();
            const bool on = hooks_.LXUSB_LEDOn();
            ctx_.DebugLog(QStringLiteral("LXUSB opened ") + flagText(on));
            ui.setEnabled(slider, true);
        } else {
            ctx_.DebugLog(QStringLiteral("LXUSB cannot be opened ") + flagText(false));
            ui.setEnabled(slider, false);
            ui.setValue(slider, 0);
            ctx_.prompts.message(
                ctx_.GetLanguageText(kCommands, QStringLiteral("ShoestringLXUSBerroropen"),
                                     QStringLiteral("Unable to open Shoestring LXUSB interface")));
        }
        break;
    default:
        // An unknown mode drives no adapter; the slider stays as it was.
        ctx_.DebugLog(QStringLiteral("Webcam SC mode unknown: ") + QString::number(s.WEBCAM));
        break;
    }
}

void SettingsLoader::LoadVectors() {
    ctx_.DebugLog(QStringLiteral("Loading vectors"));
    const ConfigReader file(ctx_.paths.ConfigFilePath, ctx_.log);
    const QString vector = QStringLiteral("Vector");
    // Tenths again, truncated like maxslewtime: 25 in the file gives 2 ticks.
    ctx_.g.BacklashDETicks = static_cast<int>(std::trunc(
        file.readNumWithin(vector, QStringLiteral("BacklashDE"), 0, 10.0 * kIntMin, 10.0 * kIntMax) / 10.0));
    ctx_.g.CameraAngle = file.readFloat(vector, QStringLiteral("CameraAngle"), 0);
    // Both lengths default to 1 when no calibration has been stored.
    ctx_.g.LengthRA = file.readFloat(vector, QStringLiteral("LengthRA"), 1);
    ctx_.g.LengthDE = file.readFloat(vector, QStringLiteral("LengthDE"), 1);
    GuideSettings& s = ctx_.settings;
    s.EnableDEP = file.readFlag(vector, QStringLiteral("EnableDEP"), true);
    s.EnableDEM = file.readFlag(vector, QStringLiteral("EnableDEM"), true);
    s.EnableRAP = file.readFlag(vector, QStringLiteral("EnableRAP"), true);
    s.EnableRAM = file.readFlag(vector, QStringLiteral("EnableRAM"), true);
}

} // namespace orrinel
