#pragma once
// Where a dither asked by an automation client moves the lock position: within `amount` pixels
// of the position chosen at the guide start in each axis (or, RA only, along the RA axis of the
// image, turned by the camera angle), kept 5 pixels inside the frame as the guide window's own
// dither does. r1, r2 are independent uniform numbers in [0, 1).

namespace orrinel {

struct DitherInput {
    double originX = 0.0, originY = 0.0; // the guide-start position
    double amount = 0.0;                 // pixels
    bool raOnly = false;
    double cameraAngle = 0.0; // degrees
    int width = 0, height = 0;
    double r1 = 0.5, r2 = 0.5;
};

struct DitherTarget {
    float x = 0.0f;
    float y = 0.0f;
};

DitherTarget ditherTarget(const DitherInput& in);

} // namespace orrinel
