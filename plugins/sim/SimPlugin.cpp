// The simulator plug-in: a guide camera and a mount that exist only in software, so Orrinel can
// guide with no hardware at all.
//
// Parameters come from "simulator.ini": first the one in the settings folder (the folder of the
// configuration file passed to cap_Init / tele_Init), else the one beside this library, else the
// built-in defaults (see sim/SimParams.h). A later Init that finds different parameters starts
// a fresh simulation with them; the same parameters keep the running one, so the mount's
// re-initialisation on every settings load does not make the sky jump.
//
// Seed = 0 in simulator.ini draws a fresh seed for each simulation; every simulation's seed is
// appended to simulator.log in the settings folder, so a run can be repeated.
//
// Frames are rendered on a worker thread of this library while their exposure runs, so
// cap_ReadImage only copies a finished frame. The thread ends when the camera closes
// (cap_Close), at cap_Exit, and when the library is unloaded.
//
// Time is the real monotonic clock, except after the test-only entry point sim_SetTimeMs: from
// then on the simulation's clock stands still at the time given, and each further call moves
// it (never backwards). Tests use that to run exposures and pulses in simulated time; there the
// camera waits for a frame still being rendered when its exposure is over, so results never
// depend on the speed of the machine.

#include "orrinel_plugin.h"

#include "sim/RunSeed.h"
#include "sim/Simulator.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

using namespace orrinel::sim;

extern "C" {
// Test-only: switch the simulation to manual time and set it (milliseconds, any origin).
ORRINEL_PLUGIN_EXPORT void sim_SetTimeMs(int64_t milliseconds);
// Test-only: the simulated focuser, blur of the stars in FWHM arc seconds (0 in focus).
ORRINEL_PLUGIN_EXPORT void sim_SetDefocus(double arcsec);
// Test-only: where the simulated mount points now, relative to where it started, in arc seconds
// on the sky along RA and DEC (guide moves, periodic error and drift; the seeing is no part of it).
ORRINEL_PLUGIN_EXPORT void sim_GetMountOffset(double* ra, double* dec);
}

namespace {

constexpr const char* kParamsFile = "simulator.ini";

// Real time until a test takes over.
class PluginClock final : public SimClock {
public:
    std::int64_t nowMs() const override { return manual_ ? manualMs_ : steady_.nowMs(); }
    // True when this call switched from real to manual time.
    bool setManual(std::int64_t ms) {
        const bool switched = !manual_;
        manual_ = true;
        manualMs_ = ms;
        return switched;
    }
    bool manual() const { return manual_; }

private:
    SteadySimClock steady_;
    bool manual_ = false;
    std::int64_t manualMs_ = 0;
};

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool fileExists(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

std::string libraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&cap_IsCamDriver), &info) != 0 && info.dli_fname)
        return folderOf(info.dli_fname);
    return {};
}

class Plugin {
public:
    std::mutex mutex;

    // Chooses the parameter file for a configuration file path ("" before any Init) and
    // (re)builds the simulation when its parameters differ from the running one.
    void init(const char* configFile) {
        if (configFile && *configFile) configFolder_ = folderOf(configFile);
        SimParams params;
        for (const std::string& folder : {configFolder_, libraryFolder()}) {
            if (folder.empty()) continue;
            const std::string path = folder + '/' + kParamsFile;
            if (fileExists(path)) {
                params = loadSimParams(path);
                break;
            }
        }
        if (!sim_ || !(params == fileParams_)) {
            fileParams_ = params;
            freshSeed_ = params.sky.seed == 0;
            if (freshSeed_) params.sky.seed = freshSeed();
            sim_.reset(); // its worker thread ends before the next one starts
            sim_ = std::make_unique<Simulator>(params, clock_);
            sim_->camera().renderInBackground(clock_.manual());
            seedLogged_ = seedPrinted_ = false;
        }
        // A simulation made before the settings folder was known is logged once it is.
        if (!seedLogged_) seedLogged_ = logSeed(sim_->params().sky.seed, freshSeed_);
    }

    Simulator& sim() {
        if (!sim_) init(nullptr);
        return *sim_;
    }

    void exit() {
        sim_.reset();
        cameraConnected = false;
        mountConnected = false;
    }

    // A simulation started on real time cannot continue on a test's time line: start afresh.
    void setManualTime(std::int64_t ms) {
        if (clock_.setManual(ms)) sim_.reset();
    }
    std::int64_t now() const { return clock_.nowMs(); }

    // An exposure in progress is dropped and the render thread ends.
    void closeCamera() {
        if (sim_) sim_->camera().abortExposure();
    }

    bool cameraConnected = false;
    bool mountConnected = false;

private:
    // True when the line went into the settings folder's simulator.log. A fresh seed that
    // cannot go there is printed instead, so it is never lost.
    bool logSeed(std::uint64_t seed, bool fresh) {
        const std::string line = seedLogLine(seed, fresh);
        if (!configFolder_.empty() && appendSeedLog(configFolder_ + "/simulator.log", line)) return true;
        if (fresh && !seedPrinted_) std::cerr << "Orrinel simulator: " << line << std::endl;
        seedPrinted_ = true;
        return false;
    }

    PluginClock clock_;
    SimParams fileParams_; // as read, before a fresh seed replaced Seed = 0
    bool freshSeed_ = false;
    bool seedLogged_ = false;
    bool seedPrinted_ = false;
    std::unique_ptr<Simulator> sim_;
    std::string configFolder_;
};

Plugin& plugin() {
    static Plugin instance;
    return instance;
}

void writeText(char* buffer, std::size_t size, const std::string& text) {
    if (!buffer) return;
    std::snprintf(buffer, size, "%s", text.c_str());
}

constexpr std::size_t kTextBuffer = 60;
constexpr std::size_t kShortTextBuffer = 50;

} // namespace

extern "C" {

// ---- Camera ---------------------------------------------------------------------------------

orrinel_flag cap_IsCamDriver(void) {
    return 1;
}

void cap_GetName(char* buffer) {
    writeText(buffer, kTextBuffer, "Orrinel simulator camera");
}

void cap_GetInfo(char* buffer) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    const CameraParams& c = p.sim().params().camera;
    char info[kTextBuffer];
    std::snprintf(info, sizeof info, "Simulated camera %dx%d, %d bit, %.2f um pixels", c.width, c.height,
                  c.bitDepth, c.pixelWidthUm);
    writeText(buffer, kTextBuffer, info);
}

orrinel_flag cap_Init(intptr_t /*mainWindow*/, const char* configFile) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.init(configFile);
    return 1;
}

orrinel_flag cap_HasSetup(void) {
    return 0;
}
orrinel_flag cap_HasFormatSettings(void) {
    return 0;
}

int32_t cap_CanSubframes(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    return p.sim().params().camera.subframes;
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
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    return static_cast<float>(p.sim().params().camera.pixelWidthUm);
}

float cap_AspectY(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    return static_cast<float>(p.sim().params().camera.pixelHeightUm);
}

int32_t cap_Connect(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.sim();
    p.cameraConnected = true;
    return 0;
}

int32_t cap_GetWidth(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    return p.sim().camera().width();
}

int32_t cap_GetHeight(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    return p.sim().camera().height();
}

int32_t cap_outputdepth(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    return p.sim().camera().bitDepth();
}

void cap_SetExposureTime(int32_t milliseconds) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.sim().camera().setExposureMs(milliseconds);
}

void cap_SetGain(int32_t gain) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.sim().camera().setGain(gain);
}

orrinel_flag cap_StartExposure(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    if (!p.cameraConnected) return 0;
    return p.sim().camera().startExposure() ? 1 : 0;
}

orrinel_flag cap_IsExposing(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    return p.cameraConnected && p.sim().camera().isExposing() ? 1 : 0;
}

int32_t cap_ReadImage(void* buffer) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    if (!p.cameraConnected || !buffer) return -1;
    try {
        return p.sim().camera().readImage(buffer);
    } catch (...) {
        // Out of memory for the frame: report "not written", the program asks again.
        return -1;
    }
}

void cap_SetSubframe(int32_t left, int32_t top, int32_t width, int32_t height, orrinel_flag /*even*/) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.sim().camera().setSubframe(left, top, width, height);
}

void cap_KillSubframe(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.sim().camera().clearSubframe();
}

void cap_Close(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.cameraConnected = false;
    p.closeCamera();
}

void cap_Exit(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.exit();
}

orrinel_flag cap_IsColored(void) {
    return 0;
}

orrinel_flag cap_IsConnected(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    return p.cameraConnected ? 1 : 0;
}

// ---- Mount ----------------------------------------------------------------------------------

orrinel_flag tele_IsTeleDriver(void) {
    return 1;
}

void tele_GetName(char* buffer) {
    writeText(buffer, kShortTextBuffer, "Orrinel simulator mount");
}

void tele_GetInfo(char* buffer) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    const MountParams& m = p.sim().params().mount;
    char info[kTextBuffer];
    std::snprintf(info, sizeof info, "Simulated mount, guide rate %.2fx, RA PE %.1f\" in %.0f s", m.guideRateRA,
                  m.periodicErrorArcsec, m.periodicErrorPeriodS);
    writeText(buffer, kTextBuffer, info);
}

orrinel_flag tele_Init(intptr_t /*mainWindow*/, const char* configFile) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.init(configFile);
    return 1;
}

orrinel_flag tele_HasSetup(void) {
    return 0;
}

int32_t tele_Connect(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.sim();
    p.mountConnected = true;
    return 0;
}

orrinel_flag tele_IsConnected(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    return p.mountConnected ? 1 : 0;
}

int32_t tele_MOVE(int32_t raMilliseconds, int32_t decMilliseconds, orrinel_flag sameTime) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    if (!p.mountConnected) return -1;
    p.sim().mount().move(raMilliseconds, decMilliseconds, sameTime != 0, p.now());
    return 0;
}

orrinel_flag tele_IsMovingRA(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    return p.mountConnected && p.sim().mount().isMovingRA(p.now()) ? 1 : 0;
}

orrinel_flag tele_IsMovingDE(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    return p.mountConnected && p.sim().mount().isMovingDE(p.now()) ? 1 : 0;
}

void tele_Close(void) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.mountConnected = false;
}

// ---- Test-only ------------------------------------------------------------------------------

void sim_SetTimeMs(int64_t milliseconds) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.setManualTime(milliseconds);
}

void sim_SetDefocus(double arcsec) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    p.sim().camera().setDefocus(arcsec);
}

void sim_GetMountOffset(double* ra, double* dec) {
    auto& p = plugin();
    std::lock_guard lock(p.mutex);
    const SkyOffset offset = p.sim().mount().offsetAt(p.now());
    if (ra) *ra = offset.ra;
    if (dec) *dec = offset.dec;
}

} // extern "C"
