#pragma once
// Named configurations: up to five complete set-ups, each in its own configN.ini, listed with
// their names and enabled flags in settings.ini [Configuration].
//
// ConfigurationsDialog is the engine of the configurations window (Form3, "Setup
// Configurations"): names and enabled flags, Save and Abort. Saving changes names, flags and the
// Configuration menu only; the active configuration's settings are not reloaded.
//
//   ConfigurationsDialog dialog(ctx);
//   dialog.open();                  // LabelConfigName-i, TextConfigurationName-i, CheckConfiguaration-i
//   dialog.CommandSave_Click();     // writes settings.ini, then LoadConfigurationList
//
// mConfig_Click(ctx, n) is the Configuration menu: it makes configuration n the active one and
// loads it whole (optics, interfaces, calibration), as at start-up.
//
// A file that cannot be written changes nothing: Save keeps the window open and says why; a
// switch that cannot be stored stays on the configuration in use and says why.

#include "ui/ControlModel.h"

namespace orrinel {

class AppContext;

class ConfigurationsDialog {
public:
    explicit ConfigurationsDialog(AppContext& ctx) : ctx_(ctx) {}

    ControlModel& controls() { return form3_; }
    const ControlModel& controls() const { return form3_; }

    void open();
    // False when settings.ini could not be written (nothing was changed, the window stays).
    bool CommandSave_Click();
    void CommandAbort_Click() { closed_ = true; }
    bool isClosed() const { return closed_; }

private:
    AppContext& ctx_;
    ControlModel form3_;
    bool closed_ = false;
};

// The Configuration menu's item n (1..5): switches to configuration n and loads it.
void mConfig_Click(AppContext& ctx, int n);

} // namespace orrinel
