/*
 * Drives a cooled SBIG camera through driver_: connecting and disconnecting, readout-mode
 * geometry, a tick-driven exposure cycle, temperature polling and cooler set points. DOSBIGPIC
 * advances g.picval. At 1 it starts an exposure, at 2 it polls for completion, then reads lines
 * across ticks within readoutBudgetMs_ and ends at 0. Most driver calls are followed by
 * handleRefusal(). Once the library is refused, that call drops the connection and shows the
 * mismatch message a single time, and the caller stops. Repeated failures are logged through
 * FailureSeries members, each reset on the next success. UI state lives in form1 controls named by
 * the constants below.
 */
#include "camera/CooledCamera.h"

#include "app/AppContext.h"
#include "camera/PluginLibrary.h"
#include "camera/SbigCodes.h"
#include "imagelib/FrameStore.h"
#include "imageview/PictureView.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"
#include "platform/RegionalNumber.h"

#include <QLocale>
#include <cfloat>
#include <cmath>

namespace orrinel {

namespace {
// Names of form1 controls. kCamera5 is the check mark of control-array entry 5, the connect entry.
const QString kCamera5 = QStringLiteral("mControl-5");
const QString kCooling = QStringLiteral("mCooling");
const QString kBinning = QStringLiteral("ComboBinning");
const QString kCameraPanel = QStringLiteral("StatusBar1-2");
const QString kTemperaturePanel = QStringLiteral("StatusBar1-3");

// A number as the classic Str() writes it: a blank in front of non-negative values.
QString str(long long n) {
    // For example, 12 becomes " 12" and -3 becomes "-3".
    return (n >= 0 ? QStringLiteral(" ") : QString()) + QString::number(n);
}
} // namespace

CooledCamera::CooledCamera(AppContext& ctx) : ctx_(ctx), driver_(&ctx.log) {}

void CooledCamera::mControlClick(int index) {
    // Only entry 5 belongs to this driver, and it toggles the connection.
    if (index != 5) return;
    if (ctx_.g.WebcamConnected)
        sbigdisconnect();
    else
        sbigconnect();
}

int CooledCamera::binningIndex() const {
    // An empty binning list, as before a connection fills it, gives -1 and so mode 1. Otherwise
    // the selected entry is used, and a missing selection also falls back to 1.
    const int index = ctx_.form1.items(kBinning).isEmpty() ? -1 : ctx_.form1.value(kBinning, -1);
    return index < 0 ? 1 : index;
}

// ---- Connecting ----

void CooledCamera::sbigconnect() {
    Globals& g = ctx_.g;
    ControlModel& ui = ctx_.form1;
    if (g.WebcamConnected) {
        ctx_.DebugLog(QStringLiteral("Camera already connected"));
        return;
    }
    ctx_.ShowStatus(ctx_.GetLanguageText(QStringLiteral("Commands"), QStringLiteral("CamConnecting"),
                                         QStringLiteral("Trying to connect with SBIG camera ...")));
    // Every way out clears the status text again, so it never claims a connection attempt
    // that has ended.
    struct ClearStatus {
        AppContext& ctx;
        // The destructor runs on each return below, including the early ones.
        ~ClearStatus() { ctx.ShowStatus(QString()); }
    } clearStatus{ctx_};

    // A refused library is never called again. Only the message is shown.
    if (driver_.refused()) {
        showLayoutMessage();
        return;
    }
    int error = driver_.openDriver();
    if (error != 0) {
        ctx_.prompts.message(QStringLiteral("Can not open SBIG driver! ") + SbigErrorText(error));
        return;
    }
    error = driver_.openDevice(sbigDeviceType(ctx_.settings.LinkType),
                               static_cast<unsigned short>(ctx_.settings.ParallelPort),
                               static_cast<std::uint32_t>(ctx_.settings.ethernetAddress));
    if (error != 0) {
        ctx_.prompts.message(QStringLiteral("Can not open SBIG camera! Errorcode=") + SbigErrorText(error));
        // The device did not open, so only the driver is closed.
        driver_.closeDriver();
        return;
    }
    ctx_.DebugLog(QStringLiteral("SBIG:Driver and camera opened"));
    error = driver_.establishLink();
    // A refusal is checked before the error code, so a refused library ends the attempt without
    // the link error box.
    if (handleRefusal()) return;
    if (error != 0) {
        ctx_.prompts.message(QStringLiteral("Cannot establish link, errorcode = ") + SbigErrorText(error));
        // Closed again, so that the next attempt does not meet a driver that is still open.
        driver_.closeDevice();
        driver_.closeDriver();
        return;
    }
    ctx_.DebugLog(QStringLiteral("SBIG:Link established"));

    sbig::GetCcdInfoResults0 ccdResults;
    error = driver_.getCcdInfo(ccdResults);
    if (handleRefusal()) return;
    if (error == 0) {
        const SbigCcdInfo ccd = readSbigCcdInfo(ccdResults);
        if (!ccd.layoutProblem.isEmpty()) {
            // Device and driver are closed before the library is refused, because no later call
            // may reach it.
            driver_.closeDevice();
            driver_.closeDriver();
            refuseLibrary(ccd.layoutProblem);
            return;
        }
        ui.setText(kCameraPanel, QStringLiteral("Camera:") + ccd.name);
    }
    sbig::GetDriverInfoResults0 driverResults;
    error = driver_.getDriverInfo(driverResults);
    if (handleRefusal()) return;
    // The driver name is appended to the camera text, so a failed CCD query leaves only the driver
    // part after the old text.
    if (error == 0)
        ui.setText(kCameraPanel, ui.text(kCameraPanel) + QStringLiteral(" Driver: ") +
                                     sbigText(driverResults.name, sbig::kNameChars));

    ui.setChecked(kCamera5, true);
    ctx_.DebugLog(QStringLiteral("...connected to camera"));
    readpictureinfo();
    if (handleRefusal()) return;
    // The connected flag is set only after readpictureinfo ran without a refusal.
    g.WebcamConnected = true;
    ui.setVisible(kCooling, true);
    ui.setEnabled(kCooling, true);
    ui.setVisible(kTemperaturePanel, true);
    ui.setVisible(QStringLiteral("FrameBinning"), true);

    // The list is filled after the picture info was read, so the first exposure switches from
    // the 2x2 size of the empty list to the 1x1 mode chosen here.
    ui.setItems(kBinning, {});
    // A second CCD query lists the readout modes. Modes with an empty label are left out of the
    // list.
    error = driver_.getCcdInfo(ccdResults);
    if (handleRefusal()) return;
    if (error == 0) {
        const SbigCcdInfo ccd = readSbigCcdInfo(ccdResults);
        if (!ccd.layoutProblem.isEmpty()) {
            refuseLibrary(ccd.layoutProblem);
            return;
        }
        QStringList labels;
        for (const SbigReadoutMode& m : ccd.modes)
            if (const QString label = sbigBinningLabel(m.mode); !label.isEmpty()) labels << label;
        ui.setItems(kBinning, labels);
    }
    // Entry 0 makes binningIndex() return 0 while BinningMode still holds 1, so the first
    // startExposure calls imagerezize.
    if (!ui.items(kBinning).isEmpty()) ui.setValue(kBinning, 0);
    ui.setVisible(QStringLiteral("Frameexposure"), true);

    if (ctx_.settings.CFWNR > 0) {
        sbig::CfwResults cfw;
        error = driver_.openFilterWheel(static_cast<unsigned short>(ctx_.settings.CFWNR), cfw);
        if (handleRefusal()) return;
        // The filter menu appears only when both the call and the wheel report no error.
        if (error == 0 && cfw.cfwError == 0) {
            ui.setEnabled(QStringLiteral("mnufilter"), true);
            ui.setVisible(QStringLiteral("mnufilter"), true);
        }
    }
}

void CooledCamera::sbigdisconnect() {
    ControlModel& ui = ctx_.form1;
    // UI and flags are cleared first, so they are off even if the driver calls below fail.
    ui.setChecked(kCamera5, false);
    ctx_.g.WebcamConnected = false;
    readingOut_ = false;
    for (const char* name : {"Frameexposure", "mnufilter", "FrameBinning", "mCooling"})
        ui.setVisible(QLatin1String(name), false);
    if (driver_.refused()) return; // nothing more may reach that library

    // Regulation is switched off before the device is closed.
    const int regulation = driver_.setTemperatureRegulation(0, 0);
    if (handleRefusal()) return;
    if (regulation != 0)
        ctx_.DebugLog(QStringLiteral("Temperature deaktivation error! errorcode:") +
                      SbigErrorText(regulation));
    else
        ui.setChecked(kCooling, false); // the check mark follows the last successful command
    const int device = driver_.closeDevice();
    const int closeDriver = driver_.closeDriver();
    // Both close codes are logged together when either is non-zero.
    if (device != 0 || closeDriver != 0)
        ctx_.DebugLog(QStringLiteral("Cannot close driver! errorcode=") + SbigErrorText(device) + u',' +
                      SbigErrorText(closeDriver));
}

// ---- Frame size ----

bool CooledCamera::readModeGeometry(int modeNumber) {
    sbig::GetCcdInfoResults0 results;
    const int error = driver_.getCcdInfo(results);
    // A refusal returns false without a log line. handleRefusal in the caller reports it.
    if (driver_.refused()) return false;
    if (error != 0) {
        ctx_.DebugLog(QStringLiteral("SBIG:Get CCD info failed! errorcode=") + SbigErrorText(error));
        return false;
    }
    const SbigCcdInfo ccd = readSbigCcdInfo(results);
    if (!ccd.layoutProblem.isEmpty()) {
        refuseLibrary(ccd.layoutProblem);
        return false;
    }
    const SbigReadoutMode* mode = ccd.findMode(modeNumber);
    if (!mode) {
        ctx_.DebugLog(QStringLiteral("SBIG:camera has no readout mode %1").arg(modeNumber));
        return false;
    }
    // Modes larger than the frame store can hold are rejected, and the previous geometry stays.
    if (mode->width > FrameStore::kMaxSide || mode->height > FrameStore::kMaxSide) {
        ctx_.DebugLog(QStringLiteral("SBIG:readout mode %1 is too large: %2 x %3")
                          .arg(modeNumber)
                          .arg(mode->width)
                          .arg(mode->height));
        return false;
    }
    ctx_.g.ImageWidth = mode->width;
    ctx_.g.ImageHeight = mode->height;
    // The driver codes pixel sizes as BCD micrometres; the settings hold micrometres.
    if (mode->pixelWidthUm > 0) ctx_.settings.pixelX = static_cast<float>(mode->pixelWidthUm);
    if (mode->pixelHeightUm > 0) ctx_.settings.pixelY = static_cast<float>(mode->pixelHeightUm);
    return true;
}

void CooledCamera::sizeViews() {
    ctx_.pictureView->resizePicture();
    ctx_.pictureView->DrawPicFrame();
}

void CooledCamera::readpictureinfo() {
    const int index = binningIndex();
    ctx_.settings.BinningMode = index;
    const bool known = readModeGeometry(index);
    // The size is logged even when the mode was not read, so it then shows the previous values.
    ctx_.DebugLog(QStringLiteral("Set camera resultion: Width:%1 , Height:%2")
                      .arg(ctx_.g.ImageWidth)
                      .arg(ctx_.g.ImageHeight));
    // Without valid geometry the views and the stack keep their old size.
    if (!known) return;
    sizeViews();
    ctx_.imagelib.OpenStack(ctx_.g.ImageWidth, ctx_.g.ImageHeight, 16);
}

void CooledCamera::imagerezize() {
    const int index = binningIndex();
    ctx_.settings.BinningMode = index;
    if (!readModeGeometry(index)) return;
    ctx_.DebugLog(QStringLiteral("Set camera resultion: Width:%1 , Height:%2")
                      .arg(ctx_.g.ImageWidth)
                      .arg(ctx_.g.ImageHeight));
    sizeViews();
    // The stack is closed and reopened, so it matches the new size.
    ctx_.imagelib.CloseStack();
    ctx_.imagelib.OpenStack(ctx_.g.ImageWidth, ctx_.g.ImageHeight, 16);
}

// ---- Exposure and readout ----

void CooledCamera::DOSBIGPIC() {
    // After a successful start picval is 2, so the same tick goes on to poll the exposure status.
    if (ctx_.g.picval == 1) startExposure();
    if (ctx_.g.picval < 2) return;
    // During a readout spread over ticks, polling is skipped and reading continues.
    if (!readingOut_ && !finishExposure()) return;
    readLines();
}

void CooledCamera::startExposure() {
    Globals& g = ctx_.g;
    // A binning change made since the last frame is applied before the exposure starts.
    if (ctx_.settings.BinningMode != binningIndex()) imagerezize();
    if (handleRefusal()) return;
    ctx_.form1.setValue(QStringLiteral("ProgressPic"), 0);
    // The exposure time is fixed; the exposure slider does not change it for this camera.
    const int error = driver_.startExposure(kExposureHundredths);
    if (handleRefusal()) return;
    if (error != 0) {
        logFailure(startFailures_, QStringLiteral("SBIG Start exposure command failed!"));
        return; // picval stays 1: tried again on the next tick
    }
    startFailures_ = {};
    g.picval = 2;
    // The start time feeds the overdue check in finishExposure.
    exposureStartMs_ = ctx_.clock.monotonicMs();
    overdueLogged_ = false;
    finishedLogged_ = false;
}

bool CooledCamera::finishExposure() {
    Globals& g = ctx_.g;
    unsigned short status = 0;
    const int error = driver_.queryCommandStatus(sbig::CmdStartExposure, status);
    if (handleRefusal()) return false;
    if (error != 0)
        logFailure(statusFailures_,
                   QStringLiteral("SBIG exposure status query failed! errorcode=") + SbigErrorText(error));
    else
        statusFailures_ = {};
    if (error != 0 || status != sbig::kStatusIntegrationComplete) {
        // The limit is the exposure time in ms plus a margin. For example, 100 hundredths and 5 s
        // give 6000 ms. The message is logged once per exposure.
        const std::int64_t overdueMs =
            static_cast<std::int64_t>(kExposureHundredths) * 10 + kOverdueSeconds * 1000;
        if (!overdueLogged_ && ctx_.clock.monotonicMs() - exposureStartMs_ > overdueMs) {
            overdueLogged_ = true;
            ctx_.DebugLog(
                QStringLiteral("Camera frame overdue: no frame %1 s after the exposure should have ended")
                    .arg(kOverdueSeconds));
        }
        return false;
    }
    // "finished" is logged once per exposure, even when endExposure has to be retried.
    if (!finishedLogged_) ctx_.DebugLog(QStringLiteral("Sbig exposure finished"));
    finishedLogged_ = true;
    const int endError = driver_.endExposure();
    if (handleRefusal()) return false;
    if (endError != 0) {
        logFailure(endFailures_, QStringLiteral("End exposure command failed!"));
        return false; // tried again on the next tick
    }
    endFailures_ = {};

    // Lines are only read into buffers of the frame's size.
    if (g.ImageWidth <= 0 || g.ImageHeight <= 0 || ctx_.imagelib.width() != g.ImageWidth ||
        ctx_.imagelib.height() != g.ImageHeight) {
        logFailure(sizeFailures_, QStringLiteral("SBIG frame size unknown (%1 x %2), frame dropped")
                                      .arg(g.ImageWidth)
                                      .arg(g.ImageHeight));
        // picval 1 makes the next tick start a fresh exposure.
        g.picval = 1;
        return false;
    }
    sizeFailures_ = {};
    readingOut_ = true;
    readoutLine_ = 0;
    failedLinesInRow_ = 0;
    failedLinesInFrame_ = 0;
    // The buffer holds one line at the current width. readLines takes its width from this size.
    line_.assign(static_cast<std::size_t>(g.ImageWidth), 0);
    return true;
}

void CooledCamera::readLines() {
    Globals& g = ctx_.g;
    const std::int64_t startMs = ctx_.clock.monotonicMs();
    const int width = static_cast<int>(line_.size()); // the frame size when the readout began
    // With stackcount 0, GetLine treats the lines as the start of a new image.
    const bool newImage = g.stackcount == 0;
    std::optional<QString> lineMessage;
    while (readoutLine_ < g.ImageHeight) {
        // The counter moves on before the read, so a failed line is skipped, not retried.
        const int i = readoutLine_++;
        const int error = driver_.readoutLine(static_cast<unsigned short>(ctx_.settings.BinningMode),
                                              static_cast<unsigned short>(width), line_.data());
        if (handleRefusal()) return;
        if (error != 0) {
            // One message box per frame: a camera that fails on every line would otherwise ask
            // for hundreds of clicks.
            if (!lineMessage && failedLinesInFrame_ == 0)
                lineMessage = QStringLiteral("error") + str(error) + QStringLiteral(" ") + str(i);
            ++failedLinesInFrame_;
            ctx_.DebugLog(QStringLiteral("Readout exposure command failed for line ") + QString::number(i));
            // kMaxFailedLinesInRow consecutive failures drop the frame. A single good line resets
            // the count.
            if (++failedLinesInRow_ >= kMaxFailedLinesInRow) {
                ctx_.DebugLog(
                    QStringLiteral("SBIG readout abandoned after %1 failed lines in a row, frame dropped")
                        .arg(failedLinesInRow_));
                readingOut_ = false;
                g.picval = 1;
                break;
            }
        } else {
            failedLinesInRow_ = 0;
            ctx_.imagelib.GetLine(line_.data(), width, i, newImage);
        }
        // The budget is checked after each line, so every tick reads at least one line.
        if (readingOut_ && readoutLine_ < g.ImageHeight &&
            ctx_.clock.monotonicMs() - startMs >= readoutBudgetMs_)
            break; // the rest on the next tick
    }
    // When all lines are read, picval 0 leaves the camera idle until picval is set to 1 again.
    if (readingOut_ && readoutLine_ >= g.ImageHeight) {
        readingOut_ = false;
        g.picval = 0;
    }
    // Shown last, with the state already settled: the main tick keeps running while it is open.
    if (lineMessage) ctx_.prompts.message(*lineMessage);
}

// ---- Temperature ----

void CooledCamera::gettempinfo() {
    // Each call is counted, including the ones that return early.
    ++tempPolls_;
    if (!ctx_.g.WebcamConnected || ctx_.settings.CaptureDriver != CaptureCooled) return;
    // Not between the lines of a readout that is spread over several ticks.
    if (readingOut_) return;
    sbig::QueryTemperatureStatusResults status;
    const int error = driver_.queryTemperatureStatus(status);
    if (handleRefusal()) return;
    if (error != 0) {
        logFailure(temperatureFailures_,
                   QStringLiteral("Failed to read SBIG Temperature! errorcode=") + SbigErrorText(error));
        return;
    }
    const double celsius = sbigTemperatureFromRaw(status.ccdThermistor);
    // A thermistor value that does not convert to a finite temperature counts as a failure of its
    // own.
    if (!std::isfinite(celsius)) {
        logFailure(thermistorFailures_,
                   QStringLiteral("SBIG thermistor reading out of range: %1").arg(status.ccdThermistor));
        return;
    }
    temperatureFailures_ = {};
    thermistorFailures_ = {};
    const QLocale locale;
    // Power runs from 0 to 255 and is shown as a percentage: 128 gives 50%.
    ctx_.form1.setText(kTemperaturePanel, QStringLiteral("Temp = ") + locale.toString(celsius, 'f', 1) +
                                              QStringLiteral("Power = ") +
                                              locale.toString(status.power / 255.0 * 100.0, 'f', 0) +
                                              QStringLiteral("%"));
}

void CooledCamera::mCooling_Click() {
    ctx_.DebugLog(QStringLiteral("Cooling menue clicked"));
    // With the plugin driver the click is handed to the plugin's cooling command.
    if (ctx_.settings.CaptureDriver == CapturePlugin) {
        ctx_.plugin->cap_CanCooling();
        return;
    }
    if (ctx_.settings.CaptureDriver != CaptureCooled) return;
    // A checked menu turns cooling off. An unchecked one asks for a set point.
    if (ctx_.form1.isChecked(kCooling)) {
        const int error = driver_.setTemperatureRegulation(0, 0);
        if (handleRefusal()) return;
        if (error != 0)
            ctx_.prompts.message(QStringLiteral("Stop cooling failed! errorcode:") + SbigErrorText(error));
        else
            ctx_.form1.setChecked(kCooling, false);
        return;
    }
    coolingOn();
}

void CooledCamera::coolingOn() {
    const std::optional<QString> answer =
        ctx_.prompts.input(QStringLiteral("Input Cooler Temperature "), QStringLiteral("Temperature"),
                           numberToRegional(lastdrivelevel_));
    const std::optional<double> value = answer ? regionalToNumber(answer->trimmed()) : std::nullopt;
    if (!value || std::isnan(*value)) {
        // An empty, cancelled or non-numeric answer changes nothing.
        ctx_.DebugLog(QStringLiteral("Sbig Temp Reg Abbruch"));
        ctx_.DebugLog(QStringLiteral("Sbig Temp Regerr:Type mismatch"));
        return;
    }
    const double ratio =
        std::fabs(*value) <= FLT_MAX ? sbigSetpointRatio(static_cast<float>(*value)) : HUGE_VAL;
    const double raw = sbigSetpointRaw(ratio);
    if (!std::isfinite(ratio) || !std::isfinite(raw)) {
        ctx_.prompts.message(QStringLiteral("Range not valid!"));
        ctx_.DebugLog(QStringLiteral("Sbig Temp Regerr:Overflow"));
        return;
    }
    // The level is stored before the limit check, so a value rejected as out of limits is still
    // the default next time.
    lastdrivelevel_ = static_cast<float>(*value);
    const auto rawValue = static_cast<long long>(raw);
    const QString line = QStringLiteral("Set Sbug Temp:") + numberToRegional(ratio, 15) + u' ' +
                         QString::number(rawValue) + u' ' + numberToRegional(lastdrivelevel_);
    ctx_.DebugLog(line);
    // The unsigned cast turns negative raw values into large ones, so only 0 to 4096 pass.
    if (static_cast<unsigned long long>(rawValue) >= 4097) {
        ctx_.prompts.message(QStringLiteral("Out of limits ") + str(rawValue));
        return;
    }
    ctx_.DebugLog(line);
    const int error = driver_.setTemperatureRegulation(1, static_cast<unsigned short>(rawValue));
    if (handleRefusal()) return;
    if (error != 0)
        ctx_.prompts.message(QStringLiteral("Set cooling level command failed! errorcode:") +
                             SbigErrorText(error));
    else
        ctx_.form1.setChecked(kCooling, true);
}

// ---- Failures ----

void CooledCamera::logFailure(FailureSeries& series, const QString& text) {
    // A failure is logged only when series.next() returns true, with the series' suffix appended.
    if (series.next()) ctx_.DebugLog(text + series.suffix());
}

void CooledCamera::refuseLibrary(const QString& reason) {
    driver_.refuse(QStringLiteral("its CCD information reads as another record layout: ") + reason);
    // Handled at once, so the connection drops and the message appears without waiting for the
    // next call.
    handleRefusal();
}

bool CooledCamera::handleRefusal() {
    // The method returns true while the library stays refused, so each caller stops. The drop and
    // the message happen only on the first call.
    if (!driver_.refused()) return false;
    if (!refusalHandled_) {
        refusalHandled_ = true;
        dropConnection();
        showLayoutMessage();
    }
    return true;
}

void CooledCamera::dropConnection() {
    // If the camera is already disconnected and unchecked, there is nothing to drop.
    if (!ctx_.g.WebcamConnected && !ctx_.form1.isChecked(kCamera5)) return;
    ctx_.DebugLog(QStringLiteral("SBIG camera closed: the driver library was refused"));
    ControlModel& ui = ctx_.form1;
    ui.setChecked(kCamera5, false);
    ctx_.g.WebcamConnected = false;
    // picval 0 stops the exposure cycle, and readingOut_ false ends any readout in progress.
    ctx_.g.picval = 0;
    readingOut_ = false;
    for (const char* name : {"Frameexposure", "mnufilter", "FrameBinning", "mCooling"})
        ui.setVisible(QLatin1String(name), false);
}

void CooledCamera::showLayoutMessage() {
    ctx_.prompts.message(ctx_.GetLanguageText(
        QStringLiteral("Commands"), QStringLiteral("SbigLibraryMismatch"),
        QStringLiteral("The SBIG driver library does not match this program (another record layout). "
                       "The camera cannot be used with it.")));
}

} // namespace orrinel
