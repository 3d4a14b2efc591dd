/*
 * Runs the main window's life. startup() reads the settings, then sets up the language, the
 * warning texts, the mount check and the camera side in that order, and enables the main timer
 * last; Timer1_Timer() then drives frames, calibration, cameras, mount moves and automation on
 * each tick. Shutdown goes through progclose(), which may first let a plug-in camera finish its
 * exposure. progcloseAfterCamera() then stops the timers and devices and asks the view to quit.
 * All steps work on the shared AppContext, whose Globals and settings the helpers read and write.
 */
#include "app/Program.h"

#include "app/AppContext.h"
#include "app/MainView.h"
#include "app/Version.h"
#include "automation/Automation.h"
#include "calibration/CalibrationRun.h"
#include "camera/CooledCamera.h"
#include "camera/ExposureControl.h"
#include "camera/PluginCamera.h"
#include "camera/PluginLibrary.h"
#include "camera/VideoCapture.h"
#include "guiding/FrameCycle.h"
#include "guiding/GuideLog.h"
#include "mount/MountConnection.h"
#include "mount/MoveExecutor.h"
#include "platform/ParallelPort.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"
#include "platform/SettingsFolder.h"
#include "settings/SettingsLoader.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace orrinel {
namespace {
const QString kSetup = QStringLiteral("Setup");
const QString kDebug = QStringLiteral("DEBUG");
const QColor kYellow(255, 255, 0);

QString flagText(bool flag) {
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}

QString findHelpFile() {
    for (const QString& folder : programDataFolders(QStringLiteral(ORRINEL_INSTALL_DOCDIR))) {
        const QString candidate = QDir(folder).filePath(QStringLiteral("help/index.html"));
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return QString();
}
} // namespace

// Cuts or pads the text to exactly 30 characters; "Warning: huge error" (19 characters) gets 11
// blanks, and "Warning: guidestar too dim!" (27) gets 3.
QString Program::fixedText30(const QString& text) {
    return text.left(30).leftJustified(30, u' ');
}

void Program::startup(bool commandLineLog) {
    // The path is stored in the context first, because versionNotice and restoreSliders read it
    // from there.
    const QString settingsFile = ctx_.paths.SettingsFilePath =
        QDir(ctx_.paths.programFolder).filePath(QStringLiteral("settings.ini"));
    ctx_.g.WebcamConnected = false;

    // Template mode is read before the language is set up, since the language object takes it as a
    // setting.
    ctx_.g.TemplateMode = ProfileFile::readInt(kDebug, QStringLiteral("TEMPLATE"), 0, settingsFile) != 0;
    ctx_.language.setFolder(ctx_.paths.programFolder);
    ctx_.language.setTemplateMode(ctx_.g.TemplateMode);
    ctx_.log.setLogFlag(0);

    // The debug log window opens when LOG was given on the command line or the settings file has
    // DEBUG/LOG set to 1; any other value leaves it closed.
    if (commandLineLog || ProfileFile::readInt(kDebug, QStringLiteral("LOG"), 0, settingsFile) == 1) {
        view_.showDebugLog();
        ctx_.DebugLog(QStringLiteral("Logging aktivated!"));
    }

    // The version check and its messages come before the splash is shown.
    versionNotice();
    view_.showSplash();
    ctx_.DebugLog(QStringLiteral("Version ") + versionText() + QStringLiteral("Beta:") +
                  flagText(kBetaRelease));

    ctx_.g.SlowDown = false;
    ctx_.g.ActivateSubFrameChoice = 0;
    ctx_.settings.CaptureDriver = CaptureUnset;
    ctx_.g.warnstate = 0;

    ctx_.mount->portabfragen();
    ctx_.mount->CheckAscomPlatform();

    helpFile_ = findHelpFile();
    // With no help page found the help folder stays empty, and mhilfe_Click reports this instead
    // of opening a browser.
    ctx_.paths.helpFolder = helpFile_.isEmpty() ? QString() : QFileInfo(helpFile_).absolutePath();

    view_.applyLanguage();

    // Both warnings are stored at the fixed 30 characters Globals expects, translated where the
    // language file has them and in English otherwise.
    ctx_.g.DimStarText =
        fixedText30(ctx_.GetLanguageText(QStringLiteral("Commands"), QStringLiteral("dimguidestar"),
                                         QStringLiteral("Warning: guidestar too dim!")));
    ctx_.g.HugeErrorText = fixedText30(ctx_.GetLanguageText(
        QStringLiteral("Commands"), QStringLiteral("hugeerror"), QStringLiteral("Warning: huge error")));

    view_.restoreWindowPlacement();

    Globals& g = ctx_.g;
    g.MainStatus = StatusIdle;
    g.WebcamConnected = false;
    g.SlowDown = false;
    g.ActivateSubFrameChoice = 0;
    g.newsubpixelrect = 0;
    g.XsollClick = g.YsollClick = -1.0f;
    g.stackcount = 0;
    g.holdframes = 0;
    g.ZoomFactor = 1.0f;
    ctx_.imagelib.setscalefactor(1.0f);
    g.ImageWidth = g.ImageHeight = 0;
    g.SaveFormat = 0;
    g.LastGuideTime = 0.0;
    g.SettleTicks = 0;
    g.DarkFrameActive = false;
    ctx_.form1.setColor(QStringLiteral("Darkframe"), kYellow);
    g.Xsoll = g.Ysoll = -1.0f;
    g.warnstate = 0;
    ctx_.settings.CaptureDriver = CaptureUnset;

    // startCameraSide switches on CaptureDriver, so the settings must be loaded before it; a
    // driver left unset starts no camera.
    ctx_.settingsLoader->LoadConfigurationList();
    ctx_.settingsLoader->LoadSettings();

    // The subframe and cooling menus start hidden and disabled; only a plug-in camera that reports
    // the ability shows them again.
    for (const char* entry : {"mSetSubframearea", "mCooling"}) {
        ctx_.form1.setVisible(QLatin1String(entry), false);
        ctx_.form1.setEnabled(QLatin1String(entry), false);
    }
    ctx_.form1.setVisible(QStringLiteral("mnufilter"), false);

    startCameraSide();
    restoreSliders();
    // The sliders were set without their Change handlers (nothing is written to the settings
    // file), but the camera must still expose and amplify as they say.
    ctx_.exposure->sendToCamera();

    // All three parallel-port outputs start at 0.
    ctx_.parallelPort.Out32(ctx_.settings.SCLPTMODPORT, 0);
    ctx_.parallelPort.Out32(ctx_.settings.LPTPortMove, 0);
    ctx_.parallelPort.Out32(ctx_.settings.LPTPortDLSR, 0);

    ctx_.moves->pStartMessageCapture();
    ctx_.form1.setEnabled(QStringLiteral("Timer1"), true);
    ctx_.form1.setText(QStringLiteral("Form1"), view_.windowCaption() + u'_' + versionText());
}

void Program::versionNotice() {
    const QString running = versionText();
    const QString last = ProfileFile::readString(kSetup, QStringLiteral("Version"), QStringLiteral("0"), 20,
                                                 ctx_.paths.SettingsFilePath);
    // The notice appears and the new version is written only when the running version differs from
    // the stored one; no stored version reads as "0".
    if (last == running) return;
    if (kBetaRelease) {
        ctx_.prompts.message(
            QStringLiteral("THIS IS STILL A BETA VERSION (") + running +
                QStringLiteral(
                    "-BETA) OF ORRINEL!\r\nPLEASE HELP IMPROVING THE SOFTWARE AND SEND FEEDBACK TO THE "
                    "AUTHOR. (feedback@orrinel.invalid)"),
            QStringLiteral("Help needed"));
    }
    // A successful write may still leave a note, which goes to the debug log. A failed write is
    // logged and told to the user, since settings changed later would be lost.
    const bool written =
        ProfileFile::writeString(kSetup, QStringLiteral("Version"), running, ctx_.paths.SettingsFilePath);
    if (written && !ProfileFile::lastWriteNote().isEmpty()) ctx_.DebugLog(ProfileFile::lastWriteNote());
    if (!written) {
        // Not in the classic program: a settings folder we cannot write to would otherwise go
        // unnoticed until the user's first saved setting is lost.
        ctx_.DebugLog(QStringLiteral("Cannot write settings: ") + ProfileFile::lastWriteError());
        ctx_.prompts.message(QStringLiteral("Cannot write the settings file:\r\n") +
                                 ProfileFile::lastWriteError() +
                                 QStringLiteral("\r\nSettings changed in this session will not be kept."),
                             QStringLiteral("Orrinel"));
    }
}

void Program::startCameraSide() {
    // Each capture driver is started its own way; an unset or unknown driver starts nothing.
    switch (ctx_.settings.CaptureDriver) {
    case CaptureVideo:
        ctx_.video->ListVfwDrivers();
        // Auto-connect is read from the configuration file, not the settings file.
        if (ProfileFile::readInt(QStringLiteral("General"), QStringLiteral("AutoCennectCam"), 0,
                                 ctx_.paths.ConfigFilePath) == 1)
            ctx_.video->mControlClick(5);
        break;
    case CaptureDirectX:
        ctx_.video->DirectXInit();
        break;
    case CapturePlugin: {
        PluginLibrary& plugin = *ctx_.plugin;
        const bool isCamera = plugin.cap_IsCamDriver();
        ctx_.DebugLog(QStringLiteral("Ext Plugin is camera ") + flagText(isCamera));
        // A plug-in that is not a camera driver is neither initialised nor connected.
        if (!isCamera) break;
        const bool init = plugin.cap_Init(ctx_.paths.ConfigFilePath);
        ctx_.DebugLog(QStringLiteral("Cam plugin init done ") + flagText(init));
        // Each ability the plug-in reports is logged and switches on its menu entries, so the
        // menus match the camera.
        const bool hasSetup = plugin.cap_HasSetup();
        ctx_.DebugLog(QStringLiteral("Cam plugin has setup ") + flagText(hasSetup));
        if (hasSetup) {
            ctx_.form1.setVisible(QStringLiteral("mCamera"), true);
            ctx_.form1.setEnabled(QStringLiteral("mControl-30"), true);
        }
        const bool hasFormat = plugin.cap_HasFormatSettings();
        ctx_.DebugLog(QStringLiteral("Cam plugin has format settings ") + flagText(hasFormat));
        if (hasFormat) {
            ctx_.form1.setVisible(QStringLiteral("mCamera"), true);
            ctx_.form1.setEnabled(QStringLiteral("mControl-20"), true);
        }
        const int subframes = plugin.cap_CanSubframes();
        ctx_.DebugLog(QStringLiteral("Cam plugin can Subframes ") + QString::number(subframes));
        if (subframes > 0) {
            ctx_.form1.setVisible(QStringLiteral("mSetSubframearea"), true);
            ctx_.form1.setEnabled(QStringLiteral("mSetSubframearea"), true);
        }
        const bool cooling = plugin.cap_CanCooling();
        ctx_.DebugLog(QStringLiteral("Cam plugin can cool ") + flagText(cooling));
        if (cooling) {
            ctx_.form1.setVisible(QStringLiteral("mCooling"), true);
            ctx_.form1.setEnabled(QStringLiteral("mCooling"), true);
        }
        ctx_.pluginCamera->ConnectPluginCamera();
        break;
    }
    default:
        break;
    }
}

void Program::restoreSliders() {
    const QString file = ctx_.paths.SettingsFilePath;
    ControlModel& ui = ctx_.form1;
    int exposure = ProfileFile::readInt(kSetup, QStringLiteral("Exposuretime"), 1, file);
    // The stored exposure is clamped to the slider's range, with 20 and 0 as the fallback limits;
    // a stored 35 on a slider that ends at 20 becomes 20. The label is then made from the value
    // the slider took.
    exposure = std::min(exposure, ui.maximum(QStringLiteral("Exposuretime"), 20));
    exposure = std::max(exposure, ui.minimum(QStringLiteral("Exposuretime"), 0));
    ui.setValue(QStringLiteral("Exposuretime"), exposure);
    ui.setText(QStringLiteral("ExLabel"),
               ExposureControl::exposureLabel(ui.value(QStringLiteral("Exposuretime"), 0)));

    // Gain is clamped to 0..255 before it reaches the slider.
    const int gain = std::clamp(ProfileFile::readInt(kSetup, QStringLiteral("Gain"), 0, file), 0, 255);
    ui.setValue(QStringLiteral("SliderGain"), gain);

    ui.setChecked(QStringLiteral("menueInvRA"),
                  ProfileFile::readInt(kSetup, QStringLiteral("InvertRA"), 0, file) != 0);
    ui.setChecked(QStringLiteral("menueInvDE"),
                  ProfileFile::readInt(kSetup, QStringLiteral("InvertDE"), 0, file) != 0);
}

void Program::Timer1_Timer() {
    ++tickcount_;
    ctx_.frameCycle->DoPicture();
    ctx_.calibration->poll(); // a calibration run waiting for frames goes on
    ctx_.pluginCamera->poll();
    ctx_.video->poll();
    // The count runs from 1 to 51, so the cooled camera's temperature is read every 51 ticks.
    if (tickcount_ > 50) {
        ctx_.cooledCamera->gettempinfo();
        tickcount_ = 0;
    }
    // A pulse guide waiting to go on comes first. New movements start only when no frame request
    // is pending (picval 0) and neither axis is moving.
    if (ctx_.moves->waitingForPulse())
        ctx_.moves->resumePulseGuide();
    else if (ctx_.g.picval == 0 && !ctx_.g.MovingRA && !ctx_.g.MovingDE)
        ctx_.moves->StartMovements();
    // The warnings and the status check follow this tick's frame and move work, and automation
    // runs last.
    ctx_.frameCycle->warning();
    ctx_.frameCycle->checkMainStatus();
    ctx_.automation->tick();
}

void Program::closeRequested() {
    view_.storeWindowPlacement();
    progclose();
}

void Program::mexit_Click() {
    progclose();
}

void Program::mhilfe_Click() {
    if (helpFile_.isEmpty()) {
        ctx_.DebugLog(QStringLiteral("Help file not found"));
        ctx_.prompts.message(QStringLiteral("The help pages are not installed."), QStringLiteral("Help"));
        return;
    }
    view_.openHelp(helpFile_);
}

void Program::mabout_Click() {
    view_.showToolWindow(QStringLiteral("frmAbout"));
}

void Program::mCamTImer_Click() {
    view_.showToolWindow(QStringLiteral("Form5"));
}

void Program::resized() {
    ctx_.DebugLog(QStringLiteral("form1 resize"));
}

void Program::progclose() {
    // A second close request while the plug-in camera finishes its exposure closes the camera at
    // once instead of waiting again.
    if (closing_) {
        // Asked again while the camera finishes its exposure: the user does not want to wait.
        ctx_.pluginCamera->closeNow();
        return;
    }
    closing_ = true;
    ctx_.DebugLog(QStringLiteral("Form_QueryUnload..."));
    if (ctx_.settings.CaptureDriver == CapturePlugin) {
        // An exposure in progress is allowed to finish (the tick keeps running meanwhile);
        // the rest of the shutdown follows once the camera is closed.
        ctx_.pluginCamera->extcamdisconnect([this] { progcloseAfterCamera(); });
        return;
    }
    progcloseAfterCamera();
}

void Program::progcloseAfterCamera() {
    // The main timer, the move timer and message capture are stopped only for a known capture
    // driver.
    auto stopTimers = [this] {
        ctx_.form1.setEnabled(QStringLiteral("Timer1"), false);
        ctx_.moves->StopMoveTimer();
        ctx_.moves->pEndMessageCapture();
    };
    switch (ctx_.settings.CaptureDriver) {
    case CaptureVideo:
        stopTimers();
        if (ctx_.video->hasCaptureWindow()) ctx_.video->clearCaptureCallbacks();
        ctx_.video->CloseVfwCapture();
        break;
    case CaptureDirectX:
        stopTimers();
        // DirectX entries 0 to 4 are menu items; for each checked one, its text is logged and its
        // device is closed.
        for (int entry = 0; entry <= 4; ++entry) {
            const QString name = QStringLiteral("mControl-%1").arg(entry);
            if (!ctx_.form1.isChecked(name)) continue;
            ctx_.DebugLog(QStringLiteral("Closed old DirectX device: ") + ctx_.form1.text(name));
            ctx_.video->closeDirectXDevice(entry);
        }
        break;
    case CapturePlugin:
        stopTimers();
        ctx_.plugin->cap_Exit();
        break;
    default:
        break;
    }
    // The mount, the parallel ports and the guide log are closed for every driver; quit comes last
    // because it ends the process at once.
    ctx_.g.WebcamConnected = false;
    ctx_.mount->DisconnectFromTeleskope();
    ctx_.parallelPort.Out32(ctx_.settings.SCLPTMODPORT, 0);
    ctx_.parallelPort.Out32(ctx_.settings.LPTPortDLSR, 0);
    if (ctx_.guideLog->isOpen()) ctx_.guideLog->close();
    ctx_.log.flushRepeats();
    view_.quit();
}

} // namespace orrinel
