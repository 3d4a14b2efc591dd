#include "guiding/GuideLog.h"

namespace orrinel {

void GuideLog::close() {
    open_ = false;
}

} // namespace orrinel
