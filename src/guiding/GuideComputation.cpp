#include "guiding/GuideComputation.h"

namespace orrinel {

void GuideComputation::calcguide(float dx, float dy) {
    lastDx_ = dx;
    lastDy_ = dy;
    ++calls_;
}

} // namespace orrinel
