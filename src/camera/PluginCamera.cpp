/*
 * Drives a camera behind the capture plug-in library through a tick-by-tick state kept in
 * g.picval: 1 starts an exposure, 2 and up polls it, and 0 is idle. Once the exposure ends, the
 * frame is read into the image library's buffer and then stacked or made into the dark frame.
 * Buffers and views follow the frame size the camera reports, and a size the library cannot take
 * leaves no buffers, so no frame is read. Closing waits, through poll(), for a running exposure
 * and then runs every queued continuation. One problem text at a time is kept in the status panel
 * and cleared only while it is still the one shown.
 */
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
const QString kStatusPanel = QStringLiteral("StatusBar1-4");

// Rounds down to an even number, e.g. 101.7 gives 100 and -3 gives -4.
int evenDown(double v) {
    return static_cast<int>(std::floor(v / 2.0)) * 2;
}
QString seconds(double s) {
    return QString::number(s, 'f', 3);
}
} // namespace

QString PluginCamera::commandsText(const char* key, const QString& defaultText) const {
    return ctx_.GetLanguageText(QStringLiteral("Commands"), QLatin1String(key), defaultText);
}

// The same text is shown again only if something else has replaced it at the end of the status
// panel, so a repeated problem does not rewrite the panel every tick.
void PluginCamera::showProblem(const QString& text) {
    if (text.isEmpty()) return;
    if (text == problem_ && ctx_.form1.text(kStatusPanel).endsWith(text)) return;
    problem_ = text;
    ctx_.ShowStatus(text);
}

void PluginCamera::clearProblem() {
    if (problem_.isEmpty()) return;
    // Only our own text: a warning shown meanwhile stays.
    if (ctx_.form1.text(kStatusPanel).endsWith(problem_)) ctx_.ShowStatus(QString());
    problem_.clear();
}

void PluginCamera::ConnectPluginCamera() {
    if (ctx_.g.WebcamConnected) {
        ctx_.DebugLog(QStringLiteral("Camera already connected"));
        return;
    }
    ctx_.ShowStatus(commandsText("CamConnecting", QStringLiteral("Trying to connect with camera ...")));
    const int result = ctx_.plugin->cap_Connect();
    ctx_.DebugLog(QStringLiteral("Connecting to camera:") + QString::number(result));
    // A negative result is the only failure; any other value counts as connected, and the geometry
    // is read before the connected flag is set.
    if (result < 0) {
        ctx_.prompts.message(commandsText("CamConnectError",
                                          QStringLiteral("Warning: cannot connect to camera! - Errorcode: ") +
                                              QString::number(result)));
    } else {
        ctx_.form1.setChecked(QStringLiteral("mControl-5"), true);
        ctx_.DebugLog(QStringLiteral("...connected to camera"));
        readpictureinfo();
        ctx_.g.WebcamConnected = true;
    }
    ctx_.ShowStatus(QString());
    // A problem found while connecting (an unusable frame size) stays in view.
    if (!problem_.isEmpty()) ctx_.ShowStatus(problem_);
}

void PluginCamera::extcamdisconnect(std::function<void()> then) {
    if (disconnectPending_) {
        // Already waiting for the exposure: whoever asks now is served by the same disconnect.
        ctx_.DebugLog(QStringLiteral("Camera is already being closed"));
        if (then) afterDisconnect_.push_back(std::move(then));
        return;
    }
    if (!ctx_.g.WebcamConnected) {
        if (then) then();
        return;
    }
    // picval above 1 means an exposure was started and its frame not yet read; unless a read
    // already failed, the close is left to poll() and this request's continuation is queued.
    if (ctx_.g.picval > 1 && !frameFailed_) {
        ctx_.DebugLog(QStringLiteral("Waiting for the running exposure before closing the camera"));
        disconnectPending_ = true;
        disconnectStartMs_ = ctx_.clock.monotonicMs();
        if (then) afterDisconnect_.push_back(std::move(then));
        showProblem(
            commandsText("CamClosing",
                         QStringLiteral("Waiting for the camera to finish its exposure before closing ...")));
        return;
    }
    finishDisconnect();
    if (then) then();
}

void PluginCamera::poll() {
    if (!disconnectPending_) return;
    const double waitedMs = static_cast<double>(ctx_.clock.monotonicMs() - disconnectStartMs_);
    // The wait allows the exposure itself plus the grace, e.g. slider value 8 gives 2000 ms plus
    // kDisconnectGraceSeconds × 1000; a failed read ends the wait at once.
    const double limitMs = ctx_.exposure->exposureValue() * 250.0 + kDisconnectGraceSeconds * 1000.0;
    const bool waiting = ctx_.g.picval > 1 && !frameFailed_;
    if (waiting && waitedMs <= limitMs) return;
    if (waiting) ctx_.DebugLog(QStringLiteral("Exposure did not end, closing the camera anyway"));
    if (ctx_.g.picval > 1 && frameFailed_)
        ctx_.DebugLog(QStringLiteral("The camera failed to deliver its frame, closing it"));
    closeNow();
}

void PluginCamera::closeNow() {
    if (!disconnectPending_) return;
    if (ctx_.g.picval > 1 && !frameFailed_)
        ctx_.DebugLog(QStringLiteral("Closing the camera without waiting for its frame"));
    disconnectPending_ = false;
    finishDisconnect();
    // The queue is swapped out before any continuation runs, so a continuation that calls back
    // into this class never alters the list being walked.
    const auto continuations = std::exchange(afterDisconnect_, {});
    for (const auto& then : continuations)
        then();
}

void PluginCamera::finishDisconnect() {
    ctx_.form1.setChecked(QStringLiteral("mControl-5"), false);
    ctx_.g.WebcamConnected = false;
    // picval 0 stops DOextcamPIC's polling, and the read counters reset so a later connect starts
    // its frames from scratch.
    ctx_.g.picval = 0;
    readTries_ = 0;
    frameFailed_ = false;
    ctx_.plugin->cap_Close();
    ctx_.DebugLog(QStringLiteral("external camera closed"));
    clearProblem();
}

void PluginCamera::sizeViews() {
    ctx_.pictureView->resizePicture();
    ctx_.pictureView->DrawPicFrame();
}

PluginCamera::Geometry PluginCamera::askGeometry() {
    PluginLibrary& plugin = *ctx_.plugin;
    Geometry g;
    g.width = plugin.cap_GetWidth();
    g.height = plugin.cap_GetHeight();
    g.depth = plugin.cap_outputdepth();
    return g;
}

// Takes a frame layout the camera reported: the library's buffers and the views are sized for
// it. A layout that cannot be taken (nonsense answers, or more than the library holds) is refused
// and leaves no buffers: frames are then not read until the camera reports a usable one.
bool PluginCamera::applyGeometry(const Geometry& geometry) {
    // Nonsense answers never reach the library; a valid one closes the old stack before a stack of
    // the new size is opened.
    ImageStatus status = ImageStatus::BadSize;
    if (PluginLibrary::validGeometry(geometry.width, geometry.height, geometry.depth)) {
        ctx_.imagelib.CloseStack();
        status = ctx_.imagelib.OpenStack(geometry.width, geometry.height, geometry.depth);
    }
    // geometryOk_ gates every frame read in DOextcamPIC; while it is false no buffer is handed to
    // the plug-in.
    geometryOk_ = status == ImageStatus::Ok;
    if (!geometryOk_) {
        const QString size =
            QStringLiteral("%1 x %2, %3 bits").arg(geometry.width).arg(geometry.height).arg(geometry.depth);
        ctx_.DebugLog(QStringLiteral("Camera frame size refused: ") + size);
        ctx_.g.ImageWidth = ctx_.g.ImageHeight = 0;
        ctx_.imagelib.CloseStack();
        sizeViews();
        sizeProblem_ = commandsText(
            "CamFrameSize", QStringLiteral("The camera reports a frame size that cannot be used: ") + size);
        showProblem(sizeProblem_);
        return false;
    }
    ctx_.g.ImageWidth = geometry.width;
    ctx_.g.ImageHeight = geometry.height;
    // Only the size text is cleared, and only while it is the problem shown; any other problem
    // stays.
    if (!sizeProblem_.isEmpty() && problem_ == sizeProblem_) clearProblem();
    sizeProblem_.clear();
    return true;
}

void PluginCamera::readpictureinfo() {
    reported_ = askGeometry();
    ctx_.DebugLog(QStringLiteral("Set camera resultion: Width:%1 , Height:%2")
                      .arg(reported_.width)
                      .arg(reported_.height));
    if (!applyGeometry(reported_)) return;
    sizeViews();
}

// Called at each exposure start and before each read; an unchanged answer, accepted or refused,
// costs only the three queries.
void PluginCamera::imagerezize() {
    const Geometry now = askGeometry();
    if (now == reported_) return; // refused before: not again on every tick
    reported_ = now;
    ctx_.DebugLog(
        QStringLiteral("ReSet camera resultion: Width:%1 , Height:%2").arg(now.width).arg(now.height));
    if (!applyGeometry(now)) return;
    ctx_.pictureView->clearPicture();
    sizeViews();
}

void PluginCamera::DOextcamPIC() {
    Globals& g = ctx_.g;
    ControlModel& ui = ctx_.form1;
    PluginLibrary& plugin = *ctx_.plugin;
    const int v = ctx_.exposure->exposureValue();

    // A failed start leaves picval at 1, so the next tick tries again.
    if (g.picval == 1) {
        ui.setValue(QStringLiteral("ProgressPic"), 0);
        if (g.ActivateSubFrameChoice == 4) {
            g.ActivateSubFrameChoice = 0;
            // The selection is drawn in view units; the camera counts image pixels.
            const QRect r = ctx_.pictureView->shape1();
            // A zero zoom counts as 1; e.g. a selection whose left edge is 301 at zoom 2 becomes
            // column 150.
            const double z = g.ZoomFactor > 0 ? g.ZoomFactor : 1.0;
            plugin.cap_SetSubframe(evenDown(r.left() / z), evenDown(r.top() / z), evenDown(r.width() / z),
                                   evenDown(r.height() / z));
        }
        if (plugin.cap_StartExposure()) {
            g.picval = 2;
            readTries_ = 0;
            frameFailed_ = false;
            ctx_.DebugLog(QStringLiteral("picture started at ") + seconds(ctx_.clock.secondsSinceMidnight()));
            imagerezize();
        } else {
            ctx_.log.DebugLogRepeating(QStringLiteral("error starting Pic"));
            showProblem(
                commandsText("CamNoExposure", QStringLiteral("The camera does not start an exposure")));
        }
    }
    if (g.picval < 2) return;

    const bool exposing = plugin.cap_IsExposing();
    int readResult = -1;
    if (!exposing) {
        downloadStart_ = ctx_.clock.secondsSinceMidnight();
        // Logged for the first try of each frame; a camera that needs many tries (or never
        // delivers) must not write a line on every tick.
        if (readTries_ == 0)
            ctx_.DebugLog(QStringLiteral("Trying to start downloading cam Pic at ") +
                          seconds(downloadStart_));
        ++readTries_;
        // A camera whose frame layout changed since the exposure started gets buffers of the new
        // layout first, so a frame is never read into a buffer of another size or depth.
        imagerezize();
        std::uint8_t* buffer = geometryOk_ ? ctx_.imagelib.GetBufPointer(g.stackcount == 0) : nullptr;
        if (buffer && ctx_.imagelib.GetBufSize() > 0)
            readResult = plugin.cap_ReadImage(buffer, ctx_.imagelib.GetBufSize());
        // A refused layout or an empty buffer leaves readResult at -1, so it counts as a failed
        // read just like a plug-in error.
        if (readResult != 0) frameFailed_ = true;
    }
    if (exposing || readResult != 0) {
        // Counted in picval steps, e.g. v = 8 gives 200 plus kOverdueSeconds × 100; the equality
        // test reports it once per frame.
        const int overdueTicks = v * 25 + kOverdueSeconds * 100;
        if (g.picval == overdueTicks) {
            ctx_.DebugLog(
                QStringLiteral("Camera frame overdue: no frame %1 s after the exposure should have ended")
                    .arg(kOverdueSeconds));
            // A refused frame size says more than "no frame": it stays in view.
            if (geometryOk_)
                showProblem(commandsText(
                    "CamOverdue",
                    QStringLiteral("No frame from the camera %1 s after the exposure should have ended")
                        .arg(kOverdueSeconds)));
        }
        int progress = 100;
        // Progress grows by 4 / v percent per picval step, e.g. v = 8 reaches 50 at picval 100,
        // and it is capped at 100; v = 0 skips the division.
        if (v != 0) progress = std::min(100, static_cast<int>(std::nearbyint(4.0 / v * g.picval)));
        ui.setValue(QStringLiteral("ProgressPic"), progress);
        ++g.picval;
        return;
    }

    ui.setValue(QStringLiteral("ProgressPic"), 100);
    ctx_.imagelib.CommitBuffer();
    readTries_ = 0;
    frameFailed_ = false;
    // A pending close keeps its waiting text in view.
    if (!disconnectPending_) clearProblem();
    const int stackLength = ctx_.frameCycle->stackLength();
    // With stackLength 3, the first frame sets stackcount to 1, and the next three are stacked as
    // it climbs to 4, which exceeds 3 and resets it to 0.
    if (g.stackcount != 0) {
        ctx_.imagelib.StackImage();
        ++g.stackcount;
        if (stackLength < g.stackcount) g.stackcount = 0;
    } else {
        // A red button asks for a dark frame from this single frame; green then shows it was made.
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
        // While a close is waiting the entry does nothing, so a second click cannot close or
        // reconnect in between.
        if (disconnectPending_) {
            ctx_.DebugLog(QStringLiteral("Camera is being closed; waiting for its exposure"));
        } else if (ctx_.g.WebcamConnected) {
            extcamdisconnect();
        } else {
            ConnectPluginCamera();
            // A camera connected by hand gets the exposure and gain the sliders show.
            if (ctx_.g.WebcamConnected) ctx_.exposure->sendToCamera();
        }
        break;
    case 20:
        if (plugin.cap_HasFormatSettings()) {
            plugin.cap_FormatSettings();
            ctx_.DebugLog(QStringLiteral("Format Setup fertig!"));
            // The format dialog may change the frame layout, so the layout is read again.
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
