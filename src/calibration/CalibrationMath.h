#pragma once
// The arithmetic of the calibration, as functions of plain values:
//
//   VectorAngle(y, x)          the direction of a star's movement turned by 180 degrees, 0..360
//                              (a move towards +x gives 180, towards -x 360, towards +y 270)
//   MeasureVector(...)         one calibration move: the star's shift in pixels and the move time
//                              give the speed (arc seconds per second) and its angle
//   calcmove(input)            the six averaged slot vectors give the camera angle, the signed RA
//                              and DE speeds and the DE backlash, with the backlash warnings;
//                              the two directions of an axis are averaged as directions (weighted
//                              by length), so vectors on both sides of 0 degrees average near 0
//   plotOriginal / plotComputed the lines of the result window's two pictures
//
// Slots: 0 north ("DE+"), 1 south ("DE-"), 2 west ("RA+"), 3 east ("RA-"), 4 second north
// ("DE2+"), 5 second south ("DE2-"). Image pixels: x right, y down. The plate-scale constant is 206.

#include "app/MathConstants.h"

#include <array>
#include <optional>
#include <vector>

namespace orrinel {

inline constexpr int kCalSlots = 6;

double VectorAngle(double y, double x);
// `angle` moved by whole turns to within half a turn of `reference` (for sums of directions).
double sameTurn(double angle, double reference);

struct MeasuredVector {
    double distance = 0.0; // pixels
    double length = 0.0;   // arc seconds per second of move
    double angle = 0.0;    // degrees, VectorAngle convention
};

// dx, dy: star minus reference, pixels; timeMs: the move's duration; pixel sizes in micrometres,
// focal length in millimetres. A move time or focal length of 0 gives length 0.
MeasuredVector MeasureVector(double dx, double dy, double timeMs, double pixelX, double pixelY,
                             double guidescope);

struct CalcMoveInput {
    std::array<double, kCalSlots> L{}; // slot lengths
    std::array<double, kCalSlots> A{}; // slot angles
    bool EN_DE = true;
    bool EN_RA = true;
    bool Backlash = false;
    double decTimeMs = 1000.0; // TextDecTime: the DE move the backlash is measured against
    double CameraAngle = 0.0;  // kept when neither axis is calibrated
};

enum class BacklashWarning { Unsymmetric, Big, Overcompensated };

struct CalcMoveResult {
    double CameraAngle = 0.0;
    double LengthRA = 0.0;
    double LengthDE = 0.0;
    bool handedness = false;
    bool showLRA = true;
    bool showLDE = true;
    // Backlash (only with Backlash detection): mean of north and south, milliseconds.
    std::optional<double> backlashMs;
    double backlashNorthMs = 0.0;
    double backlashSouthMs = 0.0;
    int BacklashDETicks = 0;
    bool backlashRed = false; // overcompensated: the field turns light red
    std::vector<BacklashWarning> warnings; // all that apply, whether or not they are shown
    // No usable direction on an enabled axis (its two lengths sum to 0, or a result is not a
    // number): the results are not to be taken.
    bool unusable = false;
    // Both axes calibrated, but their moves shifted the star along nearly the same line (within
    // kParallelLimitDeg): no camera angle can tell RA from DEC errors.
    bool axesParallel = false;
};

inline constexpr double kParallelLimitDeg = 30.0;

CalcMoveResult calcmove(const CalcMoveInput& in);

// A line of a result picture: 3000 x 3000 units, centre (1500, 1500), y drawn upward.
struct PlotLine {
    double x1, y1, x2, y2;
    int colour; // classic 16-colour palette index
};

// The measured vectors. Empty apart from the axes when the longest enabled length is exactly 1
// (the stored defaults) or not positive.
std::vector<PlotLine> plotOriginal(const std::array<double, kCalSlots>& L, const std::array<double, kCalSlots>& A,
                                   bool EN_DE, bool EN_RA, bool Backlash);
// The computed RA and DE vectors; only the axes when both lengths are 0.
std::vector<PlotLine> plotComputed(double LRA, double LDE, double cameraAngle);

} // namespace orrinel
