/*
 * Connects Orrinel's plug-in calls to an INDI server through libindi's client calls, using three
 * threads that share state under mutex_. The caller's thread records wishes (camera or mount
 * wanted, exposure requested, subframe, gain, pulses) and waits for readiness. libindi's thread
 * delivers device, property and BLOB callbacks, which absorb and takeBlob copy into devices_ and
 * chip_. A worker thread wakes on changed_ or every 20 ms; collectActions decides the sends, which
 * then run with mutex_ released but sendMutex_ held. session_ grows with each server connection
 * and device reconnection. Each *SentSession_ field equals it once that setting has gone out, and
 * -1 forces a resend.
 */
#include "IndiBridge.h"

#include <libindi/basedevice.h>
#include <libindi/indiproperty.h>
#include <libindi/indipropertyblob.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace orrinel::indi {
namespace {

// The pause after a failed server connection before the worker tries again.
constexpr std::int64_t kRetryServerMs = 2000;
// The delay between failExposure and the exposure being requested again.
constexpr std::int64_t kRetryExposureMs = 1000;
// A device that is still not connected is sent CONNECT again after this long.
constexpr std::int64_t kAskConnectAgainMs = 5000;
// How long the camera may stay silent before it is asked for an answer, so that its images can be
// asked for on libindi's thread.
constexpr std::int64_t kPokeForBlobsMs = 500;
// An exposure whose image has not come this long after it should have ended is taken again.
constexpr std::int64_t kImageOverdueMs = 30000;
// Upper bound on the worker's sleep; notify_all on changed_ wakes it sooner.
constexpr auto kWorkerPeriod = std::chrono::milliseconds(20);

// INDI's driver interface bits (DRIVER_INFO.DRIVER_INTERFACE).
constexpr int kTelescopeInterface = 1;
// Tested with a bitwise AND against the number read from DRIVER_INTERFACE, so a device can be both
// camera and mount.
constexpr int kCcdInterface = 2;

PropertyState stateOf(IPState s) {
    switch (s) {
    case IPS_IDLE: return PropertyState::Idle;
    case IPS_OK: return PropertyState::Ok;
    case IPS_BUSY: return PropertyState::Busy;
    case IPS_ALERT: return PropertyState::Alert;
    }
    // Any value outside the four known states is treated as Idle.
    return PropertyState::Idle;
}

double numberOf(const INDI::PropertyNumber& p, const char* element, double fallback) {
    // The fallback covers drivers that lack an element, for example CCD_PIXEL_SIZE_X.
    if (auto w = p.findWidgetByName(element)) return w->getValue();
    return fallback;
}

} // namespace

IndiBridge::IndiBridge(LogSink log) : log_(std::move(log)) {
    // The worker starts at once and waits on changed_ until configure and a connect call want
    // something.
    worker_ = std::thread([this] { run(); });
}

IndiBridge::~IndiBridge() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock and then notified, so the worker cannot miss it between
        // its check and its wait.
        stopping_ = true;
    }
    changed_.notify_all();
    // The worker is joined before the server is disconnected, so no send is still running during
    // the disconnect.
    if (worker_.joinable()) worker_.join();
    if (isServerConnected()) disconnectServer();
}

std::int64_t IndiBridge::nowMs() {
    // steady_clock is used so wall-clock changes cannot shift retry times or pulse ends; only
    // differences are used.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void IndiBridge::note(const std::string& text) {
    // Every caller shown holds mutex_, which lastError() also takes; log_ is therefore called with
    // the lock held.
    lastError_ = text;
    if (log_) log_(text);
}

void IndiBridge::configure(const IndiSettings& settings) {
    std::lock_guard lock(mutex_);
    // A changed server counts only while connected; when not connected, the worker's next attempt
    // already uses the new settings.
    if (!settings.sameServer(settings_) && serverUp_) reconnectServer_ = true;
    if (settings.camera != settings_.camera || settings.chip != settings_.chip) {
        // Clearing camera_ makes absorb or collectActions resolve the device again from the new
        // settings, and any exposure in progress is forgotten.
        camera_.clear();
        chip_ = ChipState{};
        exposure_ = Exposure::Idle;
        setupSentSession_ = -1; // the new camera is set up and asked for its images too
        blobSession_ = -1;
    }
    if (settings.mount != settings_.mount || settings.pulsesVia != settings_.pulsesVia) {
        // A new mount or a new pulse route drops any queued or running pulse without reporting it.
        mount_.clear();
        ra_.drop();
        dec_.drop();
    }
    settings_ = settings;
    // A zero nextAttemptMs_ lets the worker try the server on its next pass instead of after the
    // retry pause.
    nextAttemptMs_ = 0;
    changed_.notify_all();
}

IndiSettings IndiBridge::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::string IndiBridge::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

int IndiBridge::framesDelivered() const {
    std::lock_guard lock(mutex_);
    return framesDelivered_;
}

int IndiBridge::exposuresRepeated() const {
    std::lock_guard lock(mutex_);
    return exposuresRepeated_;
}

std::vector<std::string> IndiBridge::cameraDevices() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // Lists every known device whose interface bits include the CCD bit, in devices_'s iteration
    // order.
    for (const auto& [name, d] : devices_)
        if (d.interfaces & kCcdInterface) out.push_back(name);
    return out;
}

std::vector<std::string> IndiBridge::mountDevices() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, d] : devices_)
        if (d.interfaces & kTelescopeInterface) out.push_back(name);
    return out;
}

// ---- Devices ------------------------------------------------------------------------------------

std::string IndiBridge::resolveCamera() const {
    // A camera named in the settings must be on the server; there is no fallback to another
    // device. With no name, the first device with the CCD bit is taken.
    if (!settings_.camera.empty()) return devices_.count(settings_.camera) ? settings_.camera : std::string();
    for (const auto& [name, d] : devices_)
        if (d.interfaces & kCcdInterface) return name;
    return {};
}

std::string IndiBridge::resolveMount() const {
    // When pulses go through the camera's guide port, the mount role is played by the camera
    // device itself.
    if (settings_.pulsesVia == PulseRoute::CameraPort) return resolveCamera();
    if (!settings_.mount.empty()) return devices_.count(settings_.mount) ? settings_.mount : std::string();
    for (const auto& [name, d] : devices_)
        if (d.interfaces & kTelescopeInterface) return name;
    return {};
}

std::string IndiBridge::chipProperty(const char* main, const char* guide) const {
    // Selects the guide-head property name when the Chip::GuideHead setting is chosen, and the
    // main-chip name otherwise.
    return settings_.chip == Chip::GuideHead ? guide : main;
}

bool IndiBridge::cameraReady() const {
    if (!serverUp_ || camera_.empty()) return false;
    const auto it = devices_.find(camera_);
    if (it == devices_.end() || !it->second.connected) return false;
    // The camera counts as ready only once its chip info gave positive sizes and its exposure
    // property is defined, so geometry and exposure sends have what they need.
    return chip_.haveInfo && it->second.properties.count(chipProperty("CCD_EXPOSURE", "GUIDER_EXPOSURE"));
}

bool IndiBridge::mountReady() const {
    if (!serverUp_ || mount_.empty()) return false;
    const auto it = devices_.find(mount_);
    if (it == devices_.end() || !it->second.connected) return false;
    // Both timed-guide properties are required, even if a move uses only one axis.
    return it->second.properties.count("TELESCOPE_TIMED_GUIDE_NS") && it->second.properties.count("TELESCOPE_TIMED_GUIDE_WE");
}

void IndiBridge::newDevice(INDI::BaseDevice device) {
    {
        std::lock_guard lock(mutex_);
        // operator[] adds an empty entry (not connected, no interfaces) and leaves an existing
        // entry as it is.
        devices_[device.getDeviceName()];
        changed_.notify_all();
    }
    // This is called after the lock is released, because enableBlobsHere takes mutex_ and
    // sendMutex_ itself.
    enableBlobsHere();
}

void IndiBridge::removeDevice(INDI::BaseDevice device) {
    std::lock_guard lock(mutex_);
    const std::string name = device.getDeviceName();
    devices_.erase(name);
    // Forgetting the connect-request time means a device that comes back is asked to connect at
    // once.
    connectAskedMs_.erase(name);
    if (name == camera_) {
        chip_.haveInfo = false;
        // An exposure in flight is failed and is therefore taken again after kRetryExposureMs.
        if (exposure_ == Exposure::Requested || exposure_ == Exposure::Exposing)
            failExposure("the camera " + name + " went away", nowMs());
    }
    if (name == mount_) {
        if (ra_.moving() || dec_.moving()) note("Guide pulse interrupted: the mount " + name + " went away");
        ra_.drop();
        dec_.drop();
    }
    changed_.notify_all();
}

void IndiBridge::newProperty(INDI::Property property) {
    absorb(property, true);
    enableBlobsHere();
}

void IndiBridge::updateProperty(INDI::Property property) {
    // BLOB updates carry images and go only to takeBlob; their definitions still pass through
    // absorb so their names are recorded.
    if (property.getType() == INDI_BLOB)
        takeBlob(property);
    else
        absorb(property, false);
    enableBlobsHere();
}

void IndiBridge::removeProperty(INDI::Property property) {
    {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(property.getDeviceName());
        if (it != devices_.end()) it->second.properties.erase(property.getName());
        changed_.notify_all();
    }
    enableBlobsHere();
}

// libindi's thread, in a property callback, holding neither lock. A device that reconnected
// starts a new session; libindi itself sends nothing when the mode it has is the one asked for.
void IndiBridge::enableBlobsHere() {
    std::string camera;
    int session = 0;
    {
        std::lock_guard lock(mutex_);
        // Nothing happens while the camera is not wanted or not ready, or when BLOBs were already
        // enabled in this session.
        if (!cameraWanted_ || !cameraReady() || blobSession_ == session_) return;
        camera = camera_;
        session = session_;
    }
    {
        std::lock_guard send(sendMutex_);
        // sendMutex_ keeps this send from interleaving with the worker's sends.
        setBLOBMode(B_ALSO, camera.c_str(), nullptr);
    }
    std::lock_guard lock(mutex_);
    // The session read before sending is recorded only when the camera is unchanged. A
    // reconnection in between raises session_, so BLOBs are asked for again.
    if (camera == camera_) blobSession_ = session;
    changed_.notify_all();
}

void IndiBridge::serverConnected() {
    std::lock_guard lock(mutex_);
    // serverUp_ is set by the worker once connectServer returns; here waiting threads are only
    // woken.
    changed_.notify_all();
}

void IndiBridge::serverDisconnected(int exitCode) {
    std::lock_guard lock(mutex_);
    // The worker clears serverUp_ before disconnecting on purpose, so that disconnect is not
    // reported or retried here.
    if (!serverUp_) return;
    serverUp_ = false;
    devices_.clear();
    connectAskedMs_.clear();
    chip_.haveInfo = false;
    const std::int64_t now = nowMs();
    // Exit code 0 allows a new attempt at once; any other code waits 500 ms and is logged.
    nextAttemptMs_ = now + (exitCode == 0 ? 0 : 500);
    if (exitCode != 0) note("Connection to the INDI server " + settings_.host + ":" + std::to_string(settings_.port) + " lost");
    // The failed exposure is retried through the Failed state once the server and camera are back.
    if (exposure_ == Exposure::Requested || exposure_ == Exposure::Exposing)
        failExposure("the exposure was lost with the connection", now);
    if (ra_.moving() || dec_.moving()) note("Guide pulse interrupted: connection lost");
    ra_.drop();
    dec_.drop();
    changed_.notify_all();
}

// Copies what the plug-in needs out of a property (libindi's thread).
void IndiBridge::absorb(INDI::Property property, bool defined) {
    const std::string device = property.getDeviceName();
    const std::string name = property.getName();
    std::lock_guard lock(mutex_);
    Device& d = devices_[device];
    // defined is true only from newProperty, so only definitions add a name; updates just refresh
    // values.
    if (defined) d.properties.insert(name);
    const std::int64_t now = nowMs();

    if (name == "CONNECTION") {
        INDI::PropertySwitch sw(property);
        auto on = sw.findWidgetByName("CONNECT");
        const bool was = d.connected;
        // An Alert state on CONNECTION counts as not connected, even when the CONNECT switch is
        // on.
        d.connected = on && on->getState() == ISS_ON && property.getState() != IPS_ALERT;
        // A device that (re)connects, a restarted driver too, starts from its own defaults:
        // everything the plug-in set up goes out again.
        if (d.connected && !was) ++session_;
    } else if (name == "DRIVER_INFO") {
        INDI::PropertyText text(property);
        // atoi yields 0 for text that is not a number, which gives the device no role.
        if (auto w = text.findWidgetByName("DRIVER_INTERFACE")) d.interfaces = std::atoi(w->getText());
    }
    // Roles are settled as soon as the device shows itself, so none of its properties is missed.
    if (camera_.empty()) camera_ = resolveCamera();
    if (mount_.empty()) mount_ = resolveMount();

    if (!camera_.empty() && device == camera_) {
        if (name == chipProperty("CCD_INFO", "GUIDER_INFO")) {
            INDI::PropertyNumber n(property);
            chip_.maxX = static_cast<int>(numberOf(n, "CCD_MAX_X", 0));
            chip_.maxY = static_cast<int>(numberOf(n, "CCD_MAX_Y", 0));
            const double size = numberOf(n, "CCD_PIXEL_SIZE", 0);
            // A driver that gives only CCD_PIXEL_SIZE has it used for both axes.
            chip_.pixelX = numberOf(n, "CCD_PIXEL_SIZE_X", size);
            chip_.pixelY = numberOf(n, "CCD_PIXEL_SIZE_Y", size);
            // Without CCD_BITSPERPIXEL the chip is taken as 16-bit.
            chip_.bitsPerPixel = static_cast<int>(numberOf(n, "CCD_BITSPERPIXEL", 16));
            // Chip info counts only when both maximum sides are positive; cameraReady depends on
            // this.
            chip_.haveInfo = chip_.maxX > 0 && chip_.maxY > 0;
            // The settings' pixel size is the binned size: for example, a 3.75 µm pixel at bin 2
            // gives 7.5 µm. It uses the binning known at this moment, while pixelWidthUm
            // recomputes it when asked.
            if (chip_.pixelX > 0) settings_.pixelWidthUm = chip_.pixelX * chip_.binX;
            if (chip_.pixelY > 0) settings_.pixelHeightUm = chip_.pixelY * chip_.binY;
        } else if (name == chipProperty("CCD_FRAME", "GUIDER_FRAME")) {
            INDI::PropertyNumber n(property);
            chip_.frameX = static_cast<int>(numberOf(n, "X", 0));
            chip_.frameY = static_cast<int>(numberOf(n, "Y", 0));
            chip_.frameW = static_cast<int>(numberOf(n, "WIDTH", 0));
            chip_.frameH = static_cast<int>(numberOf(n, "HEIGHT", 0));
        } else if (name == chipProperty("CCD_BINNING", "GUIDER_BINNING")) {
            INDI::PropertyNumber n(property);
            // A binning below 1, or a missing one, is stored as 1, so the divisions in
            // wantedGeometry never divide by zero.
            chip_.binX = std::max(1, static_cast<int>(numberOf(n, "HOR_BIN", 1)));
            chip_.binY = std::max(1, static_cast<int>(numberOf(n, "VER_BIN", 1)));
        } else if (name == chipProperty("CCD_EXPOSURE", "GUIDER_EXPOSURE")) {
            INDI::PropertyNumber n(property);
            // The first element's limits are later used to clamp the exposure time that is sent.
            if (auto w = n.at(0)) {
                chip_.exposureMin = w->getMin();
                chip_.exposureMax = w->getMax();
            }
            // Only an exposure this plug-in sent is failed; an Alert while idle is ignored.
            if (property.getState() == IPS_ALERT && exposure_ == Exposure::Exposing)
                failExposure("the camera reports the exposure failed", now);
        } else if (name == "CCD_GAIN") {
            INDI::PropertyNumber n(property);
            // CCD_GAIN is looked up under the same name for both chips.
            if (auto w = n.findWidgetByName("GAIN")) {
                hasGain_ = true;
                gainMin_ = w->getMin();
                gainMax_ = w->getMax();
            }
        }
    }

    if (!mount_.empty() && device == mount_) {
        AxisPulse* axis = name == "TELESCOPE_TIMED_GUIDE_NS" ? &dec_ : name == "TELESCOPE_TIMED_GUIDE_WE" ? &ra_ : nullptr;
        // Only updates count as the driver's answer to a pulse; a property definition says nothing
        // about one.
        if (axis && !defined) {
            const std::string why = axis->stateReported(stateOf(property.getState()), now);
            if (!why.empty()) note("Guide pulse on " + name + ": " + why);
        }
    }
    changed_.notify_all();
}

// A BLOB arrived (libindi's thread): copy it, decode it, hand it over under the lock.
void IndiBridge::takeBlob(INDI::Property property) {
    std::vector<std::uint8_t> bytes;
    std::string format;
    int exposureId = 0;
    {
        // The bytes are copied under the lock, the FITS decoding runs without it, and the result
        // is handed over under it again.
        std::lock_guard lock(mutex_);
        if (camera_.empty() || property.getDeviceName() != camera_) return;
        // CCD1 carries the main chip's images and CCD2 the guide head's.
        if (property.getName() != chipProperty("CCD1", "CCD2")) return;
        // Images nobody asked for (another client's exposure, an old one) are not ours.
        if (exposure_ != Exposure::Exposing) return;
        exposureId = exposureId_;
        INDI::PropertyBlob blob(property);
        auto w = blob.at(0);
        // An empty BLOB is ignored; the exposure stays Exposing until a usable image or the
        // overdue check ends it.
        if (!w || !w->getBlob() || w->getSize() <= 0) return;
        const auto* data = static_cast<const std::uint8_t*>(w->getBlob());
        bytes.assign(data, data + w->getSize());
        format = w->getFormat() ? w->getFormat() : "";
    }
    DecodedFrame decoded = decodeFits(bytes.data(), bytes.size());
    std::lock_guard lock(mutex_);
    // The saved id drops a decoded image if startExposure or a failure changed the exposure while
    // the lock was released.
    if (exposure_ != Exposure::Exposing || exposureId != exposureId_) return;
    if (!decoded.ok) {
        failExposure("the camera sent an image that is not usable (format \"" + format + "\", " +
                         std::to_string(bytes.size()) + " bytes): " + decoded.error,
                     nowMs());
    } else {
        frame_ = std::move(decoded.frame);
        exposure_ = Exposure::Done;
    }
    changed_.notify_all();
}

void IndiBridge::failExposure(const std::string& why, std::int64_t now) {
    note("Exposure failed: " + why + "; taking it again");
    // While Failed, isExposing answers false and readImage answers 1, so the caller keeps asking
    // until the retry delivers an image.
    exposure_ = Exposure::Failed;
    retryAtMs_ = now + kRetryExposureMs;
}

// ---- Connecting -----------------------------------------------------------------------------------

int IndiBridge::waitReady(bool camera) {
    std::unique_lock lock(mutex_);
    // Only a server failure counted after this call ends the wait early; older failures do not.
    const int failuresBefore = serverFailures_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.connectTimeoutMs);
    // Setting nextAttemptMs_ to 0 skips the retry pause so the worker tries the server on its next
    // pass.
    nextAttemptMs_ = 0; // try the server now, not after the usual pause
    changed_.notify_all();
    auto ready = [&] { return camera ? cameraReady() : mountReady(); };
    while (!ready()) {
        if (!serverUp_ && serverFailures_ != failuresBefore) break;
        // The wait wakes on every change; after a timeout readiness is checked once more before
        // giving up.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && !ready()) break;
    }
    if (ready()) return kConnected;
    const std::string what = camera ? "camera" : "mount";
    const std::string wantedName = camera ? (settings_.camera.empty() ? "(first camera)" : settings_.camera)
                                          : settings_.pulsesVia == PulseRoute::CameraPort
                                              ? (settings_.camera.empty() ? "(first camera)" : settings_.camera)
                                              : (settings_.mount.empty() ? "(first mount)" : settings_.mount);
    const std::string device = camera ? camera_ : mount_;
    // The failure is diagnosed in order: server down, device unknown, device not connected, then
    // property missing. The result code matches the first cause that applies.
    int result = kServerUnreachable;
    std::string why;
    if (!serverUp_) {
        why = "INDI server " + settings_.host + ":" + std::to_string(settings_.port) + " not reachable";
    } else if (device.empty()) {
        result = kDeviceNotFound;
        std::string known;
        for (const auto& [name, d] : devices_)
            known += (known.empty() ? "" : ", ") + name;
        why = "no INDI device " + wantedName + " on the server (it has: " + (known.empty() ? "none" : known) + ")";
    } else if (!devices_[device].connected) {
        result = kDeviceNotConnected;
        why = "the INDI device " + device + " did not connect";
    } else {
        result = kNotSuitable;
        why = camera ? "the INDI device " + device + " offers no exposure of the chosen chip"
                     : "the INDI device " + device + " offers no timed guide pulses";
    }
    note("Cannot connect the " + what + ": " + why);
    return result;
}

int IndiBridge::connectCamera() {
    {
        std::lock_guard lock(mutex_);
        // Wanting the camera before waiting is what makes the worker ask the device to connect and
        // set it up.
        cameraWanted_ = true;
    }
    const int result = waitReady(true);
    std::lock_guard lock(mutex_);
    if (result < 0) {
        cameraWanted_ = false;
    } else {
        // A connection starts with no exposure pending, discarding a leftover Done or Failed
        // state.
        exposure_ = Exposure::Idle;
        if (log_) log_("Camera " + camera_ + " connected on " + settings_.host + ":" + std::to_string(settings_.port));
    }
    changed_.notify_all();
    return result;
}

void IndiBridge::closeCamera() {
    std::lock_guard lock(mutex_);
    cameraWanted_ = false;
    exposure_ = Exposure::Idle;
    // An image that has already been received is discarded with the state.
    frame_ = Frame{};
    changed_.notify_all();
}

bool IndiBridge::cameraConnected() const {
    std::lock_guard lock(mutex_);
    return cameraWanted_ && cameraReady();
}

std::string IndiBridge::cameraDevice() const {
    std::lock_guard lock(mutex_);
    return camera_;
}

int IndiBridge::connectMount() {
    {
        std::lock_guard lock(mutex_);
        // When the mount is already connected the call returns at once, so repeated connects cost
        // no wait.
        if (mountWanted_ && mountReady()) return kConnected;
        mountWanted_ = true;
    }
    const int result = waitReady(false);
    std::lock_guard lock(mutex_);
    if (result < 0)
        mountWanted_ = false;
    else if (log_)
        log_("Mount " + mount_ + " connected on " + settings_.host + ":" + std::to_string(settings_.port));
    changed_.notify_all();
    return result;
}

void IndiBridge::closeMount() {
    std::lock_guard lock(mutex_);
    mountWanted_ = false;
    ra_.drop();
    dec_.drop();
    changed_.notify_all();
}

bool IndiBridge::mountConnected() const {
    std::lock_guard lock(mutex_);
    return mountWanted_ && mountReady();
}

std::string IndiBridge::mountDevice() const {
    std::lock_guard lock(mutex_);
    return mount_;
}

// ---- Camera --------------------------------------------------------------------------------------

void IndiBridge::setExposureMs(int milliseconds) {
    std::lock_guard lock(mutex_);
    // Negative times become 0, which collectActions turns into the chip's shortest exposure. The
    // value is used at the next exposure sent.
    exposureMs_ = std::max(0, milliseconds);
}

void IndiBridge::setGain(int gain) {
    std::lock_guard lock(mutex_);
    gain_ = std::clamp(gain, 0, 255);
    // -1 makes collectActions send the gain again, even within the same session.
    gainSentSession_ = -1;
    changed_.notify_all();
}

bool IndiBridge::startExposure() {
    std::lock_guard lock(mutex_);
    // Refused while the camera is not ready; the caller then retries on a later tick.
    if (!cameraWanted_ || !cameraReady()) return false;
    exposure_ = Exposure::Requested;
    // A new id makes takeBlob drop any image still being decoded for an earlier exposure.
    ++exposureId_;
    frame_ = Frame{};
    changed_.notify_all();
    return true;
}

bool IndiBridge::isExposing() const {
    std::lock_guard lock(mutex_);
    return exposure_ == Exposure::Requested || exposure_ == Exposure::Exposing;
}

Geometry IndiBridge::wantedGeometry() const {
    Geometry g;
    // Chips of 8 bits or less give 8-bit frames and all others 16-bit, matching what decodeFits
    // produces.
    g.depth = chip_.bitsPerPixel <= 8 ? 8 : 16;
    if (subframe_) {
        g.width = subframe_->w / chip_.binX;
        g.height = subframe_->h / chip_.binY;
    } else {
        // The driver's current frame is used when known, otherwise the full chip, divided by
        // binning. For example, maxX 1280 at bin 2 with no frame gives a width of 640.
        g.width = (chip_.frameW > 0 ? chip_.frameW : chip_.maxX) / chip_.binX;
        g.height = (chip_.frameH > 0 ? chip_.frameH : chip_.maxY) / chip_.binY;
    }
    return g;
}

Geometry IndiBridge::frameGeometry() {
    std::lock_guard lock(mutex_);
    // Once an image is in, its real size is reported; before that, the expected size is. answered_
    // keeps the answer for readImage to check against.
    if (exposure_ == Exposure::Done)
        answered_ = Geometry{frame_.width, frame_.height, frame_.depth};
    else
        answered_ = wantedGeometry();
    return answered_;
}

int IndiBridge::readImage(void* buffer) {
    std::lock_guard lock(mutex_);
    // 1 means not ready, so the caller asks again on the next tick.
    if (!buffer || exposure_ != Exposure::Done) return 1;
    const Geometry g{frame_.width, frame_.height, frame_.depth};
    if (!(g == answered_)) {
        // The caller's buffer was sized for another layout; it asks for the size again first.
        if (log_)
            log_("Frame of " + std::to_string(g.width) + " x " + std::to_string(g.height) + ", " + std::to_string(g.depth) +
                 " bits differs from the announced " + std::to_string(answered_.width) + " x " +
                 std::to_string(answered_.height) + ", " + std::to_string(answered_.depth) + " bits");
        // 2 makes the caller ask for the size again and call back; the image is kept until then.
        return 2;
    }
    std::memcpy(buffer, frame_.pixels.data(), frame_.bytes());
    // A delivered image moves the exposure back to Idle, so the same image is never copied twice.
    exposure_ = Exposure::Idle;
    frame_ = Frame{};
    ++framesDelivered_;
    return 0;
}

void IndiBridge::setSubframe(int left, int top, int width, int height) {
    std::lock_guard lock(mutex_);
    // Subframes are ignored until the chip's size is known, since clamping needs it.
    if (!chip_.haveInfo) return;
    const int x = std::clamp(left, 0, chip_.maxX - 1);
    const int y = std::clamp(top, 0, chip_.maxY - 1);
    // The rectangle is clamped into the chip: with maxX 1280, left 1300 and width 100 give x 1279
    // and w 1.
    const int w = std::clamp(width, 1, chip_.maxX - x);
    const int h = std::clamp(height, 1, chip_.maxY - y);
    if (width < 1 || height < 1) return; // a rectangle we cannot honour
    subframe_ = Subframe{x, y, w, h};
    // -1 makes the new frame go out at the worker's next pass.
    subframeSentSession_ = -1;
    changed_.notify_all();
}

void IndiBridge::killSubframe() {
    std::lock_guard lock(mutex_);
    // Nothing is resent when no subframe was set.
    if (!subframe_) return;
    subframe_.reset();
    subframeSentSession_ = -1;
    changed_.notify_all();
}

double IndiBridge::pixelWidthUm() const {
    std::lock_guard lock(mutex_);
    // The chip's pixel size times binning is used when the driver gave one, otherwise the user's
    // setting.
    return chip_.pixelX > 0 ? chip_.pixelX * chip_.binX : settings_.pixelWidthUm;
}

double IndiBridge::pixelHeightUm() const {
    std::lock_guard lock(mutex_);
    return chip_.pixelY > 0 ? chip_.pixelY * chip_.binY : settings_.pixelHeightUm;
}

// ---- Mount ---------------------------------------------------------------------------------------

void IndiBridge::move(std::int32_t raMs, std::int32_t decMs, bool sameTime) {
    std::lock_guard lock(mutex_);
    // A move without a ready mount is logged and dropped; nothing is queued for later.
    if (!mountWanted_ || !mountReady()) {
        note("Guide pulse not sent: the mount is not connected");
        return;
    }
    // An axis given 0 is not queued again, so a pulse it already has continues.
    if (decMs != 0) dec_.queue(decMs, false);
    // RA waits for DEC only when the axes run one after the other and DEC actually has a pulse.
    if (raMs != 0) ra_.queue(raMs, !sameTime && decMs != 0);
    changed_.notify_all();
}

bool IndiBridge::movingRA() const {
    std::lock_guard lock(mutex_);
    return ra_.moving();
}

bool IndiBridge::movingDE() const {
    std::lock_guard lock(mutex_);
    return dec_.moving();
}

// ---- Worker --------------------------------------------------------------------------------------

void IndiBridge::sendNumbers(const std::string& device, const std::string& property,
                             const std::vector<std::pair<std::string, double>>& values) {
    // A property of our own, so libindi's thread never sees it change under its feet.
    std::vector<INumber> numbers(values.size());
    // Names longer than INDI's fixed fields are cut by snprintf; each value is sent with the %g
    // format.
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::memset(&numbers[i], 0, sizeof(INumber));
        std::snprintf(numbers[i].name, sizeof numbers[i].name, "%s", values[i].first.c_str());
        std::snprintf(numbers[i].format, sizeof numbers[i].format, "%s", "%g");
        numbers[i].value = values[i].second;
    }
    INumberVectorProperty vector;
    std::memset(&vector, 0, sizeof vector);
    std::snprintf(vector.device, sizeof vector.device, "%s", device.c_str());
    std::snprintf(vector.name, sizeof vector.name, "%s", property.c_str());
    vector.np = numbers.data();
    vector.nnp = static_cast<int>(numbers.size());
    vector.p = IP_RW;
    // The number vector lives only for this call, built fresh on the worker's thread rather than
    // taken from libindi's copy.
    sendNewNumber(INDI::Property(&vector));
}

void IndiBridge::sendSwitchOn(const std::string& device, const std::string& property, const std::string& element) {
    ISwitch one;
    std::memset(&one, 0, sizeof one);
    std::snprintf(one.name, sizeof one.name, "%s", element.c_str());
    one.s = ISS_ON;
    ISwitchVectorProperty vector;
    std::memset(&vector, 0, sizeof vector);
    std::snprintf(vector.device, sizeof vector.device, "%s", device.c_str());
    std::snprintf(vector.name, sizeof vector.name, "%s", property.c_str());
    vector.sp = &one;
    vector.nsp = 1;
    vector.p = IP_RW;
    vector.r = ISR_1OFMANY;
    // Only the element to switch on is listed; the other elements of the one-of-many switch are
    // left to the driver.
    sendNewSwitch(INDI::Property(&vector));
}

// Under the lock: decides what goes to the server now; the sends run after the lock is let go.
void IndiBridge::collectActions(std::int64_t now, std::vector<std::function<void()>>& actions) {
    // A role is resolved again when its device is unknown or has disappeared.
    if (camera_.empty() || !devices_.count(camera_)) camera_ = resolveCamera();
    if (mount_.empty() || !devices_.count(mount_)) mount_ = resolveMount();

    auto askConnect = [&](const std::string& device) {
        if (device.empty() || devices_[device].connected) return;
        auto& asked = connectAskedMs_[device];
        // A device is asked at most once per kAskConnectAgainMs; a time of 0 means it has never
        // been asked.
        if (asked != 0 && now - asked < kAskConnectAgainMs) return;
        asked = now;
        actions.push_back([this, device] { sendSwitchOn(device, "CONNECTION", "CONNECT"); });
    };
    // With pulses through the camera port, a wanted mount also needs the camera device connected.
    if (cameraWanted_ || (mountWanted_ && settings_.pulsesVia == PulseRoute::CameraPort)) askConnect(camera_);
    if (mountWanted_) askConnect(mount_);

    if (cameraWanted_ && cameraReady()) {
        const std::string cam = camera_;
        const Device& d = devices_[cam];
        // Once per session the camera is set to send uncompressed FITS, the only form decodeFits
        // reads. blobPokedMs_ starts the wait before the first poke.
        if (setupSentSession_ != session_) {
            setupSentSession_ = session_;
            blobPokedMs_ = now;
            if (d.properties.count("CCD_TRANSFER_FORMAT"))
                actions.push_back([this, cam] { sendSwitchOn(cam, "CCD_TRANSFER_FORMAT", "FORMAT_FITS"); });
            const std::string compression = chipProperty("CCD_COMPRESSION", "GUIDER_COMPRESSION");
            if (d.properties.count(compression))
                actions.push_back([this, cam, compression] { sendSwitchOn(cam, compression, "INDI_DISABLED"); });
        }
        if (gain_ && hasGain_ && gainSentSession_ != session_) {
            gainSentSession_ = session_;
            // The 0..255 gain is spread over the driver's range: 128 with a range of 0..400 gives
            // about 200.8.
            const double value = gainMin_ + (gainMax_ - gainMin_) * (*gain_) / 255.0;
            actions.push_back([this, cam, value] { sendNumbers(cam, "CCD_GAIN", {{"GAIN", value}}); });
        }
        // The frame is set once per connection and whenever the program changes it; a frame
        // another client sets meanwhile is respected (and reported in the size queries).
        if (subframeSentSession_ != session_ && !(subframe_ || chip_.frameW != chip_.maxX || chip_.frameH != chip_.maxY))
            subframeSentSession_ = session_;
        if (subframeSentSession_ != session_) {
            subframeSentSession_ = session_;
            // Without a subframe, the full chip is sent, undoing a frame left over from before.
            const Subframe s = subframe_.value_or(Subframe{0, 0, chip_.maxX, chip_.maxY});
            const std::string prop = chipProperty("CCD_FRAME", "GUIDER_FRAME");
            actions.push_back([this, cam, prop, s] {
                sendNumbers(cam, prop, {{"X", double(s.x)}, {"Y", double(s.y)}, {"WIDTH", double(s.w)}, {"HEIGHT", double(s.h)}});
            });
        }
        if (exposure_ == Exposure::Failed && now >= retryAtMs_) {
            // A failed exposure goes back to Requested after the retry delay, and the repeat is
            // counted.
            exposure_ = Exposure::Requested;
            ++exposuresRepeated_;
        }
        // Images are asked for on libindi's thread, at the next message that comes in; a camera
        // with nothing to say is asked to confirm its connection, which it answers at once.
        const bool blobsAsked = blobSession_ == session_;
        // The CONNECT request is only a poke so the camera answers; enableBlobsHere then runs on
        // libindi's thread.
        if (!blobsAsked && now - blobPokedMs_ >= kPokeForBlobsMs) {
            blobPokedMs_ = now;
            actions.push_back([this, cam] { sendSwitchOn(cam, "CONNECTION", "CONNECT"); });
        }
        // The exposure is sent only after BLOBs are enabled, so its image cannot arrive unseen.
        if (exposure_ == Exposure::Requested && blobsAsked) {
            double seconds = exposureMs_ / 1000.0;
            // A zero time becomes the chip's minimum, or 1 ms without one. It is clamped only when
            // the limits form a real range: 250 ms with a minimum of 0.5 s gives 0.5 s.
            if (seconds <= 0) seconds = chip_.exposureMin > 0 ? chip_.exposureMin : 0.001;
            if (chip_.exposureMax > chip_.exposureMin) seconds = std::clamp(seconds, chip_.exposureMin, chip_.exposureMax);
            exposure_ = Exposure::Exposing;
            exposureSentMs_ = now;
            const std::string prop = chipProperty("CCD_EXPOSURE", "GUIDER_EXPOSURE");
            const std::string element = chipProperty("CCD_EXPOSURE_VALUE", "GUIDER_EXPOSURE_VALUE");
            actions.push_back([this, cam, prop, element, seconds] { sendNumbers(cam, prop, {{element, seconds}}); });
        }
    }
    // This check runs even when the camera is no longer ready: a 2000 ms exposure with no image 32
    // s after it was sent is failed and taken again.
    if (exposure_ == Exposure::Exposing && now - exposureSentMs_ > exposureMs_ + kImageOverdueMs)
        failExposure("no image " + std::to_string(kImageOverdueMs / 1000) + " s after the exposure should have ended", now);

    if (mountWanted_ && mountReady()) {
        const std::string dev = mount_;
        auto sendPulse = [&](AxisPulse& axis, const TimedGuide& g) {
            // The pulse is marked sent when it is decided, so its length and grace count from this
            // pass.
            axis.sent(now);
            actions.push_back([this, dev, g] {
                sendNumbers(dev, g.property, {{g.firstElement, g.first}, {g.secondElement, g.second}});
            });
        };
        if (dec_.dueToSend(true)) sendPulse(dec_, decPulse(dec_.signedMs()));
        // DEC is handled first; a DEC pulse sent in this same pass is already moving, so an RA
        // pulse waiting on it stays queued.
        if (ra_.dueToSend(!dec_.moving())) sendPulse(ra_, raPulse(ra_.signedMs()));
    }
    for (auto [axis, name] : {std::pair{&ra_, "RA"}, std::pair{&dec_, "DEC"}}) {
        // Both axes tick on every pass, even with no mount ready, so a pulse that is never
        // answered still ends after the grace period.
        const std::string why = axis->tick(now, settings_.pulseGraceMs);
        if (!why.empty()) note(std::string("Guide pulse in ") + name + ": " + why + "; taken as ended");
    }
}

void IndiBridge::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // The worker wakes on any notify or after 20 ms at most, holding mutex_ except during
        // server calls and sends.
        changed_.wait_for(lock, kWorkerPeriod);
        if (stopping_) break;
        const std::int64_t now = nowMs();

        // The server is dropped when another server is wanted or nothing is wanted. State is
        // cleared first, so serverDisconnected returns early.
        if (serverUp_ && (reconnectServer_ || !wanted())) {
            reconnectServer_ = false;
            serverUp_ = false;
            devices_.clear();
            connectAskedMs_.clear();
            chip_.haveInfo = false;
            // The lock is released during blocking libindi calls so callbacks on libindi's thread
            // can take mutex_.
            lock.unlock();
            disconnectServer();
            lock.lock();
            continue;
        }
        if (!serverUp_) {
            if (!wanted() || now < nextAttemptMs_) continue;
            const std::string host = settings_.host;
            const int port = settings_.port;
            // The timeout is clamped to 100..3000 ms and split into seconds and microseconds: 2500
            // gives 2 s and 500000 µs.
            const int timeoutMs = std::clamp(settings_.connectTimeoutMs, 100, 3000);
            lock.unlock();
            if (isServerConnected()) disconnectServer();
            setServer(host.c_str(), static_cast<unsigned int>(port));
            setConnectionTimeout(static_cast<uint32_t>(timeoutMs / 1000), static_cast<uint32_t>(timeoutMs % 1000) * 1000);
            const bool ok = connectServer();
            lock.lock();
            if (!ok) {
                ++serverFailures_;
                nextAttemptMs_ = nowMs() + kRetryServerMs;
                // Only the first failure and every 30th are logged; with the 2 s pause that is
                // about once a minute.
                if (serverFailures_ == 1 || serverFailures_ % 30 == 0)
                    note("INDI server " + host + ":" + std::to_string(port) + " not reachable");
                changed_.notify_all();
                continue;
            }
            serverUp_ = true;
            // A fresh server session makes collectActions send setup, gain, frame and BLOB mode
            // again.
            ++session_;
            if (serverFailures_ > 0 && log_) log_("Connected to the INDI server " + host + ":" + std::to_string(port));
            serverFailures_ = 0;
            changed_.notify_all();
            continue;
        }

        // The actions run after mutex_ is released but under sendMutex_, which enableBlobsHere
        // also takes.
        std::vector<std::function<void()>> actions;
        collectActions(now, actions);
        if (actions.empty()) continue;
        lock.unlock();
        {
            std::lock_guard send(sendMutex_);
            for (const auto& action : actions)
                action();
        }
        lock.lock();
    }
}

} // namespace orrinel::indi
