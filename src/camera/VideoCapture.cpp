/*
 * Drives one VideoDevice at a time for the Camera menu and the frame cycle. A device comes in
 * through adoptVfwDevice or adoptDirectXDevice, which store it, bump deviceGeneration_ and size
 * the views and stack through readpictureinfo; closing goes through closeDevice, which also stops
 * the lines and empties the step queue. On each tick, DOWFWPIC queues the steps of videoTick and
 * runs them until a grab has not arrived yet, while DODIRECTXPIC runs the steps of directXTick at
 * once. Both pass frames to ShowBitmap, which copies them into the hidden picture. A failed or
 * silent device goes to deviceLost, which records its card in lost_ so that poll can reopen it
 * later.
 */
#include "camera/VideoCapture.h"

#include "app/AppContext.h"
#include "camera/ExposureControl.h"
#include "camera/V4l2Video.h"
#include "camera/WebcamExposure.h"
#include "camera/WebcamLines.h"
#include "imageview/PictureView.h"
#include "platform/Clock.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"

#include <algorithm>
#include <cstring>

namespace orrinel {
namespace {
// Entry 5 is driver 0's Start Cam entry: its caption names the first device and its tick shows
// whether that device is open.
const QString kEntry5 = QStringLiteral("mControl-5");
// Driver 1 handles only entries 0..4, so any devices past the fifth are dropped from
// directXDevices_.
constexpr int kMaxDirectXDevices = 5;

// Menu entries are addressed by name, so entry 30 is "mControl-30".
QString entryName(int index) {
    return QStringLiteral("mControl-%1").arg(index);
}
} // namespace

VideoCapture::VideoCapture(AppContext& ctx) : ctx_(ctx) {}
VideoCapture::~VideoCapture() = default;

// The open device is dropped before the system that produced it is replaced.
void VideoCapture::setVideoSystem(std::unique_ptr<VideoSystem> system) {
    device_.reset();
    system_ = std::move(system);
}

// Created on first use, so a test that sets its own system first never touches V4L2.
VideoSystem& VideoCapture::videoSystem() {
    if (!system_) system_ = std::make_unique<V4l2VideoSystem>();
    return *system_;
}

int VideoCapture::exposureValue() const {
    return ctx_.exposure->exposureValue();
}

QString VideoCapture::caption(int entry) const {
    return ctx_.form1.text(entryName(entry));
}

QString VideoCapture::commandText(const char* key, const char* defaultText) const {
    return ctx_.GetLanguageText(QStringLiteral("Commands"), QLatin1String(key),
                                QString::fromUtf8(defaultText));
}

void VideoCapture::setProgress(int value) {
    ctx_.form1.setValue(QStringLiteral("ProgressPic"), value);
}

// ---- Driver 0 -------------------------------------------------------------------------------

void VideoCapture::ListVfwDrivers() {
    const std::vector<VideoDeviceInfo> devices = videoSystem().devices();
    int count = 0;
    for (const VideoDeviceInfo& d : devices) {
        // Counting stops after 255 devices. Only the first device sets Start Cam's caption, and
        // any count other than one brings the warning, zero included.
        if (count > 254) break;
        ctx_.DebugLog(QStringLiteral("VFW Device : ") + d.card);
        ctx_.DebugLog(QStringLiteral("VFW Version: ") + d.version);
        if (count == 0)
            ctx_.form1.setText(kEntry5, QStringLiteral("Start Cam - ") + d.card + u'-' + d.version);
        ++count;
    }
    if (count != 1) ctx_.prompts.message(QStringLiteral("Warning: You have %1 device drivers!").arg(count));
}

bool VideoCapture::OpenVfwCapture() {
    ctx_.DebugLog(QStringLiteral("Ceatewindow loaded"));
    // Asked again now, so a camera plugged in after start-up is found.
    const std::vector<VideoDeviceInfo> devices = videoSystem().devices();
    QString error;
    // Only the first device listed is tried. With no devices, error stays empty, so the log says
    // that no device exists instead.
    std::unique_ptr<VideoDevice> device =
        devices.empty() ? nullptr : videoSystem().open(devices.front(), &error);
    if (!device) {
        ctx_.DebugLog(QStringLiteral("Video device error: ") +
                      (devices.empty() ? QStringLiteral("no video-capture device") : error));
        ctx_.prompts.message(commandText("capdeverror", "Cannot open capture device!"));
        return false;
    }
    adoptVfwDevice(std::move(device));
    return true;
}

// The new deviceGeneration_ makes any settings prompt still open drop its answer. The cleared
// queue and grab flag make the next tick start a fresh cycle on this device.
void VideoCapture::adoptVfwDevice(std::unique_ptr<VideoDevice> device) {
    device_ = std::move(device);
    ++deviceGeneration_;
    directX_ = false;
    pending_.clear();
    grabRequested_ = false;

    ControlModel& ui = ctx_.form1;
    ui.setEnabled(entryName(10), false); // V4L2 has no display settings of its own
    // An entry is enabled only when the device offers something for it: Format needs a pixel
    // format, Options a control and Overlay the overlay ability.
    ui.setEnabled(entryName(20), !device_->pixelFormats().empty());
    ui.setEnabled(entryName(30), !device_->controls().empty());
    ui.setEnabled(entryName(50), device_->info().canOverlay);
    ui.setEnabled(entryName(40), true);

    readpictureinfo();
    // The stream runs from the moment the device is open: it is the live view either way.
    overlay_ = ui.isEnabled(entryName(50), false);
    ui.setChecked(entryName(50), overlay_);
}

void VideoCapture::CloseVfwCapture() {
    // Only a device opened by driver 0 is closed here; one opened from a driver-1 entry is left
    // alone.
    if (!hasCaptureWindow()) return;
    ctx_.DebugLog(QStringLiteral("Destroyed VFW device"));
    closeDevice();
}

void VideoCapture::disconnectVfw() {
    ctx_.DebugLog(QStringLiteral("Closed Camera device!"));
    CloseVfwCapture();
    // Every driver-0 entry except Start Cam is greyed out, so the camera can still be opened
    // again.
    for (int entry : {10, 20, 30, 40, 50})
        ctx_.form1.setEnabled(entryName(entry), false);
    ctx_.form1.setChecked(entryName(50), false);
    overlay_ = false;
    ctx_.form1.setChecked(kEntry5, false);
    ctx_.g.WebcamConnected = false;
}

// ---- Driver 1 -------------------------------------------------------------------------------

void VideoCapture::DirectXInit() {
    int error = 0;
    directXDevices_ = videoSystem().devices(&error);
    // A non-zero error leaves no entries at all; every later click on 0..4 then fails to open.
    if (error != 0) {
        ctx_.DebugLog(
            QStringLiteral("Error: Could not Init DirectX, make sure DirectX9 or higher is installed "
                           "and all drivers are registered! ") +
            QString::number(error));
        ctx_.prompts.message(commandText("DirectXINITError",
                                         "Error: Could not Init DirectX, make sure DirectX9 or higher is "
                                         "installed and all drivers are registered!") +
                             QString::number(error));
        directXDevices_.clear();
        return;
    }
    const QString last = ProfileFile::readString(QStringLiteral("DirectX"), QStringLiteral("Camera"),
                                                 QString(), 30, ctx_.paths.SettingsFilePath);
    // With 7 devices, highest is 6, which is more than 4: the warning logs 6 and only the first
    // five devices are kept.
    const int highest = static_cast<int>(directXDevices_.size()) - 1;
    if (highest > kMaxDirectXDevices - 1) {
        ctx_.DebugLog(QStringLiteral("Warning: Too many DirectX devices: ") + QString::number(highest));
        ctx_.prompts.message(commandText("Max5DirectXDev",
                                         "Warning: Max. 5 video devices can be installed, if "
                                         "you need more please contact the author!"));
        directXDevices_.resize(kMaxDirectXDevices);
    }
    // Two cameras of the same make share a name; the later ones get a number so every entry, and
    // the remembered name, says which one it is.
    QStringList names;
    // For example, three cameras all called "HD Webcam" become "HD Webcam", "HD Webcam #2" and "HD
    // Webcam #3". A device with no card name goes by its path.
    for (const VideoDeviceInfo& d : directXDevices_) {
        QString name = d.card.isEmpty() ? d.path : d.card;
        for (int n = 2; names.contains(name); ++n)
            name = (d.card.isEmpty() ? d.path : d.card) + QStringLiteral(" #%1").arg(n);
        names << name;
    }
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        ctx_.DebugLog(QStringLiteral("DirectX device: ") + names[i]);
        // The remembered camera is only marked in the log; nothing is opened at start-up.
        if (names[i] == last) ctx_.DebugLog(QStringLiteral("Last:") + names[i]);
        ctx_.form1.setText(entryName(i), names[i]);
        ctx_.form1.setVisible(entryName(i), true);
    }
    // Driver 0's entries are hidden, leaving the device names as the Camera menu.
    for (int entry : {5, 10, 20, 40, 50})
        ctx_.form1.setVisible(entryName(entry), false);
}

void VideoCapture::closeDirectXDevice(int entry) {
    ctx_.form1.setChecked(entryName(entry), false);
    if (directX_) closeDevice();
}

void VideoCapture::openDirectXEntry(int entry) {
    ControlModel& ui = ctx_.form1;
    // Any other ticked entry is closed first, so at most one entry is ticked while a device is
    // open.
    for (int other = 0; other < kMaxDirectXDevices; ++other) {
        if (other == entry || !ui.isChecked(entryName(other))) continue;
        ctx_.DebugLog(QStringLiteral("Closed old DirectX device: ") + caption(other));
        ui.setChecked(entryName(other), false);
        ctx_.g.WebcamConnected = false;
        closeDevice();
    }
    // Options stays off until a device has been adopted.
    ui.setEnabled(entryName(30), false);

    const QString name = caption(entry);
    // Clicking the ticked entry is a close: it also clears the remembered camera, so none is named
    // at the next start.
    if (ui.isChecked(entryName(entry))) {
        ctx_.DebugLog(QStringLiteral("Closed DirectX device: ") + name);
        closeDevice();
        ui.setChecked(entryName(entry), false);
        ProfileFile::writeString(QStringLiteral("DirectX"), QStringLiteral("Camera"), QString(),
                                 ctx_.paths.SettingsFilePath);
        ctx_.g.WebcamConnected = false;
        return;
    }

    QString error;
    std::unique_ptr<VideoDevice> device;
    // An entry without a listed device leaves device null and error empty, so only the general
    // message is shown.
    if (entry < static_cast<int>(directXDevices_.size()))
        device = videoSystem().open(directXDevices_[entry], &error);
    if (!device) {
        ctx_.DebugLog(QStringLiteral("Error: Could not open DirectX device: ") + name);
        if (!error.isEmpty()) ctx_.DebugLog(QStringLiteral("Video device error: ") + error);
        ctx_.prompts.message(commandText("DirectXOpenError", "Error: Could not open DirectX device!"));
        return;
    }
    ctx_.DebugLog(QStringLiteral("Opened DirectX device: ") + name);
    ProfileFile::writeString(QStringLiteral("DirectX"), QStringLiteral("Camera"), name,
                             ctx_.paths.SettingsFilePath);
    adoptDirectXDevice(entry, std::move(device));
}

void VideoCapture::adoptDirectXDevice(int entry, std::unique_ptr<VideoDevice> device) {
    // The previous device is closed first, which stops its lines and bumps the generation before
    // the new one is counted.
    closeDevice();
    device_ = std::move(device);
    ++deviceGeneration_;
    directX_ = true;
    ctx_.form1.setChecked(entryName(entry), true);
    ctx_.form1.setEnabled(entryName(30), true);
    readpictureinfo();
    ctx_.g.WebcamConnected = true;
}

// ---- Both -----------------------------------------------------------------------------------

void VideoCapture::closeDevice() {
    // Repeated calls with no device do nothing, so deviceLost and disconnectVfw can both reach
    // this.
    if (!device_) return;
    // A long exposure cut short must not leave the camera integrating.
    if (ctx_.g.picval > 1 || grabState_ != 0 || !pending_.empty()) ctx_.webcamLines->WEBCAMStopLX();
    device_.reset();
    // Bumped so that a prompt still open sees the device change; picval 0 ends the frame cycle and
    // the progress bar goes back to empty.
    ++deviceGeneration_;
    pending_.clear();
    grabRequested_ = false;
    grabState_ = 0;
    ctx_.g.picval = 0;
    setProgress(0);
}

void VideoCapture::mControlClick(int index) {
    // The driver comes from the settings at each click, not from the device that is open.
    const bool directX = ctx_.settings.CaptureDriver == CaptureDirectX;
    // The user takes over: a lost camera is no longer reopened by itself.
    if (index == 5 || (directX && index >= 0 && index < kMaxDirectXDevices)) lost_ = {};
    // With driver 0, entries 0..4 are not handled and fall through to the default case.
    if (directX && index >= 0 && index < kMaxDirectXDevices) return openDirectXEntry(index);
    switch (index) {
    case 5:
        if (directX) break;
        // Entry 5 toggles: it closes a connected camera, and otherwise opens and ticks it only
        // when opening succeeds.
        if (ctx_.g.WebcamConnected) {
            disconnectVfw();
        } else if (OpenVfwCapture()) {
            ctx_.DebugLog(QStringLiteral("Opened VFW device!"));
            ctx_.form1.setChecked(kEntry5, true);
            ctx_.g.WebcamConnected = true;
        }
        break;
    case 20:
        if (!directX) formatDialog();
        break;
    case 30:
        ctx_.DebugLog(QStringLiteral("Setting webcam options"));
        optionsDialog();
        break;
    case 40:
        if (!directX) compressionDialog();
        break;
    case 50:
        if (directX || !device_) break;
        // The tick is flipped from its current state, so each click turns the overlay on or off.
        overlay_ = !ctx_.form1.isChecked(entryName(50));
        ctx_.form1.setChecked(entryName(50), overlay_);
        break;
    default:
        break;
    }
}

void VideoCapture::deviceLost(const QString& why, int code) {
    // The card is read before anything is closed, because closeDevice resets device_.
    const QString name = device_ ? device_->info().card : QString();
    ctx_.DebugLog(QStringLiteral("Callback status: Error-") + why + QStringLiteral(",Code: ") +
                  QString::number(code));
    lost_ = {name, -1, ctx_.clock.monotonicMs()};
    if (directX_) {
        // entry ends as the last ticked entry. Under driver 0 it stays -1, so poll reopens the
        // camera through adoptVfwDevice.
        for (int entry = 0; entry < kMaxDirectXDevices; ++entry) {
            if (!ctx_.form1.isChecked(entryName(entry))) continue;
            lost_.entry = entry;
            ctx_.DebugLog(QStringLiteral("Closed DirectX device: ") + caption(entry));
            ctx_.form1.setChecked(entryName(entry), false);
        }
        closeDevice();
        ctx_.form1.setEnabled(entryName(30), false);
        ctx_.g.WebcamConnected = false;
    } else {
        disconnectVfw();
    }
    // The user is told only after the device is closed and the menu shows it.
    ctx_.prompts.message(commandText("capdevlost", "The camera stopped working and was closed: ") + name +
                         QStringLiteral(" (") + why + u')');
}

void VideoCapture::poll() {
    // Nothing is sought when no card was recorded or a camera is already connected again.
    if (lost_.card.isEmpty() || ctx_.g.WebcamConnected) return;
    const std::int64_t now = ctx_.clock.monotonicMs();
    // For example, a loss at 1000 ms is first looked for at 6000 ms. Each attempt resets sinceMs,
    // so a failed one waits another 5000 ms.
    if (now - lost_.sinceMs < kReconnectMs) return;
    lost_.sinceMs = now;
    // The same camera, wherever it shows up again (a USB camera may come back as another node).
    for (const VideoDeviceInfo& info : videoSystem().devices()) {
        if (info.card != lost_.card) continue;
        std::unique_ptr<VideoDevice> device = videoSystem().open(info);
        // lost_ is kept when the camera lists but will not open, so it is tried again later. Any
        // other node with the same card is not tried this time.
        if (!device) return;
        ctx_.DebugLog(QStringLiteral("Camera back, opened again: ") + info.card);
        const int entry = lost_.entry;
        lost_ = {};
        if (ctx_.settings.CaptureDriver == CaptureDirectX && entry >= 0) {
            // The stored info is replaced because the camera may have come back with another path.
            if (entry < static_cast<int>(directXDevices_.size()))
                directXDevices_[static_cast<std::size_t>(entry)] = info;
            adoptDirectXDevice(entry, std::move(device));
        } else {
            adoptVfwDevice(std::move(device));
            ctx_.form1.setChecked(kEntry5, true);
            ctx_.g.WebcamConnected = true;
        }
        return;
    }
}

// ---- Frames ---------------------------------------------------------------------------------

bool VideoCapture::grabOverdue() {
    // With kGrabTimeoutMs 10000, a frame asked for at 2000 ms is overdue after 12000 ms.
    return ctx_.clock.monotonicMs() - grabStartMs_ > kGrabTimeoutMs;
}

bool VideoCapture::grabFrame(bool keep) {
    if (!device_) return false;
    // One request per frame. Later calls only look at the status until the frame is taken or the
    // request drops.
    if (!grabRequested_) {
        device_->requestFrame();
        grabRequested_ = true;
        grabStartMs_ = ctx_.clock.monotonicMs();
    }
    switch (device_->grabStatus()) {
    case GrabStatus::Ready: {
        const LumaFrame frame = device_->takeFrame();
        // Cleared so that the next grab asks the device for a new frame.
        grabRequested_ = false;
        if (keep) {
            ShowBitmap(frame);
            ctx_.g.picval = 0;
        }
        return true;
    }
    case GrabStatus::Failed:
        // deviceLost closes device_, so no member of the device is used after this.
        deviceLost(device_->lastError(), device_->lastErrorCode());
        return false;
    case GrabStatus::Idle:
        grabRequested_ = false; // the device dropped the request (its stream restarted): ask again
        return false;
    case GrabStatus::Waiting:
        // The reason reads "no frame for 10 s", built from the timeout.
        if (grabOverdue()) deviceLost(QStringLiteral("no frame for %1 s").arg(kGrabTimeoutMs / 1000), 0);
        return false;
    }
    return false;
}

bool VideoCapture::makeaVFWPICTURE() {
    return grabFrame(true);
}

void VideoCapture::runPendingSteps() {
    // The loop stops as soon as the device is gone, for example after a step led to deviceLost.
    while (!pending_.empty() && device_) {
        switch (pending_.front()) {
        case WebcamStep::StartLines:
            ctx_.webcamLines->WEBCAMStartLX();
            break;
        case WebcamStep::StopLines:
            ctx_.webcamLines->WEBCAMStopLX();
            break;
        case WebcamStep::ShowProgress:
            setProgress(pendingProgress_);
            break;
        case WebcamStep::DiscardFrame:
            // A grab that is not done leaves its step at the front, so the next tick resumes
            // exactly there.
            if (!grabFrame(false)) return;
            break;
        case WebcamStep::KeepFrame:
            if (!makeaVFWPICTURE()) return;
            break;
        default:
            break;
        }
        // Pops only when a step is left, so an emptied queue is never popped.
        if (!pending_.empty()) pending_.pop_front();
    }
}

void VideoCapture::DOWFWPIC() {
    if (!device_) {
        ctx_.g.picval = 0;
        return;
    }
    // A new tick is built only once the previous one has run all its steps.
    if (pending_.empty()) {
        // A camera that went away during a long exposure is noticed at once, not at its end.
        if (device_->grabStatus() == GrabStatus::Failed)
            return deviceLost(device_->lastError(), device_->lastErrorCode());
        const WebcamTick tick = videoTick(ctx_.g.picval, exposureValue());
        ctx_.g.picval = tick.picval;
        pendingProgress_ = tick.progress;
        // picval and the progress value are stored before any step runs; ShowProgress uses the
        // stored value.
        pending_.assign(tick.begin(), tick.end());
    }
    runPendingSteps();
}

void VideoCapture::DODIRECTXPIC() {
    if (!device_) {
        ctx_.g.picval = 0;
        return;
    }
    // The status is read once, before the tick, and passed on as busy.
    const GrabStatus status = device_->grabStatus();
    if (status == GrabStatus::Failed) return deviceLost(device_->lastError(), device_->lastErrorCode());
    const bool busy = status == GrabStatus::Waiting;
    if (busy && grabOverdue())
        return deviceLost(QStringLiteral("no frame for %1 s").arg(kGrabTimeoutMs / 1000), 0);

    const WebcamTick tick = directXTick(grabState_, ctx_.g.picval, exposureValue(), busy);
    ctx_.g.picval = tick.picval;
    grabState_ = tick.grabState;
    // Every step runs in this call; nothing is carried over to the next tick.
    for (WebcamStep step : tick) {
        switch (step) {
        case WebcamStep::StartLines:
            ctx_.webcamLines->WEBCAMStartLX();
            break;
        case WebcamStep::StopLines:
            ctx_.webcamLines->WEBCAMStopLX();
            break;
        case WebcamStep::ShowProgress:
            setProgress(tick.progress);
            break;
        case WebcamStep::StartGrab:
            device_->requestFrame();
            grabStartMs_ = ctx_.clock.monotonicMs();
            break;
        case WebcamStep::FetchFrame: {
            const LumaFrame frame = device_->takeFrame();
            // An empty frame counts as no frame: the hidden picture keeps its previous content.
            const bool fetched = !frame.pixels.empty();
            if (fetched) ShowBitmap(frame);
            ctx_.DebugLog(fetched ? QStringLiteral("DX captureresult = true")
                                  : QStringLiteral("DX captureresult = False"));
            break;
        }
        default:
            break;
        }
    }
}

void VideoCapture::ShowBitmap(const LumaFrame& frame) {
    // A frame of 640 x 480 needs at least 307200 bytes, one luminance byte per pixel; anything
    // shorter is ignored.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() < static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height))
        return;
    // A size change, or no hidden picture yet, resizes the views and restarts the stack before
    // copying.
    if (frame.width != ctx_.g.ImageWidth || frame.height != ctx_.g.ImageHeight || hidden_.isNull())
        imagerezize(frame.width, frame.height);
    if (hidden_.isNull()) return;
    const auto width = static_cast<std::size_t>(frame.width);
    // The copy goes row by row because QImage pads each scan line to 32 bits: a row 638 pixels
    // wide takes 640 bytes in hidden_ but only 638 in the frame.
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(hidden_.scanLine(y), frame.pixels.data() + width * static_cast<std::size_t>(y), width);
}

void VideoCapture::sizeViews(int width, int height) {
    // A zero or negative size leaves width and height at 0 and hidden_ null.
    const bool valid = width > 0 && height > 0;
    ctx_.g.ImageWidth = valid ? width : 0;
    ctx_.g.ImageHeight = valid ? height : 0;
    if (valid) {
        hidden_ = QImage(width, height, QImage::Format_Grayscale8);
        hidden_.fill(0);
    } else {
        hidden_ = QImage();
    }
    ctx_.pictureView->resizePicture();
    ctx_.pictureView->DrawPicFrame();
}

void VideoCapture::readpictureinfo() {
    // No device or no readable mode counts as 0 x 0, which leaves the hidden picture null.
    const std::optional<VideoMode> mode = device_ ? device_->mode() : std::nullopt;
    const int width = mode ? mode->width : 0;
    const int height = mode ? mode->height : 0;
    if (directX_) {
        if (mode)
            ctx_.DebugLog(
                QStringLiteral("Set DirectX resultion: Width:%1 , Height:%2").arg(width).arg(height));
        else
            ctx_.DebugLog(QStringLiteral("Error Setting DirectX resultion"));
    } else {
        ctx_.DebugLog(QStringLiteral("Read VFW pic info ret:%1 VFW Width%2 VFW Hight%3")
                          .arg(mode ? 1 : 0)
                          .arg(width)
                          .arg(height));
    }
    sizeViews(width, height);
    // The stack is opened only for a real size.
    if (ctx_.g.ImageWidth > 0) ctx_.imagelib.OpenStack(width, height, 8);
}

void VideoCapture::imagerezize(int width, int height) {
    ctx_.DebugLog(QStringLiteral("ReSet camera resultion: Width:%1 , Height:%2").arg(width).arg(height));
    // The old stack is closed before a new one is opened at the new size.
    ctx_.pictureView->clearPicture();
    sizeViews(width, height);
    ctx_.imagelib.CloseStack();
    if (ctx_.g.ImageWidth > 0) ctx_.imagelib.OpenStack(width, height, 8);
    // The frames stacked so far have the old size: this frame starts the stack again.
    ctx_.g.stackcount = 0;
}

} // namespace orrinel
