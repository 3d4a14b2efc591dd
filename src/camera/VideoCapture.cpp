#include "camera/VideoCapture.h"

#include "app/AppContext.h"

namespace orrinel {

void VideoCapture::ListVfwDrivers() {}
void VideoCapture::DirectXInit() {}
void VideoCapture::mControlClick(int) {}
void VideoCapture::clearCaptureCallbacks() {}
void VideoCapture::CloseVfwCapture() {}
void VideoCapture::closeDirectXDevice(int) {}
// No video device yet: a requested frame is dropped.
void VideoCapture::DOWFWPIC() {
    ctx_.g.picval = 0;
}
void VideoCapture::DODIRECTXPIC() {
    ctx_.g.picval = 0;
}

} // namespace orrinel
