#pragma once
// Loads the configuration list and the active configuration into GuideSettings.
// (The full loader with every key, default and side effect arrives with the settings issue; until
// then it only fixes configuration 1 and its file path.)

namespace orrinel {
class AppContext;

class SettingsLoader {
public:
    explicit SettingsLoader(AppContext& ctx) : ctx_(ctx) {}
    void LoadConfigurationList();
    void LoadSettings();

private:
    AppContext& ctx_;
};

} // namespace orrinel
