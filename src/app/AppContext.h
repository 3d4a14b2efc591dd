#pragma once
// Everything one run of the program shares: the settings record, the global state, the outside
// world's services, the main window's control states, and the subsystem engines.
//
// Construction order: services first (given by the caller, so tests pass fakes), then the
// engines, each of which keeps a reference to the context. Engines call each other through it
// (ctx.frameCycle->DoPicture()), on the UI thread only.

#include "app/Globals.h"
#include "imagelib/ImageLib.h"
#include "settings/GuideSettings.h"
#include "ui/ControlModel.h"
#include "ui/DebugLogger.h"
#include "ui/Language.h"

#include <QString>
#include <memory>

namespace orrinel {

class Clock;
class Prompts;
class ParallelPort;
class PluginLibrary;
class FrameCycle;
class MoveExecutor;
class MountConnection;
class VideoCapture;
class PluginCamera;
class CooledCamera;
class SettingsLoader;
class GuideLog;
class StarMeasurement;
class GuideComputation;
class GuideControl;
class GuidePanel;
class PictureView;
class ImageSaver;
class DriftAlignment;
class FocusAssistant;
class ExposureControl;
class WebcamLines;
class CalibrationRun;
class CalibrationResult;
class PromptGate;
class Automation;

struct Paths {
    QString programFolder;    // the settings folder
    QString SettingsFilePath; // programFolder/settings.ini
    QString ConfigFilePath;   // programFolder/configN.ini of the active configuration
    QString pluginOverride;   // --plugin FILE, "" for the default search
    QString helpFolder;       // HTML help, found beside the executable or installed
};

struct Services {
    Clock& clock;
    Prompts& prompts;
    ParallelPort& parallelPort;
};

class AppContext {
public:
    explicit AppContext(Services services);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // Short forms used everywhere.
    void DebugLog(const QString& text) { log.DebugLog(text); }
    QString GetLanguageText(const QString& section, const QString& key, const QString& defaultText) const {
        return language.GetLanguageText(section, key, defaultText);
    }
    // The status text in the main window's fourth status-bar panel; empty hides the panel.
    void ShowStatus(const QString& text);

    Clock& clock;

private:
    // Passes the caller's prompts on, or answers them while an automation client drives.
    std::unique_ptr<PromptGate> promptGate_;

public:
    Prompts& prompts;
    ParallelPort& parallelPort;

    Paths paths;
    GuideSettings settings;
    Globals g;
    DebugLogger log;
    Language language;
    ControlModel form1; // the main window's controls
    ControlModel form6; // the guide window's controls
    ControlModel form7; // the guide-star selection window's controls
    ControlModel form8; // the adaptive-filter window's controls
    ControlModel form4; // the calibration result window's controls
    ImageLib imagelib;

    std::unique_ptr<PluginLibrary> plugin;
    std::unique_ptr<SettingsLoader> settingsLoader;
    std::unique_ptr<MountConnection> mount;
    std::unique_ptr<MoveExecutor> moves;
    std::unique_ptr<VideoCapture> video;
    std::unique_ptr<PluginCamera> pluginCamera;
    std::unique_ptr<CooledCamera> cooledCamera;
    std::unique_ptr<FrameCycle> frameCycle;
    std::unique_ptr<GuideLog> guideLog;
    std::unique_ptr<StarMeasurement> measurement;
    std::unique_ptr<GuideComputation> guideComputation;
    std::unique_ptr<GuidePanel> guidePanel;
    std::unique_ptr<GuideControl> guideControl;
    std::unique_ptr<PictureView> pictureView;
    std::unique_ptr<ImageSaver> imageSaver;
    std::unique_ptr<DriftAlignment> drift;
    std::unique_ptr<FocusAssistant> focus;
    std::unique_ptr<ExposureControl> exposure;
    std::unique_ptr<WebcamLines> webcamLines;
    std::unique_ptr<CalibrationResult> calibrationResult;
    std::unique_ptr<CalibrationRun> calibration;
    std::unique_ptr<Automation> automation; // methods and events for automation clients
    PromptGate& promptGate() { return *promptGate_; }
};

} // namespace orrinel
