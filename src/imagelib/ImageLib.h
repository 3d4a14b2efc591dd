#pragma once
// The image-processing library: holds the current frame, stacks frames, keeps a dark frame,
// finds and measures stars and writes FITS files. (Being built out; see the image-library issue.)

namespace orrinel {

class ImageLib {
public:
    // Display scale of the image view; a NaN, infinite or non-positive factor is ignored.
    void setscalefactor(float factor);
    float scalefactor() const { return scaleFactor_; }

private:
    float scaleFactor_ = 1.0f;
};

} // namespace orrinel
