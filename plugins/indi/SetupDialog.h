#pragma once
// The plug-in's setup dialog (cap_Setup, tele_Setup): server, devices, chip and pulse route.
// Modal; true when the user pressed OK, and `settings` then holds the new values.

#include "IndiSettings.h"

#include <string>
#include <vector>

namespace orrinel::indi {

bool runSetupDialog(IndiSettings& settings, const std::vector<std::string>& cameras,
                    const std::vector<std::string>& mounts);

} // namespace orrinel::indi
