#include "camera/VideoCapture.h"

namespace orrinel {

void VideoCapture::ListVfwDrivers() {}
void VideoCapture::DirectXInit() {}
void VideoCapture::mControlClick(int) {}
void VideoCapture::clearCaptureCallbacks() {}
void VideoCapture::CloseVfwCapture() {}
void VideoCapture::closeDirectXDevice(int) {}

} // namespace orrinel
