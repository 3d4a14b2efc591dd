#include "tools/DriftAlignment.h"

namespace orrinel {

void DriftAlignment::calcdrift(float, float) {}
void DriftAlignment::drawDriftOverlay() {}
void DriftAlignment::drawAdjustTarget() {}
void DriftAlignment::measuringStarted() {}

} // namespace orrinel
