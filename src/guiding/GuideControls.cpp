/*
 * Takes one snapshot of the guide-window and adaptive-filter controls. Each value is read with its
 * start value as fallback and clamped to its range, so an unset control or a stray value still
 * yields a usable number.
 */
#include "guiding/GuideControls.h"

#include "settings/GuideSettings.h"
#include "ui/ControlModel.h"

#include <algorithm>

namespace orrinel {

GuideControlValues readGuideControls(const ControlModel& f6, const ControlModel& f8,
                                     const GuideSettings& settings) {
    GuideControlValues v;
    // While the frame has never been set, its visibility defaults to the CheckGuideimmediatelly
    // setting.
    v.active = f6.isVisible(form6::kFrameAggressivness, settings.CheckGuideimmediatelly);
    v.AggressivRA = std::clamp(f6.value(form6::kAggressivRA, 50), 0, 100);
    v.AgressivDE = std::clamp(f6.value(form6::kAgressivDE, 50), 0, 100);
    v.dynamic = f6.isChecked(form6::kCheckDynamic);
    v.averRA = std::clamp(f6.value(form6::kUpDownAverRA, 1), 1, 19);
    v.averDE = std::clamp(f6.value(form6::kUpDownAverDE, 1), 1, 19);
    const auto alpha = [&f8](const QString& name) {
        return static_cast<float>(
                   std::clamp(f8.value(name, form8::kAlphaStart), form8::kAlphaMin, form8::kAlphaMax)) /
               5000.0f;
    };
    v.alphaRA = alpha(form8::kSliderAlphaRA);
    v.alphaDEC = alpha(form8::kSliderAlphaDEC);
    return v;
}

} // namespace orrinel
