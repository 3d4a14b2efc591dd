#include "camera/CooledCamera.h"

#include "app/AppContext.h"

namespace orrinel {

void CooledCamera::gettempinfo() {
    ++tempPolls_;
}

} // namespace orrinel

namespace orrinel {
// No cooled camera yet: a requested frame is dropped.
void CooledCamera::DOSBIGPIC() {
    ctx_.g.picval = 0;
}
} // namespace orrinel
