// The INDI plug-in: a guide camera and a mount reached through an INDI server, local or on the
// computer at the telescope.
//
// Settings are in indi.ini in the settings folder (see IndiSettings.h), changed with the setup
// dialog of the Camera or Telescope menu. What goes wrong (server not reachable, device missing,
// unusable image, pulse that never ends) is written to indi.log beside it, which is kept small
// (the older half moves to indi.log.1).
//
// One connection serves both sides; its threads end at cap_Exit (or tele_Close when only the
// mount was used) and when the library is unloaded.

#include "orrinel_plugin.h"

#include "IndiBridge.h"
#include "IndiSettings.h"
#include "SetupDialog.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
// Test-only: the latest problem the plug-in met, as a text (size bytes at most).
ORRINEL_PLUGIN_EXPORT void indi_LastError(char* buffer, int32_t size);
}

namespace {

using namespace orrinel::indi;

// Size assumed for the host's name and info buffers; writeText cuts longer text to 59 characters
// plus the terminating zero.
constexpr std::size_t kTextBuffer = 60;
constexpr std::size_t kShortTextBuffer = 50;
// Once indi.log grows past 256 KiB, the next write renames it to indi.log.1, replacing any older
// one, and starts a new file.
constexpr long kLogLimitBytes = 256 * 1024;

void writeText(char* buffer, std::size_t size, const std::string& text) {
    // A null buffer or zero size writes nothing. Otherwise snprintf always ends the text with a
    // zero, even when it has to cut it.
    if (!buffer || size == 0) return;
    std::snprintf(buffer, size, "%s", text.c_str());
}

// indi.log: one line per event, written from any thread, never longer than twice the limit.
class PluginLog {
public:
    void setPath(const std::string& path) {
        std::lock_guard lock(mutex_);
        path_ = path;
    }
    void write(const std::string& line) {
        std::lock_guard lock(mutex_);
        // Every line also goes to stderr, so events are visible even before init() has given a
        // path.
        std::fprintf(stderr, "Orrinel INDI: %s\n", line.c_str());
        if (path_.empty()) return;
        struct stat st {};
        // The size is checked before each append, so the file can pass the limit by at most one
        // line before it is rotated.
        if (::stat(path_.c_str(), &st) == 0 && st.st_size > kLogLimitBytes)
            std::rename(path_.c_str(), (path_ + ".1").c_str());
        FILE* f = std::fopen(path_.c_str(), "a");
        if (!f) return;
        const std::time_t t = std::time(nullptr);
        std::tm tm {};
        // The timestamp uses local time. localtime_r is used instead of localtime, which shares a
        // static buffer between threads.
        localtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
        std::fprintf(f, "%s %s\n", stamp, line.c_str());
        std::fclose(f);
    }

private:
    std::mutex mutex_;
    std::string path_;
};

class Plugin {
public:
    void init(const char* configFile) {
        if (configFile && *configFile) {
            settingsPath_ = settingsPathFor(configFile);
            // Swaps the last three characters of the settings path for "log", e.g. "/cfg/indi.ini"
            // becomes "/cfg/indi.log", so the log sits beside the settings.
            log_.setPath(settingsPath_.substr(0, settingsPath_.size() - 3) + "log");
        }
        // Without a config file the defaults are used and nothing is ever saved. A second init()
        // reloads from disk and hands the result to a bridge that already exists.
        settings_ = settingsPath_.empty() ? IndiSettings{} : loadSettings(settingsPath_);
        if (bridge_) bridge_->configure(settings_);
    }

    IndiBridge& bridge() {
        // The bridge and its threads are created on first use only. Every log line it produces
        // goes through PluginLog.
        if (!bridge_) {
            bridge_ = std::make_unique<IndiBridge>([this](const std::string& line) { log_.write(line); });
            bridge_->configure(settings_);
        }
        return *bridge_;
    }
    bool hasBridge() const { return bridge_ != nullptr; }
    const IndiSettings& settings() const { return settings_; }

    // Keeps the pixel size the camera reported, so the next start knows it before connecting.
    void rememberPixelSize() {
        if (!bridge_ || settingsPath_.empty()) return;
        const double w = bridge_->pixelWidthUm();
        const double h = bridge_->pixelHeightUm();
        // Nothing is saved unless both sizes are positive and differ from the stored ones. A size
        // of 0 means the camera has not reported it yet, and the check keeps every connect from
        // rewriting the file.
        if (w <= 0 || h <= 0 || (w == settings_.pixelWidthUm && h == settings_.pixelHeightUm)) return;
        settings_.pixelWidthUm = w;
        settings_.pixelHeightUm = h;
        saveSettings(settingsPath_, settings_);
    }

    void setup() {
        // The dialog edits a copy, so cancelling leaves settings_ untouched. The device lists stay
        // empty until a bridge exists.
        IndiSettings s = settings_;
        std::vector<std::string> cameras, mounts;
        if (bridge_) {
            cameras = bridge_->cameraDevices();
            mounts = bridge_->mountDevices();
        }
        if (!runSetupDialog(s, cameras, mounts)) return;
        settings_ = s;
        if (!settingsPath_.empty() && !saveSettings(settingsPath_, settings_))
            log_.write("Settings could not be written to " + settingsPath_);
        if (bridge_) bridge_->configure(settings_);
    }

    void releaseIfUnused(bool cameraOpen, bool mountOpen) {
        // Resetting the bridge ends its connection and threads. This happens only when neither
        // side is open.
        if (!cameraOpen && !mountOpen) bridge_.reset();
    }

    std::string lastError() const { return bridge_ ? bridge_->lastError() : std::string(); }

    bool cameraOpen = false;
    bool mountOpen = false;
    std::unique_ptr<IndiBridge> bridge_;

private:
    PluginLog log_;
    IndiSettings settings_;
    std::string settingsPath_;
};

Plugin& plugin() {
    // Created on first call and shared by the camera and mount entry points, which is how one
    // connection serves both.
    static Plugin instance;
    return instance;
}

std::string serverText(const IndiSettings& s) {
    return s.host + ":" + std::to_string(s.port);
}

} // namespace

extern "C" {

// ---- Camera ---------------------------------------------------------------------------------

orrinel_flag cap_IsCamDriver(void) {
    return 1;
}

void cap_GetName(char* buffer) {
    writeText(buffer, kTextBuffer, "INDI camera");
}

void cap_GetInfo(char* buffer) {
    const IndiSettings& s = plugin().settings();
    writeText(buffer, kTextBuffer,
              (s.camera.empty() ? std::string("INDI camera") : s.camera) + " on " + serverText(s));
}

orrinel_flag cap_Init(intptr_t /*mainWindow*/, const char* configFile) {
    plugin().init(configFile);
    return 1;
}

orrinel_flag cap_HasSetup(void) {
    return 1;
}

void cap_Setup(void) {
    plugin().setup();
}

orrinel_flag cap_HasFormatSettings(void) {
    return 0;
}

void cap_FormatSettings(void) {}

int32_t cap_CanSubframes(void) {
    return 1;
}

orrinel_flag cap_CanCooling(void) {
    return 0;
}

int32_t cap_CanChangeExpouretime(void) {
    return 1;
}

int32_t cap_CanChangeGain(void) {
    return 1;
}

float cap_AspectX(void) {
    Plugin& p = plugin();
    // Before any bridge exists, this returns the pixel size saved by an earlier session. After
    // that it returns the bridge's value, which is 0 until the camera reports one. hasBridge() is
    // checked first so this query does not create a bridge.
    return static_cast<float>(p.hasBridge() ? p.bridge().pixelWidthUm() : p.settings().pixelWidthUm);
}

float cap_AspectY(void) {
    Plugin& p = plugin();
    return static_cast<float>(p.hasBridge() ? p.bridge().pixelHeightUm() : p.settings().pixelHeightUm);
}

int32_t cap_Connect(void) {
    Plugin& p = plugin();
    const int result = p.bridge().connectCamera();
    // Any non-negative result counts as open. Negative ConnectResult codes go back to the host
    // unchanged.
    p.cameraOpen = result >= 0;
    if (p.cameraOpen) p.rememberPixelSize();
    return result;
}

int32_t cap_GetWidth(void) {
    Plugin& p = plugin();
    // frameGeometry() also records the size that readImage() will expect the buffer to have. The
    // host's width, height and depth queries therefore fix the frame it is going to read.
    return p.cameraOpen ? p.bridge().frameGeometry().width : 0;
}

int32_t cap_GetHeight(void) {
    Plugin& p = plugin();
    return p.cameraOpen ? p.bridge().frameGeometry().height : 0;
}

int32_t cap_outputdepth(void) {
    Plugin& p = plugin();
    return p.cameraOpen ? p.bridge().frameGeometry().depth : 0;
}

void cap_SetExposureTime(int32_t milliseconds) {
    // bridge() creates the bridge if needed, so the exposure time and gain are held until the
    // camera connects.
    plugin().bridge().setExposureMs(milliseconds);
}

void cap_SetGain(int32_t gain) {
    plugin().bridge().setGain(gain);
}

orrinel_flag cap_StartExposure(void) {
    Plugin& p = plugin();
    return p.cameraOpen && p.bridge().startExposure() ? 1 : 0;
}

orrinel_flag cap_IsExposing(void) {
    Plugin& p = plugin();
    return p.cameraOpen && p.bridge().isExposing() ? 1 : 0;
}

int32_t cap_ReadImage(void* buffer) {
    Plugin& p = plugin();
    // Returns -1 when the camera is not open. Otherwise it returns the bridge's result: 0 means
    // the frame was copied, and the buffer is left untouched on any other value.
    if (!p.cameraOpen) return -1;
    return p.bridge().readImage(buffer);
}

// The even flag is ignored. The rectangle goes to the bridge as given.
void cap_SetSubframe(int32_t left, int32_t top, int32_t width, int32_t height, orrinel_flag /*even*/) {
    plugin().bridge().setSubframe(left, top, width, height);
}

void cap_KillSubframe(void) {
    plugin().bridge().killSubframe();
}

void cap_Close(void) {
    Plugin& p = plugin();
    if (p.hasBridge()) p.bridge().closeCamera();
    p.cameraOpen = false;
}

void cap_Exit(void) {
    Plugin& p = plugin();
    p.cameraOpen = false;
    p.mountOpen = false;
    // Drops the bridge even while the mount is open. The mount side then reports not connected
    // until tele_Connect runs again.
    p.bridge_.reset();
}

orrinel_flag cap_IsColored(void) {
    return 0;
}

orrinel_flag cap_IsConnected(void) {
    Plugin& p = plugin();
    return p.cameraOpen && p.bridge().cameraConnected() ? 1 : 0;
}

// ---- Mount ----------------------------------------------------------------------------------

orrinel_flag tele_IsTeleDriver(void) {
    return 1;
}

void tele_GetName(char* buffer) {
    Plugin& p = plugin();
    // Uses the connected mount device's name when there is one, and falls back to a fixed name
    // before connecting.
    const std::string device = p.hasBridge() ? p.bridge().mountDevice() : std::string();
    writeText(buffer, kShortTextBuffer, device.empty() ? std::string("INDI mount") : "INDI " + device);
}

void tele_GetInfo(char* buffer) {
    const IndiSettings& s = plugin().settings();
    // When pulses go through the camera's guide port, no mount device is involved, so the info
    // names the port instead of a mount.
    const std::string device = s.pulsesVia == PulseRoute::CameraPort ? "camera guide port"
                               : s.mount.empty()                    ? std::string("INDI mount")
                                                                    : s.mount;
    writeText(buffer, kTextBuffer, device + " on " + serverText(s));
}

orrinel_flag tele_Init(intptr_t /*mainWindow*/, const char* configFile) {
    plugin().init(configFile);
    return 1;
}

orrinel_flag tele_HasSetup(void) {
    return 1;
}

void tele_Setup(void) {
    plugin().setup();
}

int32_t tele_Connect(void) {
    Plugin& p = plugin();
    const int result = p.bridge().connectMount();
    p.mountOpen = result >= 0;
    return result;
}

orrinel_flag tele_IsConnected(void) {
    Plugin& p = plugin();
    return p.mountOpen && p.bridge().mountConnected() ? 1 : 0;
}

int32_t tele_MOVE(int32_t raMilliseconds, int32_t decMilliseconds, orrinel_flag sameTime) {
    Plugin& p = plugin();
    // Returns 0 as soon as the pulse is handed to the bridge. The host follows its progress
    // through tele_IsMovingRA and tele_IsMovingDE.
    if (!p.mountOpen) return -1;
    p.bridge().move(raMilliseconds, decMilliseconds, sameTime != 0);
    return 0;
}

orrinel_flag tele_IsMovingRA(void) {
    Plugin& p = plugin();
    return p.mountOpen && p.bridge().movingRA() ? 1 : 0;
}

orrinel_flag tele_IsMovingDE(void) {
    Plugin& p = plugin();
    return p.mountOpen && p.bridge().movingDE() ? 1 : 0;
}

void tele_Close(void) {
    Plugin& p = plugin();
    if (p.hasBridge()) p.bridge().closeMount();
    p.mountOpen = false;
    // The bridge is released only if the camera side is closed as well, so closing the mount never
    // cuts the camera's connection.
    p.releaseIfUnused(p.cameraOpen, p.mountOpen);
}

// ---- Test-only ------------------------------------------------------------------------------

void indi_LastError(char* buffer, int32_t size) {
    // A zero or negative size writes nothing.
    if (size > 0) writeText(buffer, static_cast<std::size_t>(size), plugin().lastError());
}

} // extern "C"
