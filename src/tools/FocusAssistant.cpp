#include "tools/FocusAssistant.h"

namespace orrinel {

void FocusAssistant::measure() {}

} // namespace orrinel
