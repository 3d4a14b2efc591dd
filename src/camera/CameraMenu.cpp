/*
 * Routes a click on the Camera menu's control array to the capture driver selected in the
 * settings. Afterwards, for any driver, the dark frame is discarded and the profile is flagged for
 * recalculation.
 */
#include "camera/CameraMenu.h"

#include "app/AppContext.h"
#include "camera/CooledCamera.h"
#include "camera/ExposureControl.h"
#include "camera/PluginCamera.h"
#include "camera/VideoCapture.h"

namespace orrinel {

void mControl_Click(AppContext& ctx, int index) {
    switch (ctx.settings.CaptureDriver) {
    case CapturePlugin:
        ctx.pluginCamera->mControlClick(index);
        break;
    case CaptureVideo:
    case CaptureDirectX:
        ctx.video->mControlClick(index);
        break;
    case CaptureCooled:
        ctx.cooledCamera->mControlClick(index);
        break;
    default:
        break;
    }
    ctx.exposure->discardDarkFrame(false);
    ctx.g.recalcprofile = true;
}

} // namespace orrinel
