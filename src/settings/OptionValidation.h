#pragma once
// The check a numeric box of the options dialog makes when the focus leaves it. A text that is
// not a number in the user's regional format, or a number outside the box's range, is refused:
// the focus stays in the box, without a message.
//
//   optionValueAccepted("Guidescope", "10")   == false   (more than 10 mm)
//   optionValueAccepted("Guidescope", "10.5") == true
//   optionValueAccepted("TextSpeedAscom", "0,5") == false under a decimal comma (rounds to 0)
//
// Boxes without a check accept anything.

#include <QString>
#include <optional>

namespace orrinel {

struct OptionRange {
    double minimum = 0;
    double maximum = 0;
    bool minimumExclusive = false; // the focal length must be more than its minimum
    bool roundFirst = false;       // the value is rounded to an integer before the check
};

// The accepted range of a box, nullopt for a box without a check.
std::optional<OptionRange> optionRange(const QString& box);
bool optionValueAccepted(const QString& box, const QString& text);

} // namespace orrinel
