/*
 * A fake video bus for the webcam drivers. FakeVideoSystem keeps shared FakeCamera records that
 * tests add and script, and each Device it opens holds the same record. So a test's later changes,
 * such as unplugging, reach an already open device, and what the device does (opens, requests,
 * frames taken, control writes) shows up in the record. A grab runs in order: requestFrame(), then
 * grabStatus() polled until Ready, then takeFrame(). Opens, closes, requests and takes are also
 * reported to the recorder.
 */
#pragma once
// A fake video bus for the webcam drivers: cameras a test plugs in, unplugs and scripts, serving
// frames rendered by the simulator (a star on a dark sky, 8 bits) unless the test gives its own.
//
//   auto& cam = video.add("Fake Webcam");
//   cam.framePolls = 3;        // a grab is in after the 3rd look
//   cam.unplugged = true;      // the next look at a grab fails, the device is gone

#include "camera/VideoDevice.h"
#include "sim/StarFrame.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace orrinel::test {

constexpr std::uint32_t kYUYV = fourcc('Y', 'U', 'Y', 'V');
constexpr std::uint32_t kMJPG = fourcc('M', 'J', 'P', 'G');

// A star frame from the simulator, as the camera's luminance.
inline LumaFrame simFrame(int width, int height, double starX, double starY, double flux = 20000,
                          std::uint64_t seed = 1) {
    sim::FrameSpec frameSpec;
    frameSpec.width = width;
    frameSpec.height = height;
    frameSpec.bitsPerPixel = 8;
    frameSpec.background = 20;
    frameSpec.readNoise = 2;
    frameSpec.gain = 4;
    frameSpec.seed = seed;
    // The star is given flux and FWHM only, so beta takes whatever default SimStar has; the noise
    // pattern is fixed by seed.
    const sim::Frame f = sim::renderStarFrame(frameSpec, {sim::SimStar{starX, starY, flux, 3.0}});
    LumaFrame out;
    out.width = f.width;
    out.height = f.height;
    out.pixels.assign(f.pixels.begin(), f.pixels.end());
    return out;
}

struct FakeCamera {
    VideoDeviceInfo info;
    VideoMode mode{kYUYV, 320, 240};
    std::vector<VideoPixelFormat> formats{{kYUYV, QStringLiteral("YUYV 4:2:2"), false},
                                          {kMJPG, QStringLiteral("Motion-JPEG"), true}};
    std::vector<VideoMode> sizes{{kYUYV, 160, 120}, {kYUYV, 320, 240}, {kYUYV, 640, 480}};
    std::vector<VideoControl> controls;
    bool refuseOpen = false;
    bool refuseModes = false;
    int framePolls = 0;   // looks at a grab (grabStatus) before its frame is in
    int deliverWidth = 0; // >0: frames of this size instead of the mode's
    int deliverHeight = 0;
    bool unplugged = false;
    // Frame number n (1, 2, ...) of this camera; the default is a star at the frame's centre.
    std::function<LumaFrame(int n, int width, int height)> source;

    // What happened.
    bool isOpen = false;
    int requests = 0;
    int frames = 0; // frames taken
    std::vector<std::pair<std::uint32_t, int>> controlWrites;
};

class FakeVideoSystem final : public VideoSystem {
public:
    using Recorder = std::function<void(const QString&)>;
    explicit FakeVideoSystem(Recorder record = {}) : record_(std::move(record)) {}

    FakeCamera& add(const QString& card, const QString& version = QStringLiteral("6.1.0")) {
        auto cam = std::make_shared<FakeCamera>();
        // Paths step by two per camera, counted from the current list size: the third camera added
        // gets /dev/video4, and after clear() numbering starts again at /dev/video0.
        cam->info.path = QStringLiteral("/dev/video%1").arg(cameras_.size() * 2);
        cam->info.card = card;
        cam->info.driver = QStringLiteral("fake");
        cam->info.version = version;
        cameras_.push_back(cam);
        return *cam;
    }
    // Uses at(), so an index past the cameras added throws std::out_of_range.
    FakeCamera& camera(std::size_t i) { return *cameras_.at(i); }
    void clear() { cameras_.clear(); }
    int listError = 0;

    // error may be null; a nonzero listError is reported and yields an empty list even when
    // cameras are plugged in.
    std::vector<VideoDeviceInfo> devices(int* error) override {
        if (error) *error = listError;
        std::vector<VideoDeviceInfo> list;
        if (listError != 0) return list;
        for (const auto& c : cameras_)
            if (!c->unplugged) list.push_back(c->info);
        return list;
    }

    // Cameras are matched by path alone; a refused or unplugged camera answers "busy", a path that
    // matches no camera answers "No such device".
    std::unique_ptr<VideoDevice> open(const VideoDeviceInfo& device, QString* error) override {
        for (const auto& c : cameras_) {
            if (c->info.path != device.path) continue;
            if (c->refuseOpen || c->unplugged) {
                if (error) *error = device.path + QStringLiteral(": Device or resource busy");
                return nullptr;
            }
            if (record_) record_(QStringLiteral("video:open:") + c->info.card);
            return std::make_unique<Device>(c, record_);
        }
        if (error) *error = device.path + QStringLiteral(": No such device");
        return nullptr;
    }

private:
    class Device final : public VideoDevice {
    public:
        // The device shares ownership of the camera, so the record outlives clear(); isOpen
        // follows the device's lifetime.
        Device(std::shared_ptr<FakeCamera> cam, Recorder record)
            : cam_(std::move(cam)), record_(std::move(record)) {
            cam_->isOpen = true;
        }
        ~Device() override {
            cam_->isOpen = false;
            if (record_) record_(QStringLiteral("video:close:") + cam_->info.card);
        }
        const VideoDeviceInfo& info() const override { return cam_->info; }
        std::optional<VideoMode> mode() override {
            if (cam_->unplugged) return std::nullopt;
            return cam_->mode;
        }
        std::vector<VideoPixelFormat> pixelFormats() override { return cam_->formats; }
        // Every scripted size is offered under whichever pixel format is asked for, even one the
        // camera does not list.
        std::vector<VideoMode> frameSizes(std::uint32_t pixelFormat) override {
            std::vector<VideoMode> out;
            for (VideoMode m : cam_->sizes) {
                m.pixelFormat = pixelFormat;
                out.push_back(m);
            }
            return out;
        }
        // A refused mode leaves the camera's mode unchanged and sets lastError().
        bool setMode(const VideoMode& m) override {
            if (cam_->refuseModes || cam_->unplugged) {
                error_ = QStringLiteral("Invalid argument");
                return false;
            }
            cam_->mode = m;
            return true;
        }
        std::vector<VideoControl> controls() override { return cam_->controls; }
        // An unknown id, a read-only control or a value outside [minimum, maximum] fails; only
        // accepted writes are appended to controlWrites.
        bool setControl(std::uint32_t id, int value) override {
            for (VideoControl& c : cam_->controls) {
                if (c.id != id) continue;
                if (c.readOnly || value < c.minimum || value > c.maximum) {
                    error_ = QStringLiteral("Invalid argument");
                    return false;
                }
                c.value = value;
                cam_->controlWrites.emplace_back(id, value);
                return true;
            }
            error_ = QStringLiteral("Invalid argument");
            return false;
        }
        // A new request resets the poll count, so each grab waits framePolls looks afresh.
        void requestFrame() override {
            ++cam_->requests;
            requested_ = true;
            polls_ = 0;
            if (record_) record_(QStringLiteral("video:request"));
        }
        // Unplugging is checked first, so it fails even with no request under way. With framePolls
        // = 3, looks one to three answer Waiting and the fourth answers Ready, leaving polls_ at
        // 4.
        GrabStatus grabStatus() override {
            if (cam_->unplugged) {
                error_ = QStringLiteral("No such device");
                code_ = 19;
                return GrabStatus::Failed;
            }
            if (!requested_) return GrabStatus::Idle;
            return polls_++ >= cam_->framePolls ? GrabStatus::Ready : GrabStatus::Waiting;
        }
        LumaFrame takeFrame() override {
            // A frame is given only after grabStatus() has answered Ready since the request
            // (polls_ then exceeds framePolls); otherwise an empty frame comes back and the
            // request stays pending.
            if (!requested_ || cam_->unplugged || polls_ <= cam_->framePolls) return {};
            requested_ = false;
            ++cam_->frames;
            if (record_) record_(QStringLiteral("video:take"));
            const int w = cam_->deliverWidth > 0 ? cam_->deliverWidth : cam_->mode.width;
            const int h = cam_->deliverHeight > 0 ? cam_->deliverHeight : cam_->mode.height;
            // frames is incremented first, so the source sees 1 for the first frame, and the
            // default frame's seed changes with every frame taken.
            if (cam_->source) return cam_->source(cam_->frames, w, h);
            return simFrame(w, h, w / 2.0, h / 2.0, 20000, static_cast<std::uint64_t>(cam_->frames));
        }
        QString lastError() const override { return error_; }
        int lastErrorCode() const override { return code_; }

    private:
        std::shared_ptr<FakeCamera> cam_;
        Recorder record_;
        bool requested_ = false;
        int polls_ = 0;
        QString error_;
        int code_ = 0;
    };

    std::vector<std::shared_ptr<FakeCamera>> cameras_;
    Recorder record_;
};

} // namespace orrinel::test
