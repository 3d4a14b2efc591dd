#include "camera/PluginCamera.h"

#include "app/AppContext.h"
#include "camera/ExposureControl.h"
#include "camera/PluginLibrary.h"
#include "guiding/FrameCycle.h"
#include "imageview/PictureView.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"

#include <algorithm>
#include <cmath>

namespace orrinel {
namespace {
int evenDown(double v) {
    return static_cast<int>(std::floor(v / 2.0)) * 2;
}
QString seconds(double s) {
    return QString::number(s, 'f', 3);
}
} // namespace

void PluginCamera::ConnectPluginCamera() {
    if (ctx_.g.WebcamConnected) {
        ctx_.DebugLog(QStringLiteral("Camera already connected"));
        return;
    }
    ctx_.ShowStatus(ctx_.GetLanguageText(QStringLiteral("Commands"), QStringLiteral("CamConnecting"),
                                         QStringLiteral("Trying to connect with camera ...")));
    const int result = ctx_.plugin->cap_Connect();
    ctx_.DebugLog(QStringLiteral("Connecting to camera:") + QString::number(result));
    if (result < 0) {
        ctx_.prompts.message(ctx_.GetLanguageText(
            QStringLiteral("Commands"), QStringLiteral("CamConnectError"),
            QStringLiteral("Warning: cannot connect to camera! - Errorcode: ") + QString::number(result)));
    } else {
        ctx_.form1.setChecked(QStringLiteral("mControl-5"), true);
        ctx_.DebugLog(QStringLiteral("...connected to camera"));
        readpictureinfo();
        ctx_.g.WebcamConnected = true;
    }
    ctx_.ShowStatus(QString());
}

void PluginCamera::extcamdisconnect(std::function<void()> then) {
    if (!ctx_.g.WebcamConnected) {
        if (then) then();
        return;
    }
    if (ctx_.g.picval > 1) {
        ctx_.DebugLog(QStringLiteral("Waiting for the running exposure before closing the camera"));
        disconnectPending_ = true;
        disconnectStartMs_ = ctx_.clock.monotonicMs();
        afterDisconnect_ = std::move(then);
        return;
    }
    finishDisconnect();
    if (then) then();
}

void PluginCamera::poll() {
    if (!disconnectPending_) return;
    const double waitedMs = static_cast<double>(ctx_.clock.monotonicMs() - disconnectStartMs_);
    const double limitMs = ctx_.exposure->exposureValue() * 250.0 + kDisconnectGraceSeconds * 1000.0;
    if (ctx_.g.picval > 1 && waitedMs <= limitMs) return;
    if (ctx_.g.picval > 1) ctx_.DebugLog(QStringLiteral("Exposure did not end, closing the camera anyway"));
    disconnectPending_ = false;
    finishDisconnect();
    auto then = std::move(afterDisconnect_);
    afterDisconnect_ = {};
    if (then) then();
}

void PluginCamera::finishDisconnect() {
    ctx_.form1.setChecked(QStringLiteral("mControl-5"), false);
    ctx_.g.WebcamConnected = false;
    ctx_.g.picval = 0;
    ctx_.plugin->cap_Close();
    ctx_.DebugLog(QStringLiteral("external camera closed"));
}

void PluginCamera::sizeViews() {
    ctx_.pictureView->resizePicture();
    ctx_.pictureView->DrawPicFrame();
}

// Takes a frame size the camera reported: sizes the views and the library's buffers, or, for a
// nonsense answer, refuses it and leaves no buffers (frames are then not read).
bool PluginCamera::applyGeometry(int width, int height, int depth) {
    if (!PluginLibrary::validGeometry(width, height, depth)) {
        ctx_.DebugLog(
            QStringLiteral("Camera frame size refused: %1 x %2, %3 bits").arg(width).arg(height).arg(depth));
        ctx_.g.ImageWidth = ctx_.g.ImageHeight = 0;
        ctx_.imagelib.CloseStack();
        sizeViews();
        return false;
    }
    ctx_.g.ImageWidth = width;
    ctx_.g.ImageHeight = height;
    return true;
}

void PluginCamera::readpictureinfo() {
    const int width = ctx_.plugin->cap_GetWidth();
    const int height = ctx_.plugin->cap_GetHeight();
    const int depth = ctx_.plugin->cap_outputdepth();
    ctx_.DebugLog(QStringLiteral("Set camera resultion: Width:%1 , Height:%2").arg(width).arg(height));
    if (!applyGeometry(width, height, depth)) return;
    sizeViews();
    ctx_.imagelib.OpenStack(width, height, depth);
}

void PluginCamera::imagerezize() {
    const int width = ctx_.plugin->cap_GetWidth();
    const int height = ctx_.plugin->cap_GetHeight();
    if (width == ctx_.g.ImageWidth && height == ctx_.g.ImageHeight) return;
    const int depth = ctx_.plugin->cap_outputdepth();
    ctx_.DebugLog(QStringLiteral("ReSet camera resultion: Width:%1 , Height:%2").arg(width).arg(height));
    if (!applyGeometry(width, height, depth)) return;
    ctx_.pictureView->clearPicture();
    sizeViews();
    ctx_.imagelib.CloseStack();
    ctx_.imagelib.OpenStack(width, height, depth);
}

void PluginCamera::DOextcamPIC() {
    Globals& g = ctx_.g;
    ControlModel& ui = ctx_.form1;
    PluginLibrary& plugin = *ctx_.plugin;
    const int v = ctx_.exposure->exposureValue();

    if (g.picval == 1) {
        ui.setValue(QStringLiteral("ProgressPic"), 0);
        if (g.ActivateSubFrameChoice == 4) {
            g.ActivateSubFrameChoice = 0;
            // The selection is drawn in view units; the camera counts image pixels.
            const QRect r = ctx_.pictureView->shape1();
            const double z = g.ZoomFactor > 0 ? g.ZoomFactor : 1.0;
            plugin.cap_SetSubframe(evenDown(r.left() / z), evenDown(r.top() / z), evenDown(r.width() / z),
                                   evenDown(r.height() / z));
        }
        if (plugin.cap_StartExposure()) {
            g.picval = 2;
            ctx_.DebugLog(QStringLiteral("picture started at ") + seconds(ctx_.clock.secondsSinceMidnight()));
            imagerezize();
        } else {
            ctx_.DebugLog(QStringLiteral("error starting Pic"));
        }
    }
    if (g.picval < 2) return;

    const bool exposing = plugin.cap_IsExposing();
    int readResult = -1;
    if (!exposing) {
        downloadStart_ = ctx_.clock.secondsSinceMidnight();
        ctx_.DebugLog(QStringLiteral("Trying to start downloading cam Pic at ") + seconds(downloadStart_));
        // A camera whose frame size changed since the exposure started gets buffers of the new
        // size first, so a frame is never read into a buffer of another size.
        if (plugin.cap_GetWidth() != g.ImageWidth || plugin.cap_GetHeight() != g.ImageHeight) imagerezize();
        std::uint8_t* buffer = ctx_.imagelib.GetBufPointer(g.stackcount == 0);
        if (buffer && ctx_.imagelib.GetBufSize() > 0)
            readResult = plugin.cap_ReadImage(buffer, ctx_.imagelib.GetBufSize());
    }
    if (exposing || readResult != 0) {
        const int overdueTicks = v * 25 + kOverdueSeconds * 100;
        if (g.picval == overdueTicks)
            ctx_.DebugLog(
                QStringLiteral("Camera frame overdue: no frame %1 s after the exposure should have ended")
                    .arg(kOverdueSeconds));
        int progress = 100;
        if (v != 0) progress = std::min(100, static_cast<int>(std::nearbyint(4.0 / v * g.picval)));
        ui.setValue(QStringLiteral("ProgressPic"), progress);
        ++g.picval;
        return;
    }

    ui.setValue(QStringLiteral("ProgressPic"), 100);
    ctx_.imagelib.CommitBuffer();
    const int stackLength = ctx_.frameCycle->stackLength();
    if (g.stackcount != 0) {
        ctx_.imagelib.StackImage();
        ++g.stackcount;
        if (stackLength < g.stackcount) g.stackcount = 0;
    } else {
        if (ui.color(QStringLiteral("Darkframe")) == QColor(255, 0, 0)) {
            g.DarkFrameActive = ctx_.imagelib.MakeDarkFrame();
            ui.setColor(QStringLiteral("Darkframe"), QColor(0, 255, 0));
        }
        if (stackLength > 0) g.stackcount = 1;
    }
    ctx_.DebugLog(QStringLiteral("ext cam Pic downloadtime ") +
                  seconds(elapsedSeconds(downloadStart_, ctx_.clock.secondsSinceMidnight())));
    g.picval = 0;
}

void PluginCamera::mControlClick(int index) {
    PluginLibrary& plugin = *ctx_.plugin;
    switch (index) {
    case 5:
        if (ctx_.g.WebcamConnected)
            extcamdisconnect();
        else
            ConnectPluginCamera();
        break;
    case 20:
        if (plugin.cap_HasFormatSettings()) {
            plugin.cap_FormatSettings();
            ctx_.DebugLog(QStringLiteral("Format Setup fertig!"));
            readpictureinfo();
        }
        break;
    case 30:
        ctx_.DebugLog(QStringLiteral("Setting webcam options"));
        if (plugin.cap_HasSetup()) {
            plugin.cap_Setup();
            ctx_.DebugLog(QStringLiteral("Setup fertig!"));
        }
        break;
    default:
        break;
    }
}

} // namespace orrinel
