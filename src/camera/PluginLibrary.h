#pragma once
// The camera and mount plug-in library (interface.so), loaded at run time.
// (Minimal placeholder: nothing loads yet, every entry point answers false or 0. The loader
// issue replaces this file.)

#include <QString>

namespace orrinel {

class DebugLogger;

class PluginLibrary {
public:
    explicit PluginLibrary(DebugLogger* log = nullptr) : log_(log) {}
    bool load(const QString&) { return false; }
    bool isLoaded() const { return false; }
    QString path() const { return QString(); }
    static QString findPluginFile(const QString& overridePath) { return overridePath; }

    bool cap_IsCamDriver() { return false; }
    bool cap_Init(const QString&) { return false; }
    bool cap_HasSetup() { return false; }
    bool cap_HasFormatSettings() { return false; }
    int cap_CanSubframes() { return 0; }
    bool cap_CanCooling() { return false; }
    void cap_Exit() {}

private:
    [[maybe_unused]] DebugLogger* log_;
};

} // namespace orrinel
