#include "imageview/ImageSaver.h"

namespace orrinel {

void ImageSaver::saveDisplayed() {}

} // namespace orrinel
