#pragma once
// Helpers of the INDI plug-in tests: the plug-in loaded through the program's own loader with
// settings of the test's choosing, bounded waits, frames grabbed through the contract, and stars
// found in them.

#include "IndiTestServer.h"

#include "IndiSettings.h"
#include "camera/PluginLibrary.h"
#include "support/TempHome.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace orrinel::test {

inline QString indiPluginPath() {
    return QStringLiteral(ORRINEL_BIN_DIR "/indi/interface.so");
}

// Polls `done` every 10 ms for at most timeoutMs; true when it came true.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

struct GrabbedFrame {
    int width = 0;
    int height = 0;
    int depth = 0;
    std::vector<std::uint16_t> pixels; // 8-bit frames widened
    double at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct Star {
    double x = 0;
    double y = 0;
    double flux = 0;
};

// The plug-in in a settings folder of its own.
class LoadedIndiPlugin {
public:
    // Writes indi.ini and loads the plug-in; cap_Init and tele_Init as the program calls them.
    bool load(const indi::IndiSettings& settings);
    ~LoadedIndiPlugin();

    // One exposure through the contract: start, poll until it is over, size queries, read
    // (retried as the program does). nullopt when no frame came within timeoutMs.
    std::optional<GrabbedFrame> grab(int timeoutMs = 15000);
    std::string lastError();
    QString logText() const; // indi.log
    QString configFile() const { return home.file(QStringLiteral("config1.ini")); }

    TempHome home;
    PluginLibrary plugin;
};

// Stars well above the background, brightest first (centroids of 9x9 boxes).
std::vector<Star> findStars(const GrabbedFrame& frame, int maxStars = 40);
// Median shift of the stars of `a` to the nearest ones of `b` (within maxDistance pixels);
// nullopt when fewer than 3 stars match.
std::optional<std::pair<double, double>> medianShift(const std::vector<Star>& a, const std::vector<Star>& b,
                                                     double maxDistance = 40.0);

// indi::IndiSettings for a test server: its port, the simulators by name.
indi::IndiSettings settingsFor(const IndiTestServer& server);

} // namespace orrinel::test
