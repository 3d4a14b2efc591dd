#include "camera/CooledCamera.h"

namespace orrinel {

void CooledCamera::gettempinfo() { ++tempPolls_; }

} // namespace orrinel
