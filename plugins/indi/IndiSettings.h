#pragma once
// The INDI plug-in's own settings: which server to talk to and which of its devices to use.
//
// They live in "indi.ini" in the settings folder (beside the configuration file Orrinel names in
// cap_Init / tele_Init), in one section [INDI]:
//
//   Host=localhost          server name or address (the computer at the telescope)
//   Port=7624               its TCP port
//   Camera=CCD Simulator    camera device; empty: the first device that is a camera
//   Chip=0                  0 the main sensor, 1 the camera's guide head
//   Mount=Telescope Simulator  mount device; empty: the first device that is a mount
//   PulsesVia=0             0 the mount's timed guide properties, 1 the camera's guide port
//   ConnectTimeoutMs=5000   longest wait of a connect for the server and the devices
//   PulseGraceMs=3000       a pulse still reported busy this long after it should have ended
//                           counts as ended (and is logged)
//   PixelWidth, PixelHeight the camera's pixel size (micrometres) as last seen, so Orrinel has
//                           it before the camera is connected
//
// Reading never fails: a missing or unreadable file gives the defaults, a bad value its key's
// default. Writing replaces the file as a whole through a temporary file and a rename.

#include <string>

namespace orrinel::indi {

enum class Chip { Main = 0, GuideHead = 1 };
enum class PulseRoute { Mount = 0, CameraPort = 1 };

struct IndiSettings {
    std::string host = "localhost";
    int port = 7624;
    std::string camera;
    Chip chip = Chip::Main;
    std::string mount;
    PulseRoute pulsesVia = PulseRoute::Mount;
    int connectTimeoutMs = 5000;
    int pulseGraceMs = 3000;
    double pixelWidthUm = 0.0;
    double pixelHeightUm = 0.0;

    bool operator==(const IndiSettings&) const = default;
    // The part that decides which server the plug-in talks to.
    bool sameServer(const IndiSettings& o) const { return host == o.host && port == o.port; }
};

constexpr const char* kSettingsFileName = "indi.ini";

// The settings file for a configuration file path: indi.ini in the same folder.
std::string settingsPathFor(const std::string& configFile);

IndiSettings loadSettings(const std::string& path);
// False when the file could not be written (the old one is then left as it was).
bool saveSettings(const std::string& path, const IndiSettings& settings);

} // namespace orrinel::indi
