/*
 * Checks whether a library can be loaded. linuxLibraryFor maps a Windows library name to a Linux
 * file or library name, and openLibrary loads it. DllAvailable then optionally looks up one
 * symbol, logs the handle and address, and closes the handle again. The result therefore shows
 * only that loading worked at the moment of the call.
 */
#include "settings/DllAvailable.h"

#include "camera/PluginLibrary.h"
#include "ui/DebugLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace orrinel {

namespace {

// Beside the executable and in the install prefix first, like the Windows program folder, then
// whatever the system's dynamic loader finds.
void* openLibrary(const QString& file) {
    if (file.isEmpty()) return nullptr;
    // A name with a slash is a path and is opened as given, with no folder search.
    if (file.contains(QLatin1Char('/')))
        return dlopen(QFile::encodeName(file).constData(), RTLD_LAZY | RTLD_LOCAL);
    for (const QString& folder : PluginLibrary::pluginFolders()) {
        const QString candidate = QDir(folder).filePath(file);
        // Missing candidates are skipped; a candidate that exists but fails to load falls through
        // to the next folder.
        if (!QFileInfo(candidate).isFile()) continue;
        if (void* handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_LAZY | RTLD_LOCAL))
            return handle;
    }
    // A bare name lets the system's dynamic loader search its own path.
    return dlopen(QFile::encodeName(file).constData(), RTLD_LAZY | RTLD_LOCAL);
}

QString asNumber(const void* pointer) {
    return QString::number(reinterpret_cast<quintptr>(pointer));
}

} // namespace

QString linuxLibraryFor(const QString& name) {
    const QString lower = name.toLower();
    // An empty result, when no plug-in file is found, makes openLibrary return null.
    if (lower == QLatin1String("interface.dll"))
        return PluginLibrary::findPluginFile(PluginLibrary::overridePath());
    if (lower == QLatin1String("videocapturelib.dll")) return QStringLiteral("libv4l2.so.0");
    if (lower == QLatin1String("eoscamera.dll")) return QStringLiteral("libgphoto2.so.6");
    // The suffix is cut from the name as given, so "Foo.dll" gives "libFoo.so" with its case kept.
    if (lower.endsWith(QLatin1String(".dll")) && !name.contains(QLatin1Char('/')))
        return QStringLiteral("lib") + name.left(name.size() - 4) + QStringLiteral(".so");
    return name;
}

bool DllAvailable(DebugLogger& log, const QString& name, const QString& function) {
    void* handle = openLibrary(linuxLibraryFor(name));
    log.DebugLog(QStringLiteral("dllname: ") + name + QStringLiteral(" = ") + asNumber(handle));
    bool available = handle != nullptr;
    if (!function.isEmpty()) {
        void* address = handle ? dlsym(handle, function.toLatin1().constData()) : nullptr;
        log.DebugLog(QStringLiteral("dllname: ") + name + QStringLiteral(" Function: ") + function +
                     QStringLiteral(" = ") + asNumber(address));
        // Both the library and the symbol must be found.
        available = available && address != nullptr;
    }
    if (handle) dlclose(handle);
    log.DebugLog(name + (available ? QStringLiteral(" DLL exists!") : QStringLiteral(" DLL NOT existing")));
    return available;
}

} // namespace orrinel
