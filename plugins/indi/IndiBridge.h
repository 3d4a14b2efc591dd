#pragma once
// The INDI client behind the plug-in: one connection to one INDI server, shared by the camera
// and the mount side.
//
//   IndiBridge bridge(log);
//   bridge.configure(settings);
//   if (bridge.connectCamera() >= 0) { bridge.startExposure(); ... bridge.readImage(buffer); }
//   if (bridge.connectMount() >= 0) bridge.move(raMs, decMs, sameTime);
//
// Threads. The caller's thread (Orrinel's UI thread) only reads and writes state under one lock
// and returns at once; the only calls that wait are connectCamera() and connectMount(), and they
// wait at most the configured connect timeout. All traffic to the server goes out from a worker
// thread of this class, which also (re)connects to the server, connects the devices, repeats an
// exposure that failed and gives up on pulses the driver never finishes. libindi delivers
// properties on its own thread; a frame's BLOB is copied and decoded there and handed over under
// the lock. Nothing here ever calls back into the program.
//
// The one exception is the request for the camera's images: libindi keeps the BLOB modes in a
// list its own thread reads at every message, without a lock, so setBLOBMode() is only ever
// called on that thread (from a property callback). Everything sent to the server goes out under
// sendMutex_, one whole message at a time, whichever thread sends.
//
// When the server goes away the bridge keeps trying to reach it again every two seconds for as
// long as the camera or the mount is wanted; after it is back, the devices are connected again,
// the gain and subframe are sent again and an exposure that was lost is taken again.
//
// Errors are written to the log sink, and the latest one is kept for lastError().

#include "FitsFrame.h"
#include "GuidePulses.h"
#include "IndiSettings.h"

#include <libindi/baseclient.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orrinel::indi {

// Results of connectCamera() and connectMount(): 0 connected, negative failed.
enum ConnectResult : int {
    kConnected = 0,
    kServerUnreachable = -1,
    kDeviceNotFound = -2,
    kDeviceNotConnected = -3,
    kNotSuitable = -4, // the device lacks the properties needed (no camera, no guide port)
};

struct Geometry {
    int width = 0;
    int height = 0;
    int depth = 0;
    bool operator==(const Geometry&) const = default;
};

class IndiBridge final : public INDI::BaseClient {
public:
    using LogSink = std::function<void(const std::string&)>;

    explicit IndiBridge(LogSink log);
    ~IndiBridge() override;
    IndiBridge(const IndiBridge&) = delete;
    IndiBridge& operator=(const IndiBridge&) = delete;

    // New settings; a different server is connected afresh.
    void configure(const IndiSettings& settings);
    IndiSettings settings() const;

    // ---- Camera
    int connectCamera();
    void closeCamera();
    bool cameraConnected() const;
    std::string cameraDevice() const;
    void setExposureMs(int milliseconds);
    void setGain(int gain0to255);
    bool startExposure();
    bool isExposing() const;
    // The frame the next readImage() delivers: the waiting frame's own size once it is in,
    // before that the frame the camera was asked for. Remembered as what the caller sized its
    // buffer by.
    Geometry frameGeometry();
    // 0 when the waiting frame went into `buffer` (sized by the last frameGeometry()); else
    // non-zero and the buffer is not touched.
    int readImage(void* buffer);
    void setSubframe(int left, int top, int width, int height);
    void killSubframe();
    // Pixel size in micrometres (binning included); 0 while unknown.
    double pixelWidthUm() const;
    double pixelHeightUm() const;

    // ---- Mount
    int connectMount();
    void closeMount();
    bool mountConnected() const;
    std::string mountDevice() const;
    void move(std::int32_t raMs, std::int32_t decMs, bool sameTime);
    bool movingRA() const;
    bool movingDE() const;

    // Names of the devices the server offers: cameras, mounts (empty while not connected).
    std::vector<std::string> cameraDevices() const;
    std::vector<std::string> mountDevices() const;

    std::string lastError() const;
    // Frames delivered and exposures repeated since the start, for tests and the log.
    int framesDelivered() const;
    int exposuresRepeated() const;

protected:
    void newDevice(INDI::BaseDevice device) override;
    void removeDevice(INDI::BaseDevice device) override;
    void newProperty(INDI::Property property) override;
    void updateProperty(INDI::Property property) override;
    void removeProperty(INDI::Property property) override;
    void serverConnected() override;
    void serverDisconnected(int exitCode) override;

private:
    struct Device {
        bool connected = false;
        int interfaces = 0;
        std::set<std::string> properties;
    };
    struct ChipState {
        int maxX = 0, maxY = 0;
        double pixelX = 0, pixelY = 0;
        int bitsPerPixel = 16;
        int frameX = 0, frameY = 0, frameW = 0, frameH = 0;
        int binX = 1, binY = 1;
        double exposureMin = 0, exposureMax = 3600;
        bool haveInfo = false;
    };
    enum class Exposure { Idle, Requested, Exposing, Done, Failed };
    struct Subframe {
        int x = 0, y = 0, w = 0, h = 0;
    };

    void run();
    // libindi's thread: asks for the camera's images once it is ready, if not yet asked.
    void enableBlobsHere();
    void absorb(INDI::Property property, bool defined);
    void takeBlob(INDI::Property property);
    void failExposure(const std::string& why, std::int64_t now);
    void note(const std::string& text);
    bool wanted() const { return cameraWanted_ || mountWanted_; }
    std::string resolveCamera() const;
    std::string resolveMount() const;
    std::string pulseDevice() const;
    bool cameraReady() const;
    bool mountReady() const;
    int waitReady(bool camera);
    std::string chipProperty(const char* main, const char* guide) const;
    void collectActions(std::int64_t now, std::vector<std::function<void()>>& actions);
    void sendNumbers(const std::string& device, const std::string& property,
                     const std::vector<std::pair<std::string, double>>& values);
    void sendSwitchOn(const std::string& device, const std::string& property, const std::string& element);
    Geometry wantedGeometry() const;
    static std::int64_t nowMs();

    LogSink log_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::mutex sendMutex_; // taken without mutex_, never the other way round
    std::thread worker_;
    bool stopping_ = false;

    IndiSettings settings_;
    bool serverUp_ = false;
    bool reconnectServer_ = false; // settings named another server
    std::int64_t nextAttemptMs_ = 0;
    int serverFailures_ = 0;
    int session_ = 0; // counts server connections
    std::map<std::string, Device> devices_;
    std::map<std::string, std::int64_t> connectAskedMs_;
    std::string lastError_;

    // Camera
    bool cameraWanted_ = false;
    std::string camera_;
    ChipState chip_;
    bool hasGain_ = false;
    double gainMin_ = 0, gainMax_ = 0;
    std::optional<int> gain_;        // 0..255 as asked
    int gainSentSession_ = -1;
    int setupSentSession_ = -1;      // FITS transfer, no compression
    int blobSession_ = -1;           // images asked for in this session (on libindi's thread)
    std::int64_t blobPokedMs_ = 0;   // the camera was last asked for an answer to do that
    std::optional<Subframe> subframe_; // asked; nullopt: full frame
    bool subframeDirty_ = false;
    int subframeSentSession_ = -1;
    int exposureMs_ = 1000;
    Exposure exposure_ = Exposure::Idle;
    int exposureId_ = 0;
    std::int64_t exposureSentMs_ = 0;
    std::int64_t retryAtMs_ = 0;
    Frame frame_;
    Geometry answered_;
    int framesDelivered_ = 0;
    int exposuresRepeated_ = 0;

    // Mount
    bool mountWanted_ = false;
    std::string mount_;
    AxisPulse ra_;
    AxisPulse dec_;
};

} // namespace orrinel::indi
