/*
 * Loads the camera and mount plug-in with dlopen and exposes each contract entry point as a member
 * that resolves its symbol with dlsym on demand. Every member goes through `call` or `callVoid`,
 * which rely on `entry()`. `entry()` loads the library by itself on the first call of a run if no
 * explicit `load()` came first. It then looks up the symbol and logs each missing name once per
 * load. The call wrappers catch C++ exceptions and answer a fallback value. `readText`,
 * `frameGeometry` and `cap_ReadImage` add size checks so plug-in answers never size or overrun a
 * caller's buffer.
 */
#include "camera/PluginLibrary.h"

#include "orrinel_plugin.h"
#include "platform/SettingsFolder.h"
#include "ui/DebugLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <vector>

namespace orrinel {

namespace {

// Every entry point of the contract, for the report of what a library lacks.
constexpr std::array kEntryPoints = {
    "cap_IsCamDriver",
    "cap_GetName",
    "cap_GetInfo",
    "cap_Init",
    "cap_HasSetup",
    "cap_Setup",
    "cap_HasFormatSettings",
    "cap_FormatSettings",
    "cap_CanSubframes",
    "cap_CanCooling",
    "cap_CanChangeExpouretime",
    "cap_CanChangeGain",
    "cap_AspectX",
    "cap_AspectY",
    "cap_Connect",
    "cap_GetWidth",
    "cap_GetHeight",
    "cap_outputdepth",
    "cap_SetExposureTime",
    "cap_SetGain",
    "cap_StartExposure",
    "cap_IsExposing",
    "cap_ReadImage",
    "cap_SetSubframe",
    "cap_KillSubframe",
    "cap_Close",
    "cap_Exit",
    "cap_IsColored",
    "cap_IsConnected",
    "tele_IsTeleDriver",
    "tele_GetName",
    "tele_GetInfo",
    "tele_Init",
    "tele_HasSetup",
    "tele_Setup",
    "tele_Connect",
    "tele_IsConnected",
    "tele_MOVE",
    "tele_IsMovingRA",
    "tele_IsMovingDE",
    "tele_Close",
};

// Room far beyond the contract's 60 bytes, so a plug-in that overruns a little writes into
// zeroed slack instead of our stack.
constexpr int kTextSlack = 1024;

// A function-local static, built at its first use and shared by every PluginLibrary in the
// process, so setOverridePath affects the automatic load of all instances.
QString& userOverridePath() {
    static QString path;
    return path;
}

// Reads at most maxChars bytes, stopping at the first zero byte. The stateless decoder keeps no
// partial sequence from an earlier call. If any byte run is invalid UTF-8, the whole text is
// reread as Latin-1: a lone 0xE9 byte becomes "é" instead of a replacement character.
QString decodeText(const char* text, int maxChars) {
    QByteArray bytes(text, static_cast<int>(qstrnlen(text, static_cast<std::size_t>(maxChars))));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8.decode(bytes);
    if (utf8.hasError()) result = QString::fromLatin1(bytes);
    return result;
}

} // namespace

PluginLibrary::PluginLibrary(DebugLogger* log) : log_(log) {}

PluginLibrary::~PluginLibrary() {
    unload();
}

void PluginLibrary::log(const QString& text) const {
    if (log_) log_->DebugLog(text);
}

void PluginLibrary::logRepeating(const QString& text) const {
    if (log_) log_->DebugLogRepeating(text);
}

// Gives a line such as "Plug-in call failed: cap_ReadImage - text" for a std::exception, or just
// the name for any other thrown value. The same line goes to the log and to the failure handler,
// if one is set.
void PluginLibrary::callFailed(const char* name, const QString& what) {
    const QString line = QStringLiteral("Plug-in call failed: ") + QLatin1String(name) +
                         (what.isEmpty() ? QString() : QStringLiteral(" - ") + what);
    logRepeating(line);
    if (onFailure_) onFailure_(line);
}

// Unloading first closes any earlier handle and forgets which missing names were reported. Setting
// autoLoadTried_ even on failure keeps entry() from later replacing this choice with the default
// search.
bool PluginLibrary::load(const QString& path) {
    unload();
    autoLoadTried_ = true; // an explicit choice, successful or not, replaces the automatic one
    if (path.isEmpty()) {
        log(QStringLiteral("Plug-in library not found (%1 in %2)")
                .arg(QLatin1String(kFileName), pluginFolders().join(QStringLiteral(", "))));
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        log(QStringLiteral("Plug-in library missing: ") + path);
        return false;
    }
    // A bare file name would send dlopen through the system library path; the user meant this file.
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    // Clearing dlerror first makes sure the text read after a failed dlopen belongs to this call.
    // RTLD_NOW resolves every undefined symbol now, so a library with unmet dependencies fails
    // here and not in the middle of a call. RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    dlerror();
    handle_ = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* error = dlerror();
        log(QStringLiteral("Plug-in library cannot be loaded: ") + path + QStringLiteral(" - ") +
            QString::fromLocal8Bit(error ? error : "unknown error"));
        return false;
    }
    // path_ is set only after a successful dlopen. The missing names listed in this load line are
    // not put in reportedMissing_, so entry() logs each one again at its first use.
    path_ = info.absoluteFilePath();
    const QStringList missing = missingEntryPoints();
    log(QStringLiteral("Plug-in library loaded: ") + path_ +
        (missing.isEmpty() ? QString()
                           : QStringLiteral(" (missing: ") + missing.join(QStringLiteral(", ")) + ')'));
    return true;
}

// autoLoadTried_ is left as it is, so after an unload the next entry-point call finds no handle
// and does not load again on its own.
void PluginLibrary::unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
    reportedMissing_.clear();
}

QStringList PluginLibrary::pluginFolders() {
    return programDataFolders(QStringLiteral(ORRINEL_INSTALL_LIBDIR));
}

// An override is returned without checking that it exists, so the later load failure names the
// file the user chose. Otherwise the folders are searched in the order pluginFolders gives, and
// the first regular file named kFileName wins.
QString PluginLibrary::findPluginFile(const QString& overridePath) {
    if (!overridePath.isEmpty()) return overridePath;
    for (const QString& folder : pluginFolders()) {
        const QString candidate = QDir(folder).filePath(QLatin1String(kFileName));
        if (QFileInfo(candidate).isFile()) return candidate;
    }
    return {};
}

void PluginLibrary::setOverridePath(const QString& path) {
    userOverridePath() = path;
}

QString PluginLibrary::overridePath() {
    return userOverridePath();
}

// Unlike entry(), this neither loads the library nor logs a missing name.
bool PluginLibrary::hasEntryPoint(const char* name) const {
    return handle_ && dlsym(handle_, name) != nullptr;
}

// Checks the whole contract list, camera and mount names alike, whatever kind of driver the
// library is.
QStringList PluginLibrary::missingEntryPoints() const {
    QStringList missing;
    if (!handle_) return missing;
    for (const char* name : kEntryPoints)
        if (!hasEntryPoint(name)) missing << QLatin1String(name);
    return missing;
}

void* PluginLibrary::entry(const char* name) {
    // Like a library bound by name, the plug-in is loaded at its first call (once per run: a
    // file that failed to load is not tried again on every tick).
    if (!handle_ && !autoLoadTried_) {
        autoLoadTried_ = true;
        load(findPluginFile(overridePath()));
    }
    if (!handle_) return nullptr;
    void* address = dlsym(handle_, name);
    // set::insert reports true only for a name not yet in the set, so a missing entry point is
    // logged at its first lookup after each load and then stays quiet on every later tick.
    if (!address && reportedMissing_.insert(name).second)
        log(QStringLiteral("Plug-in entry point missing: ") + QLatin1String(name) +
            QStringLiteral(" (taken as 0)"));
    return address;
}

// Fn is the pointer type taken from the contract declaration, so the arguments are passed with the
// contract's exact types. The fallback is the answer both for an unresolved symbol and after a
// thrown exception. Only C++ exceptions that reach this frame are caught.
template <typename R, typename Fn, typename... Args>
R PluginLibrary::call(const char* name, R fallback, Args... args) {
    auto* fn = reinterpret_cast<Fn>(entry(name));
    if (!fn) return fallback;
    try {
        return fn(args...);
    } catch (const std::exception& e) {
        callFailed(name, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        callFailed(name, QString());
    }
    return fallback;
}

// Same path as call, without a result: a missing symbol or a thrown exception simply returns after
// logging.
template <typename Fn, typename... Args> void PluginLibrary::callVoid(const char* name, Args... args) {
    auto* fn = reinterpret_cast<Fn>(entry(name));
    if (!fn) return;
    try {
        fn(args...);
    } catch (const std::exception& e) {
        callFailed(name, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        callFailed(name, QString());
    }
}

// The plug-in writes into 1024 zeroed bytes. Forcing the last byte to zero guarantees a terminator
// even if the plug-in filled the whole buffer. Decoding then keeps bufferChars - 1 characters: 59
// for kTextChars, 49 for a 50-character tele_GetName.
QString PluginLibrary::readText(const char* name, int bufferChars) {
    std::vector<char> buffer(kTextSlack, '\0');
    callVoid<decltype(&::cap_GetName)>(name, buffer.data());
    buffer.back() = '\0';
    return decodeText(buffer.data(), bufferChars - 1);
}

// For example, 640 x 480 at 16 bits passes, while a width of 0 or a depth of 12 fails. These
// bounds cap a frame at 16384 x 16384 x 2 = 536,870,912 bytes, which fits in std::size_t.
bool PluginLibrary::validGeometry(int width, int height, int depth) {
    return width >= 1 && width <= kMaxFrameSide && height >= 1 && height <= kMaxFrameSide &&
           (depth == 8 || depth == 16);
}

// Each of the three answers is a separate plug-in call and may each trigger the automatic load. A
// refusal goes through logRepeating, so a camera that keeps reporting a bad size logs on each
// attempt.
std::optional<PluginFrameGeometry> PluginLibrary::frameGeometry() {
    PluginFrameGeometry g{cap_GetWidth(), cap_GetHeight(), cap_outputdepth()};
    if (validGeometry(g.width, g.height, g.depth)) return g;
    logRepeating(QStringLiteral("Plug-in frame size refused: Width:%1 Height:%2 Depth:%3")
                     .arg(g.width)
                     .arg(g.height)
                     .arg(g.depth));
    return std::nullopt;
}

// ---- Camera ----------------------------------------------------------------------------------

bool PluginLibrary::cap_IsCamDriver() {
    return call<orrinel_flag, decltype(&::cap_IsCamDriver)>("cap_IsCamDriver", 0) != 0;
}

QString PluginLibrary::cap_GetName() {
    return readText("cap_GetName", kTextChars);
}

QString PluginLibrary::cap_GetInfo() {
    return readText("cap_GetInfo", kTextChars);
}

bool PluginLibrary::cap_Init(const QString& configFilePath) {
    const QByteArray file = QFile::encodeName(configFilePath);
    return call<orrinel_flag, decltype(&::cap_Init)>("cap_Init", 0, mainWindow_, file.constData()) != 0;
}

bool PluginLibrary::cap_HasSetup() {
    return call<orrinel_flag, decltype(&::cap_HasSetup)>("cap_HasSetup", 0) != 0;
}

void PluginLibrary::cap_Setup() {
    callVoid<decltype(&::cap_Setup)>("cap_Setup");
}

bool PluginLibrary::cap_HasFormatSettings() {
    return call<orrinel_flag, decltype(&::cap_HasFormatSettings)>("cap_HasFormatSettings", 0) != 0;
}

void PluginLibrary::cap_FormatSettings() {
    callVoid<decltype(&::cap_FormatSettings)>("cap_FormatSettings");
}

int PluginLibrary::cap_CanSubframes() {
    return call<int32_t, decltype(&::cap_CanSubframes)>("cap_CanSubframes", 0);
}

bool PluginLibrary::cap_CanCooling() {
    return call<orrinel_flag, decltype(&::cap_CanCooling)>("cap_CanCooling", 0) != 0;
}

int PluginLibrary::cap_CanChangeExpouretime() {
    return call<int32_t, decltype(&::cap_CanChangeExpouretime)>("cap_CanChangeExpouretime", 0);
}

int PluginLibrary::cap_CanChangeGain() {
    return call<int32_t, decltype(&::cap_CanChangeGain)>("cap_CanChangeGain", 0);
}

// Both names are called through cap_AspectX's pointer type. A zero, whether from a missing symbol,
// a thrown call or the plug-in itself, returns 0 silently. Negative, infinite or NaN answers are
// logged and also give 0: an answer of -1.5 logs "cap_AspectX = -1.5".
float PluginLibrary::aspect(const char* name) {
    const float value = call<float, decltype(&::cap_AspectX)>(name, 0.0f);
    if (std::isfinite(value) && value > 0.0f) return value;
    if (value != 0.0f || std::isnan(value))
        log(QStringLiteral("Plug-in pixel size refused: ") + QLatin1String(name) + QStringLiteral(" = ") +
            QString::number(static_cast<double>(value)));
    return 0.0f;
}

float PluginLibrary::cap_AspectX() {
    return aspect("cap_AspectX");
}

float PluginLibrary::cap_AspectY() {
    return aspect("cap_AspectY");
}

int PluginLibrary::cap_Connect() {
    // A library without the entry point cannot connect: that is a failure, not "connected".
    return call<int32_t, decltype(&::cap_Connect)>("cap_Connect", -1);
}

int PluginLibrary::cap_GetWidth() {
    return call<int32_t, decltype(&::cap_GetWidth)>("cap_GetWidth", 0);
}

int PluginLibrary::cap_GetHeight() {
    return call<int32_t, decltype(&::cap_GetHeight)>("cap_GetHeight", 0);
}

int PluginLibrary::cap_outputdepth() {
    return call<int32_t, decltype(&::cap_outputdepth)>("cap_outputdepth", 0);
}

void PluginLibrary::cap_SetExposureTime(int milliseconds) {
    callVoid<decltype(&::cap_SetExposureTime)>("cap_SetExposureTime", static_cast<int32_t>(milliseconds));
}

void PluginLibrary::cap_SetGain(int gain) {
    callVoid<decltype(&::cap_SetGain)>("cap_SetGain", static_cast<int32_t>(gain));
}

bool PluginLibrary::cap_StartExposure() {
    return call<orrinel_flag, decltype(&::cap_StartExposure)>("cap_StartExposure", 0) != 0;
}

bool PluginLibrary::cap_IsExposing() {
    return call<orrinel_flag, decltype(&::cap_IsExposing)>("cap_IsExposing", 0) != 0;
}

// The handle check comes before frameGeometry, so a library that is not yet loaded is not loaded
// here. The size is asked again just before the read: 640 x 480 at 16 bits needs 614,400 bytes,
// and a 307,200-byte buffer is refused without calling the plug-in.
int PluginLibrary::cap_ReadImage(void* buffer, std::size_t bufferBytes) {
    if (!handle_) return -1;
    if (!buffer) {
        logRepeating(QStringLiteral("Plug-in frame not read: no buffer"));
        return -1;
    }
    const auto geometry = frameGeometry();
    if (!geometry) return -1;
    if (geometry->bytes() != bufferBytes) {
        logRepeating(QStringLiteral("Plug-in frame not read: %1x%2x%3 needs %4 bytes, buffer holds %5")
                         .arg(geometry->width)
                         .arg(geometry->height)
                         .arg(geometry->depth)
                         .arg(geometry->bytes())
                         .arg(bufferBytes));
        return -1;
    }
    return call<int32_t, decltype(&::cap_ReadImage)>("cap_ReadImage", -1, buffer);
}

// The bool goes to the plug-in as a flag of exactly 0 or 1.
void PluginLibrary::cap_SetSubframe(int left, int top, int width, int height, bool even) {
    callVoid<decltype(&::cap_SetSubframe)>(
        "cap_SetSubframe", static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(width),
        static_cast<int32_t>(height), static_cast<orrinel_flag>(even ? 1 : 0));
}

void PluginLibrary::cap_KillSubframe() {
    callVoid<decltype(&::cap_KillSubframe)>("cap_KillSubframe");
}

void PluginLibrary::cap_Close() {
    callVoid<decltype(&::cap_Close)>("cap_Close");
}

void PluginLibrary::cap_Exit() {
    callVoid<decltype(&::cap_Exit)>("cap_Exit");
}

bool PluginLibrary::cap_IsColored() {
    return call<orrinel_flag, decltype(&::cap_IsColored)>("cap_IsColored", 0) != 0;
}

bool PluginLibrary::cap_IsConnected() {
    return call<orrinel_flag, decltype(&::cap_IsConnected)>("cap_IsConnected", 0) != 0;
}

// ---- Mount -----------------------------------------------------------------------------------

bool PluginLibrary::tele_IsTeleDriver() {
    return call<orrinel_flag, decltype(&::tele_IsTeleDriver)>("tele_IsTeleDriver", 0) != 0;
}

// The clamp keeps the cut within 0..59 characters: 50 gives 49, and 0 or 1 gives an empty name.
QString PluginLibrary::tele_GetName(int bufferChars) {
    return readText("tele_GetName", std::clamp(bufferChars, 1, kTextChars));
}

QString PluginLibrary::tele_GetInfo() {
    return readText("tele_GetInfo", kTextChars);
}

// The encoded file name lives in a local QByteArray, so its pointer stays valid for the whole
// call.
bool PluginLibrary::tele_Init(const QString& configFilePath) {
    const QByteArray file = QFile::encodeName(configFilePath);
    return call<orrinel_flag, decltype(&::tele_Init)>("tele_Init", 0, mainWindow_, file.constData()) != 0;
}

bool PluginLibrary::tele_HasSetup() {
    return call<orrinel_flag, decltype(&::tele_HasSetup)>("tele_HasSetup", 0) != 0;
}

void PluginLibrary::tele_Setup() {
    callVoid<decltype(&::tele_Setup)>("tele_Setup");
}

int PluginLibrary::tele_Connect() {
    return call<int32_t, decltype(&::tele_Connect)>("tele_Connect", -1);
}

bool PluginLibrary::tele_IsConnected() {
    return call<orrinel_flag, decltype(&::tele_IsConnected)>("tele_IsConnected", 0) != 0;
}

// A missing or throwing tele_MOVE answers 0.
int PluginLibrary::tele_MOVE(int raMilliseconds, int decMilliseconds, bool sameTime) {
    return call<int32_t, decltype(&::tele_MOVE)>("tele_MOVE", 0, static_cast<int32_t>(raMilliseconds),
                                                 static_cast<int32_t>(decMilliseconds),
                                                 static_cast<orrinel_flag>(sameTime ? 1 : 0));
}

bool PluginLibrary::tele_IsMovingRA() {
    return call<orrinel_flag, decltype(&::tele_IsMovingRA)>("tele_IsMovingRA", 0) != 0;
}

bool PluginLibrary::tele_IsMovingDE() {
    return call<orrinel_flag, decltype(&::tele_IsMovingDE)>("tele_IsMovingDE", 0) != 0;
}

void PluginLibrary::tele_Close() {
    callVoid<decltype(&::tele_Close)>("tele_Close");
}

} // namespace orrinel
