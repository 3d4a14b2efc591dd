/*
 * Helpers the INDI tests build on: settings that point the plug-in at a test server, a loaded
 * plug-in with its own settings file, a full exposure-to-pixels grab, and star detection and
 * matching on grabbed pixels. load() writes indi.ini before loading the plug-in and initialising
 * the camera and mount sides, and the destructor exits the camera and unloads. grab() shares one
 * deadline across starting, waiting and reading. findStars() and medianShift() let tests compare
 * star positions between frames.
 */
#include "IndiTestSupport.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <dlfcn.h>

namespace orrinel::test {

// Tests change single fields of this afterwards, such as the port, device names or connect
// timeout.
indi::IndiSettings settingsFor(const IndiTestServer& server) {
    indi::IndiSettings s;
    s.host = "127.0.0.1";
    s.port = server.port();
    s.camera = IndiTestServer::kCcd.toStdString();
    s.mount = IndiTestServer::kTelescope.toStdString();
    s.connectTimeoutMs = 5000;
    return s;
}

bool LoadedIndiPlugin::load(const indi::IndiSettings& settings) {
    // The settings file must be on disk before cap_Init and tele_Init read configFile().
    if (!indi::saveSettings(home.file(QStringLiteral("indi.ini")).toStdString(), settings)) return false;
    if (!plugin.load(indiPluginPath())) return false;
    plugin.cap_Init(configFile());
    plugin.tele_Init(configFile());
    return true;
}

LoadedIndiPlugin::~LoadedIndiPlugin() {
    plugin.cap_Exit();
    plugin.unload();
}

std::string LoadedIndiPlugin::lastError() {
    using Fn = void (*)(char*, int32_t);
    // RTLD_NOLOAD only returns the copy already loaded, so no second instance with its own state
    // appears; the dlclose below balances the reference this adds.
    void* handle = dlopen(indiPluginPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return {};
    auto fn = reinterpret_cast<Fn>(dlsym(handle, "indi_LastError"));
    // Zeroed, so an absent indi_LastError yields an empty string.
    char text[512] = {};
    if (fn) fn(text, sizeof text);
    dlclose(handle);
    return text;
}

QString LoadedIndiPlugin::logText() const {
    QFile f(home.file(QStringLiteral("indi.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

std::optional<GrabbedFrame> LoadedIndiPlugin::grab(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Time left until the shared deadline, clamped at 0, so each later step gets only what earlier
    // ones left.
    const auto left = [&] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count()));
    };
    // StartExposure is retried until the plug-in accepts it.
    if (!waitUntil([&] { return plugin.cap_StartExposure(); }, left())) return std::nullopt;
    if (!waitUntil([&] { return !plugin.cap_IsExposing(); }, left())) return std::nullopt;
    std::optional<GrabbedFrame> out;
    waitUntil(
        [&] {
            const auto g = plugin.frameGeometry();
            if (!g) return false;
            std::vector<std::uint8_t> buffer(g->bytes());
            if (plugin.cap_ReadImage(buffer.data(), buffer.size()) != 0) return false;
            GrabbedFrame f;
            f.width = g->width;
            f.height = g->height;
            f.depth = g->depth;
            f.pixels.resize(static_cast<std::size_t>(f.width) * f.height);
            for (std::size_t i = 0; i < f.pixels.size(); ++i)
                f.pixels[i] = f.depth == 8 ? buffer[i] : static_cast<std::uint16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8));
            out = std::move(f);
            return true;
        },
        left());
    return out;
}

std::vector<Star> findStars(const GrabbedFrame& f, int maxStars) {
    std::vector<Star> stars;
    if (f.pixels.empty()) return stars;
    std::vector<std::uint16_t> sorted(f.pixels);
    // The median pixel is taken as the sky background.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::vector<double> dev(f.pixels.size());
    for (std::size_t i = 0; i < dev.size(); ++i)
        dev[i] = std::abs(f.pixels[i] - median);
    std::nth_element(dev.begin(), dev.begin() + dev.size() / 2, dev.end());
    // Median absolute deviation times 1.4826 estimates sigma, floored at 1 so a flat frame does
    // not make every pixel a star. For median 100 and MAD 2: sigma 2.97, threshold 144.5.
    const double sigma = std::max(1.0, 1.4826 * dev[dev.size() / 2]);
    const double threshold = median + 15.0 * sigma;
    constexpr int r = 4;
    // A border of r pixels keeps the 9×9 window inside the frame.
    for (int y = r; y < f.height - r; ++y) {
        for (int x = r; x < f.width - r; ++x) {
            const double v = f.at(x, y);
            if (v < threshold) continue;
            bool peak = true;
            for (int dy = -2; dy <= 2 && peak; ++dy)
                for (int dx = -2; dx <= 2 && peak; ++dx)
                    if ((dx || dy) && (f.at(x + dx, y + dy) > v || (f.at(x + dx, y + dy) == v && (dy < 0 || (dy == 0 && dx < 0)))))
                        peak = false;
            if (!peak) continue;
            Star s;
            double sx = 0, sy = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    // Background-subtracted flux, clamped at 0, weights the centroid over the 9×9
                    // window.
                    const double w = std::max(0.0, f.at(x + dx, y + dy) - median);
                    s.flux += w;
                    sx += w * (x + dx);
                    sy += w * (y + dy);
                }
            if (s.flux <= 0) continue;
            s.x = sx / s.flux;
            s.y = sy / s.flux;
            stars.push_back(s);
        }
    }
    // Brightest first, then only maxStars kept.
    std::sort(stars.begin(), stars.end(), [](const Star& a, const Star& b) { return a.flux > b.flux; });
    if (static_cast<int>(stars.size()) > maxStars) stars.resize(static_cast<std::size_t>(maxStars));
    return stars;
}

std::optional<std::pair<double, double>> medianShift(const std::vector<Star>& a, const std::vector<Star>& b,
                                                     double maxDistance) {
    std::vector<double> dx, dy;
    for (const Star& s : a) {
        const Star* best = nullptr;
        // Only b stars closer than maxDistance can match; the nearest one wins.
        double bestD = maxDistance;
        for (const Star& t : b) {
            const double d = std::hypot(t.x - s.x, t.y - s.y);
            if (d < bestD) {
                bestD = d;
                best = &t;
            }
        }
        if (best) {
            dx.push_back(best->x - s.x);
            dy.push_back(best->y - s.y);
        }
    }
    // At least three matches are required, and the median keeps a few wrong pairings from moving
    // the shift.
    if (dx.size() < 3) return std::nullopt;
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    return std::make_pair(median(dx), median(dy));
}

} // namespace orrinel::test
