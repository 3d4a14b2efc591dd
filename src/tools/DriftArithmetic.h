#pragma once
// The arithmetic of the drift-alignment assistant, as functions of plain values: no settings
// record, no globals, no windows. DriftAlignment strings them together once per frame.
//
//   driftHoldRA()      RA error -> ticks that hold the star in RA (fixed 40 % aggressiveness)
//   driftHoldDE()      DEC error -> ticks that centre the star in DEC (fixed 30 %)
//   driftCorrection()  DEC drift over a time -> the correction in arc minutes, by method
//   checklimra()       shortens a correction so its target point on the RA axis stays inside
//   checklimde()       the same on the DEC axis
//   driftTarget()      the target point of a correction, image pixels
//   clickedShift()     how far a clicked star lies from the reference along RA, arc minutes
//   axisLineEnds()     where the RA or DEC axis line through a point meets the image border
//
// Units: pixels, micrometres, millimetres, arc seconds, arc minutes, degrees; amounts in ticks
// of 10 ms. The star errors themselves come from guideErrors() (GuideArithmetic.h).

#include "guiding/GuideArithmetic.h"

#include <QPointF>
#include <optional>
#include <utility>

namespace orrinel {

// How the star was chosen (OptionSelectType).
enum class DriftMethod { Azimuth = 0, PoleHeight = 1, VerifyCameraAngle = 2 };

struct DriftHoldLimits {
    float deadBand = 0.0f; // minerrorRA / minerrorDE, arc seconds; a hold only strictly above
    int maxslewtime = 0;   // ticks
    bool enablePlus = true;
    bool enableMinus = true;
};

// Fixed aggressiveness of the drift assistant's holds.
inline constexpr double kDriftHoldRA = 40.0;
inline constexpr double kDriftHoldDE = 30.0;

// Integer part of errRA / LengthRA x 40, limited to +-maxslewtime; 0 when inside the dead band,
// uncalibrated (LengthRA 0), not finite, or the sense is disabled.
int driftHoldRA(double errRA, float LengthRA, const DriftHoldLimits& limits);
// Integer part of -errDE / LengthDE x 30, otherwise as driftHoldRA.
int driftHoldDE(double errDE, float LengthDE, const DriftHoldLimits& limits);

struct DriftStar {
    DriftMethod method = DriftMethod::Azimuth;
    bool inWest = false;      // OptionAltitude 1 "in West" (else "in East"), pole height
    bool inNorth = false;     // OptionAzimuth 1 "in North" (else "in South"), azimuth
    double latitude = 48.0;   // degrees
    double declination = 15.0; // of the star, degrees
};

// 228.6 = 3.81 x 60: arc minutes of misalignment per arc second per second of DEC drift.
inline constexpr double kDriftFactor = 228.6;

// The correction in arc minutes for a DEC error errDE (arc seconds) built up over t seconds:
//   pole height:  errDE x (228.6 in the West, -228.6 in the East) / t
//   azimuth and camera-angle check: sin(lat - dec) x errDE x (228.6 in the North, -228.6 in
//   the South) / t / cos(dec).
// Nothing while t is not positive (or the result is not finite, a star at a pole).
std::optional<double> driftCorrection(double errDE, double t, const DriftStar& star);

// Image geometry the drawing needs.
struct DriftView {
    GuideOptics optics;
    int ImageWidth = 0;
    int ImageHeight = 0;
};

// Pixels per arc second along x and y: guidescope / 206 / pixel size.
double pixelsPerArcsecX(const GuideOptics& optics);
double pixelsPerArcsecY(const GuideOptics& optics);

// The target of a correction of r arc seconds from (xoff, yoff): along the RA axis for the
// azimuth method (x - kx r cos a, y - ky r sin a), along the DEC axis otherwise
// (x + kx r sin a, y - ky r cos a).
QPointF driftTarget(DriftMethod method, double r, double xoff, double yoff, const GuideOptics& optics);

// r shortened, in at most 10 rounds, until the target point of driftTarget() lies at least
// `dist` pixels inside the image. checklimra is the RA-axis form, checklimde the DEC-axis one.
// A direction that cannot be shortened (the axis parallel to the violated border) gives 0.
double checklimra(double rsoll, double dist, double xoff, double yoff, const DriftView& view);
double checklimde(double rsoll, double dist, double xoff, double yoff, const DriftView& view);
// The one the method draws with: checklimra for azimuth, checklimde otherwise.
double limitTarget(DriftMethod method, double rsoll, double dist, double xoff, double yoff, const DriftView& view);

// The shift of a clicked star from the reference along the RA axis, in arc minutes:
// -206 / guidescope x ((Xsoll - x) px cos a + (Ysoll - y) py sin a) / 60. 0 when the optics are
// unusable.
double clickedShift(double Xsoll, double Ysoll, double x, double y, const GuideOptics& optics);

// The two ends of the RA-axis line (ra true: direction of slope tan a) or the DEC-axis line
// (perpendicular) through (x, y), where it meets the image border. At a camera angle of exactly
// 90 or 270 degrees the RA line is vertical and the DEC line horizontal.
std::pair<QPointF, QPointF> axisLineEnds(bool ra, double x, double y, const DriftView& view);

} // namespace orrinel
