#pragma once
// Loads the configuration list (settings.ini [Configuration]) and the active configuration file
// (configN.ini) into GuideSettings, and applies the side effects of a load: the Configuration
// menu, the exposure slider range, the mount interface set-up, the capture-driver choice and its
// fallbacks, the long-exposure adapter of the guide webcam, the CameraTimer menu and the
// calibration vectors. Loading never writes a file.
//
//   ctx.settingsLoader->LoadConfigurationList();  // settings.ini: names, enabled flags, number
//   ctx.settingsLoader->LoadSettings();           // configN.ini of ctx.settings.ConfigNumber
//
// Choices of ours where the file holds something unusable:
//  - ConfigNumber outside 1..5 (or not a number) uses configuration 1, which always exists, and
//    says so in the debug log; the file keeps its value until the user picks a configuration.
//  - A decimal value that is not a number takes the key's default (debug line, see ConfigReader).
//  - A port bit outside 0..7 adds nothing to its mask, and both directions of an axis on the same
//    bit give that one bit (not the sum of two equal powers of two, which would name an unrelated
//    line); both leave a warning in the debug log.
//
// The long-exposure adapters of the guide webcam (its serial port, the LXUSB box) belong to the
// camera side; the loader reaches them through LongExposureHooks, which that side (WebcamLines)
// installs when the context is built. Without hooks no serial port is open and neither adapter
// can be opened.

#include <QString>
#include <functional>

namespace orrinel {
class AppContext;

struct LongExposureHooks {
    std::function<bool()> serialPortOpen = [] { return false; };
    std::function<void()> closeSerialPort = [] {};
    // Opens COM n for the SC modification; 0 on success, otherwise an error number.
    std::function<int(int comPort)> openSerialPort = [](int) { return 8002; }; // invalid port number
    std::function<bool()> LXUSB_Open = [] { return false; };
    std::function<bool()> LXUSB_Reset = [] { return false; };
    std::function<bool()> LXUSB_LEDGreen = [] { return false; };
    std::function<bool()> LXUSB_LEDOn = [] { return false; };
};

class SettingsLoader {
public:
    explicit SettingsLoader(AppContext& ctx);

    void LoadConfigurationList();
    void LoadSettings();
    // Reads the calibration result ([Vector]) of the active configuration.
    void LoadVectors();

    void setLongExposureHooks(LongExposureHooks hooks) { hooks_ = std::move(hooks); }
    LongExposureHooks& longExposureHooks() { return hooks_; }
    // Availability probe of optional libraries (DllAvailable by default; tests replace it).
    void setLibraryProbe(std::function<bool(const QString&)> probe) { libraryAvailable_ = std::move(probe); }

private:
    void loadLongExposure();

    AppContext& ctx_;
    LongExposureHooks hooks_;
    std::function<bool(const QString&)> libraryAvailable_;
};

} // namespace orrinel
