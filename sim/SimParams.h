#pragma once
// Every parameter of the simulated camera, sky and mount, with the defaults of a typical small
// guiding set-up: a 1280x960 16-bit camera with 3.75 um pixels behind a 240 mm guide scope,
// guiding at 0.5x sidereal, 15" peak-to-peak periodic error of the RA axis over 480 s, 1.5" RMS
// image motion at 1 s.
//
// loadSimParams() reads them from the simulator's INI file (sections [Camera], [Sky], [Mount];
// see demo/simulator.ini for every key with its unit). A missing key keeps its default; a value
// that is not a number or is out of range keeps the default too and is reported in `problems`.

#include <cstdint>
#include <string>
#include <vector>

namespace orrinel::sim {

struct CameraParams {
    int width = 1280; // full frame, pixels
    int height = 960;
    int bitDepth = 16; // 8 (a video camera, a webcam) or 16 (an astronomy camera)
    double pixelWidthUm = 3.75;
    double pixelHeightUm = 3.75;
    // The sensor's response in 16-bit output: electrons per ADU at gain 0, read noise
    // (electrons RMS) and the offset (ADU).
    double electronsPerAdu = 1.0;
    double readNoise = 5.0;
    double bias = 100.0;
    // The same for 8-bit output, which goes through a video camera's much noisier amplifier:
    // the scale keeps a bright guide star below 255 at 1 s while the sky shows its noise.
    double electronsPerAdu8 = 64.0;
    double readNoise8 = 100.0;
    double bias8 = 8.0;
    double skyPerSecond = 20.0; // sky background, electrons per pixel per second
    int hotPixels = 12;
    double hotPixelPerSecond = 4000.0; // electrons per second in each hot pixel
    int exposureMs = 1000;             // until the program sets one
    int subframes = 1;                 // cap_CanSubframes answer: 0 none, 1 free rectangle
    bool noise = true;                 // false: photon and read noise off (exact test frames)

    bool operator==(const CameraParams&) const = default;
};

struct SkyParams {
    int stars = 6;                  // the guide star near the centre plus fainter ones
    double guideStarFlux = 60000.0; // electrons per second, whole star
    double faintestFlux = 3000.0;
    double fwhmArcsec = 6.0; // star image size on the sky, round whatever the pixel shape
    double defocusArcsec = 0.0; // blur of a guide camera out of focus (FWHM, added in quadrature)
    // Image motion from the atmosphere (see ImageMotion.h): RMS per axis of the star's
    // position in a 1 s exposure, the motion's correlation time, and the share of its variance
    // that all stars have in common.
    double seeingArcsec = 1.5;
    double seeingTimeS = 0.3;
    double seeingCommon = 0.8;
    std::uint64_t seed = 1; // 0: the plug-in draws a fresh one per run (and logs it)

    bool operator==(const SkyParams&) const = default;
};

struct MountParams {
    double focalLengthMm = 240.0;
    double cameraAngleDeg = 0.0; // angle of the RA direction from the image x axis, towards +y
    bool mirrorDec = false;      // DEC runs the other way round (odd number of mirrors)
    double guideRateRA = 0.5;    // fraction of sidereal
    double guideRateDE = 0.5;
    double declinationDeg = 30.0;      // of the guide star; RA motion on the sky scales with its cosine
    double periodicErrorArcsec = 15.0; // peak to peak, of the RA axis (on the sky: x cos dec)
    double periodicErrorPeriodS = 480.0;
    double polarDriftArcsecPerMin = 0.3; // DEC drift from polar misalignment
    // Polar misalignment as it happens: the mount's axis points PolarErrorUp arc minutes above and
    // PolarErrorEast arc minutes east of the celestial pole (angles on the sky), and the guide star
    // stands at hourAngleDeg (0 on the meridian in the south, +90 in the west) when the simulation
    // starts. The DEC drift follows from the turning sky (SimMount.h); it adds to PolarDrift.
    double polarErrorUpArcmin = 0.0;
    double polarErrorEastArcmin = 0.0;
    double hourAngleDeg = 0.0;
    int backlashMs = 400;                // DEC travel lost on a reversal

    bool operator==(const MountParams&) const = default;
};

struct SimParams {
    CameraParams camera;
    SkyParams sky;
    MountParams mount;

    bool operator==(const SimParams&) const = default;
};

SimParams loadSimParams(const std::string& iniPath, std::vector<std::string>* problems = nullptr);
SimParams simParamsFromText(const std::string& iniText, std::vector<std::string>* problems = nullptr);

// Arc seconds the sky turns per second of time.
inline constexpr double kSiderealArcsecPerSecond = 15.041067;
// Arc seconds per radian.
inline constexpr double kArcsecPerRadian = 206264.806;

} // namespace orrinel::sim
