/*
 * Holds the accepted range of each checked numeric box of the options dialog and tests a box's
 * text against it: parse in the regional format, round when the box asks for it, then compare with
 * both bounds.
 */
#include "settings/OptionValidation.h"

#include "platform/RegionalNumber.h"
#include "settings/ConfigReader.h"

#include <QHash>

namespace orrinel {

// The lookup is exact and case-sensitive, matching the dialog's box names as they are spelled
// (MinerrorRA beside MinErrorDE); any other name gets nullopt and is accepted.
std::optional<OptionRange> optionRange(const QString& box) {
    static const QHash<QString, OptionRange> ranges = {
        {QStringLiteral("Guidescope"), {10, 1000000, true, false}},
        {QStringLiteral("MinerrorRA"), {0, 1000}},
        {QStringLiteral("MinErrorDE"), {0, 1000}},
        {QStringLiteral("TextDelay"), {0, 60000}},
        {QStringLiteral("MaxSlew"), {10, 60000}},
        {QStringLiteral("TextLimit"), {0, 1000}},
        {QStringLiteral("PixelX"), {0, 100}},
        {QStringLiteral("PixelY"), {0, 100}},
        {QStringLiteral("TextMaxExposure"), {0, 600}},
        {QStringLiteral("TextRAMoveTime"), {10, 32000}},
        {QStringLiteral("TextDEMoveTime"), {10, 32000}},
        {QStringLiteral("TextCalCycles"), {1, 10}},
        {QStringLiteral("Textdither"), {0, 100}},
        {QStringLiteral("TextSpeedAscom"), {1, 500, false, true}},
    };
    const auto it = ranges.constFind(box);
    if (it == ranges.cend()) return std::nullopt;
    return *it;
}

bool optionValueAccepted(const QString& box, const QString& text) {
    const std::optional<OptionRange> range = optionRange(box);
    if (!range) return true;
    std::optional<double> value = regionalToNumber(text);
    if (!value) return false;
    // Rounding is half to even: for TextSpeedAscom, 0.5 becomes 0 and is refused, while 1.5 and
    // 2.5 both become 2 and pass.
    if (range->roundFirst) value = roundHalfEven(*value);
    // For Guidescope, 10 fails the strict minimum while 10.01 passes; all other boxes include
    // their minimum, and every maximum is inclusive.
    const bool aboveMinimum = range->minimumExclusive ? *value > range->minimum : *value >= range->minimum;
    return aboveMinimum && *value <= range->maximum;
}

} // namespace orrinel
