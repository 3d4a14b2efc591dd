#pragma once
// Keeps the focus in a text box until its text is accepted: leaving it with a text that is not
// beeps, puts the focus back and selects the text.
//
//   keepFocusUntil(latitude, [](const QString& t) { return DriftAlignment::angleAccepted(t); });

#include <functional>

class QLineEdit;
class QString;

namespace orrinel {

void keepFocusUntil(QLineEdit* box, std::function<bool(const QString&)> accepts);

} // namespace orrinel
