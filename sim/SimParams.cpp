/*
 * Reads the simulator's parameters by laying each INI key over the defaults of a fresh SimParams.
 * Reader range-checks each value: an absent key leaves the default silently, and an invalid one
 * keeps the default and adds a line to `problems` when a list is given. read() covers the Camera,
 * Sky and Mount sections in turn. The two public functions differ only in where the text comes
 * from.
 */
#include "sim/SimParams.h"

#include "sim/SimIni.h"

#include <cmath>

namespace orrinel::sim {

namespace {

class Reader {
public:
    Reader(const SimIni& ini, std::vector<std::string>* problems) : ini_(ini), problems_(problems) {}

    void number(const char* section, const char* key, double& field, double min, double max) {
        // Absence is checked through text() so a missing key is not reported; a present but
        // non-numeric, infinite or out-of-range value is.
        if (!ini_.text(section, key)) return;
        const auto value = ini_.number(section, key);
        if (!value || !std::isfinite(*value) || *value < min || *value > max) {
            report(section, key);
            return;
        }
        field = *value;
    }

    void integer(const char* section, const char* key, int& field, int min, int max) {
        // Goes through number() as a double and is rounded: "12.6" gives 13, and an untouched
        // default survives the round trip unchanged.
        double value = field;
        number(section, key, value, min, max);
        field = static_cast<int>(std::lround(value));
    }

    void flag(const char* section, const char* key, bool& field) {
        // Any number from 0 to 1 is accepted; 0.5 and above mean true, so "0.7" is true and "yes"
        // is reported.
        double value = field ? 1 : 0;
        number(section, key, value, 0, 1);
        field = value >= 0.5;
    }

    void report(const char* section, const char* key) {
        // Reads, for example, "[Camera] BitDepth = 12 is not valid; default kept".
        if (problems_)
            problems_->push_back(std::string("[") + section + "] " + key + " = " +
                                 ini_.text(section, key).value_or("") + " is not valid; default kept");
    }

private:
    const SimIni& ini_;
    std::vector<std::string>* problems_;
};

SimParams read(const SimIni& ini, std::vector<std::string>* problems) {
    SimParams p;
    Reader r(ini, problems);
    CameraParams& c = p.camera;
    r.integer("Camera", "Width", c.width, 1, 16384);
    r.integer("Camera", "Height", c.height, 1, 16384);
    r.integer("Camera", "BitDepth", c.bitDepth, 8, 16);
    // The range 8..16 still admits values such as 12, so the depth is checked on its own and set
    // to 16.
    if (c.bitDepth != 8 && c.bitDepth != 16) {
        r.report("Camera", "BitDepth");
        c.bitDepth = 16;
    }
    r.number("Camera", "PixelWidth", c.pixelWidthUm, 0.5, 100);
    r.number("Camera", "PixelHeight", c.pixelHeightUm, 0.5, 100);
    r.number("Camera", "ElectronsPerADU", c.electronsPerAdu, 0.01, 1000);
    r.number("Camera", "ReadNoise", c.readNoise, 0, 1000);
    r.number("Camera", "Bias", c.bias, 0, 60000);
    r.number("Camera", "ElectronsPerADU8", c.electronsPerAdu8, 0.01, 100000);
    r.number("Camera", "ReadNoise8", c.readNoise8, 0, 100000);
    r.number("Camera", "Bias8", c.bias8, 0, 250);
    r.number("Camera", "SkyBackground", c.skyPerSecond, 0, 1e6);
    r.integer("Camera", "HotPixels", c.hotPixels, 0, 10000);
    r.number("Camera", "HotPixelRate", c.hotPixelPerSecond, 0, 1e7);
    r.integer("Camera", "Exposure", c.exposureMs, 0, 3600000);
    r.integer("Camera", "Subframes", c.subframes, 0, 1);
    r.flag("Camera", "Noise", c.noise);

    SkyParams& s = p.sky;
    r.integer("Sky", "Stars", s.stars, 0, 1000);
    r.number("Sky", "GuideStarFlux", s.guideStarFlux, 0, 1e9);
    r.number("Sky", "FaintestFlux", s.faintestFlux, 0, 1e9);
    r.number("Sky", "StarFWHM", s.fwhmArcsec, 0.1, 600);
    r.number("Sky", "Defocus", s.defocusArcsec, 0, 600);
    r.number("Sky", "Seeing", s.seeingArcsec, 0, 60);
    r.number("Sky", "SeeingTime", s.seeingTimeS, 0.01, 100);
    r.number("Sky", "SeeingCommon", s.seeingCommon, 0, 1);
    // Read as a double so the range check applies; the cast drops any fraction, so 12.9 gives seed
    // 12.
    double seed = static_cast<double>(s.seed);
    r.number("Sky", "Seed", seed, 0, 4294967295.0);
    s.seed = static_cast<std::uint64_t>(seed);

    MountParams& m = p.mount;
    r.number("Mount", "FocalLength", m.focalLengthMm, 10, 20000);
    r.number("Mount", "CameraAngle", m.cameraAngleDeg, -360, 360);
    r.flag("Mount", "MirrorDEC", m.mirrorDec);
    r.number("Mount", "GuideRateRA", m.guideRateRA, 0, 10);
    r.number("Mount", "GuideRateDE", m.guideRateDE, 0, 10);
    r.number("Mount", "Declination", m.declinationDeg, -89.9, 89.9);
    r.number("Mount", "PeriodicError", m.periodicErrorArcsec, 0, 3600);
    r.number("Mount", "PeriodicErrorPeriod", m.periodicErrorPeriodS, 1, 86400);
    r.number("Mount", "PolarDrift", m.polarDriftArcsecPerMin, -600, 600);
    r.number("Mount", "PolarErrorUp", m.polarErrorUpArcmin, -600, 600);
    r.number("Mount", "PolarErrorEast", m.polarErrorEastArcmin, -600, 600);
    r.number("Mount", "HourAngle", m.hourAngleDeg, -180, 180);
    // Backlash is in milliseconds of guiding, the unit SimMount uses for DEC play.
    r.integer("Mount", "Backlash", m.backlashMs, 0, 60000);
    return p;
}

} // namespace

SimParams loadSimParams(const std::string& iniPath, std::vector<std::string>* problems) {
    // An unreadable file yields an empty SimIni, so the result is all defaults and no problems are
    // reported.
    return read(SimIni::fromFile(iniPath), problems);
}

SimParams simParamsFromText(const std::string& iniText, std::vector<std::string>* problems) {
    return read(SimIni::fromText(iniText), problems);
}

} // namespace orrinel::sim
