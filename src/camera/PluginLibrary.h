#pragma once
// The camera and mount plug-in library (interface.so), loaded at run time with dlopen.
//
// One PluginLibrary holds one loaded file and offers every entry point of the plug-in contract
// (plugins/include/orrinel_plugin.h) as a member of the same name. The members never fail
// loudly: a library that is not loaded, an entry point the library lacks, or a call that throws
// answers false / 0 / an empty text and leaves a line in the debug log (a missing entry point
// once per load, a throwing call every time). So callers can follow the contract's "a failing
// call counts as false or 0" without any checks of their own.
//
// Sizes a plug-in reports are not trusted: frameGeometry() checks width and height (1..16384)
// and depth (8 or 16) and refuses anything else with a log line, and cap_ReadImage() re-checks
// them against the caller's buffer right before the call, so a plug-in that changes its answer
// can never be handed a buffer smaller than the frame it announces.
//
// Texts: the plug-in writes into a generously sized, zeroed buffer; the answer is cut to the
// contract's 59 characters (49 for tele_GetName at connect) and decoded as UTF-8, or Latin-1
// when it is not valid UTF-8.
//
// The main-window handle of cap_Init and tele_Init is passed as 0: the program has no native
// window handle a plug-in could use (see setMainWindowHandle).
//
// Loading: load(path) explicitly, or let the first entry-point call load
// findPluginFile(overridePath()) by itself (tried once per run, like a library bound by name).
//
// Usage:
//   PluginLibrary plugin(&log);
//   if (plugin.load(PluginLibrary::findPluginFile(overrideSetting)) && plugin.cap_IsCamDriver()) ...

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace orrinel {

class DebugLogger;

struct PluginFrameGeometry {
    int width = 0;
    int height = 0;
    int depth = 0; // bits per pixel: 8 or 16
    std::size_t bytes() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
               static_cast<std::size_t>(depth / 8);
    }
};

class PluginLibrary {
public:
    // The file name the program looks for in its plug-in folders.
    static constexpr const char* kFileName = "interface.so";
    static constexpr int kMaxFrameSide = 16384;
    static constexpr int kTextChars = 60;      // caller buffer of the contract
    static constexpr int kShortTextChars = 50; // tele_GetName at connect

    explicit PluginLibrary(DebugLogger* log = nullptr);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    void setLogger(DebugLogger* log) { log_ = log; }
    // Called with the log line of every call that threw ("Plug-in call failed: ...").
    void setFailureHandler(std::function<void(const QString&)> handler) { onFailure_ = std::move(handler); }

    // Unloads any library held, then loads `path`. False (and logged) when the file is missing
    // or is not a loadable shared object.
    bool load(const QString& path);
    void unload();
    bool isLoaded() const { return handle_ != nullptr; }
    QString path() const { return path_; }

    // Where the plug-in is: `overridePath` when it is not empty (a setting or `--plugin FILE`;
    // returned even when missing, so the load failure names it), otherwise the first existing
    // interface.so beside the executable, then in the install prefix's library folder; empty
    // when there is none.
    static QString findPluginFile(const QString& overridePath);
    static QStringList pluginFolders();
    // The plug-in file the user chose (a setting or `--plugin FILE`), for the places that look
    // for the plug-in without being handed the choice (the availability probe DllAvailable).
    // Empty: the default search.
    static void setOverridePath(const QString& path);
    static QString overridePath();

    // Opaque value passed as the main-window handle of cap_Init / tele_Init; 0 unless set.
    void setMainWindowHandle(std::intptr_t handle) { mainWindow_ = handle; }

    bool hasEntryPoint(const char* name) const;
    // Entry points of the contract the loaded library does not export.
    QStringList missingEntryPoints() const;

    // Checks a reported frame size; false for anything a buffer must not be sized from.
    static bool validGeometry(int width, int height, int depth);
    // The current frame size and depth, checked; nullopt (logged) when any answer is unusable.
    std::optional<PluginFrameGeometry> frameGeometry();

    // ---- Camera entry points ----
    bool cap_IsCamDriver();
    QString cap_GetName();
    QString cap_GetInfo();
    bool cap_Init(const QString& configFilePath);
    bool cap_HasSetup();
    void cap_Setup();
    bool cap_HasFormatSettings();
    void cap_FormatSettings();
    int cap_CanSubframes();
    bool cap_CanCooling();
    int cap_CanChangeExpouretime();
    int cap_CanChangeGain();
    // Pixel size in micrometres; 0 (logged) when the answer is not a positive finite number.
    float cap_AspectX();
    float cap_AspectY();
    int cap_Connect();
    // Raw answers; use frameGeometry() before sizing anything from them.
    int cap_GetWidth();
    int cap_GetHeight();
    int cap_outputdepth();
    void cap_SetExposureTime(int milliseconds);
    void cap_SetGain(int gain);
    bool cap_StartExposure();
    bool cap_IsExposing();
    // 0 when the frame was written into `buffer`. Refused without calling the plug-in (answer
    // -1, logged) when the current frame size is invalid or does not fill `bufferBytes` exactly.
    int cap_ReadImage(void* buffer, std::size_t bufferBytes);
    void cap_SetSubframe(int left, int top, int width, int height, bool even = true);
    void cap_KillSubframe();
    void cap_Close();
    void cap_Exit();
    bool cap_IsColored();
    bool cap_IsConnected();

    // ---- Mount entry points ----
    bool tele_IsTeleDriver();
    // bufferChars: the caller's buffer of the contract (60, or 50 at connect).
    QString tele_GetName(int bufferChars = kTextChars);
    QString tele_GetInfo();
    bool tele_Init(const QString& configFilePath);
    bool tele_HasSetup();
    void tele_Setup();
    int tele_Connect();
    bool tele_IsConnected();
    int tele_MOVE(int raMilliseconds, int decMilliseconds, bool sameTime);
    bool tele_IsMovingRA();
    bool tele_IsMovingDE();
    void tele_Close();

private:
    bool autoLoadTried_ = false;
    void log(const QString& text) const;
    void logRepeating(const QString& text) const;
    void callFailed(const char* name, const QString& what);
    void* entry(const char* name);
    template <typename R, typename Fn, typename... Args> R call(const char* name, R fallback, Args... args);
    template <typename Fn, typename... Args> void callVoid(const char* name, Args... args);
    QString readText(const char* name, int bufferChars);
    float aspect(const char* name);

    DebugLogger* log_;
    void* handle_ = nullptr;
    QString path_;
    std::intptr_t mainWindow_ = 0;
    std::set<std::string> reportedMissing_;
    std::function<void(const QString&)> onFailure_;
};

} // namespace orrinel
