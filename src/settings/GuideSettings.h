#pragma once
// The settings record of the active configuration. One instance lives for the whole run
// (AppContext::settings); every subsystem reads it by field name. It is filled by the settings
// loader from the active configN.ini and the [Configuration] section of settings.ini.
//
// Before the first load every field is zero or empty except CaptureDriver, which is -1.
// Units are in the field comments; where the file holds another unit the loader converts
// (pixelX/pixelY: file nanometres, held micrometres; ASCOMSpeed: file arcsec/s, held deg/s;
// maxslewtime: file milliseconds, held whole 10 ms units).
//
// Booleans are plain bool here; in INI files they are 1/0 and only 1 reads as true
// (FlagFromIni / FlagToIni).

#include <QString>
#include <array>
#include <cstdint>

namespace orrinel {

// Mount interface (GuideSettings::Interface).
enum MountInterface : int {
    InterfaceAscom = 0,
    InterfaceParallel = 1,
    InterfaceGpusb = 2,
    InterfaceMasterMount = 3,
    InterfaceLx200 = 4,
    InterfaceSbig = 5,
    InterfacePlugin = 6,
};

// Guide-camera driver (GuideSettings::CaptureDriver).
enum CaptureDriverKind : int {
    CaptureUnset = -1,
    CaptureVideo = 0,   // first video-capture device
    CaptureDirectX = 1, // a chosen video-capture device
    CaptureCooled = 2,  // cooled CCD camera
    CapturePlugin = 3,  // plug-in library
};

struct ConfigurationEntry {
    QString ConfigName;         // display name, at most 30 characters
    bool ConfigEnabled = false; // offered in the Configuration menu (configuration 1 always)
};

struct GuideSettings {
    // Mount parallel port wiring: bit numbers 0..7 of the data byte.
    int RAP = 0;
    int RAM = 0;
    int DEP = 0;
    int DEM = 0;
    std::uint8_t DEMask = 0; // 2^DEM + 2^DEP
    std::uint8_t RAMask = 0; // 2^RAM + 2^RAP
    // Direction enables of the calibration vectors.
    bool EnableRAP = false;
    bool EnableRAM = false;
    bool EnableDEP = false;
    bool EnableDEM = false;
    int LPTPortMove = 0;     // I/O address of the mount parallel port (888 = LPT1)
    int Interface = 0;       // MountInterface
    int ASCOMProtokoll = 0;  // 0 PulseGuide, 1 MoveAxis
    double ASCOMSpeed = 0.0; // MoveAxis rate, degrees per second
    float guidescope = 0.0f; // guide-scope focal length, mm
    float minerrorDE = 0.0f; // DE dead band, arcsec
    float minerrorRA = 0.0f; // RA dead band, arcsec
    int maxerror = 0;        // marker arm length and drift-alignment margin, pixels
    float pixelX = 0.0f;     // pixel width, micrometres
    float pixelY = 0.0f;     // pixel height, micrometres
    QString FileName;        // guide log file, the whole path as chosen
    std::array<ConfigurationEntry, 5> Configurations{}; // element 0 = configuration 1
    int ConfigNumber = 0;                               // active configuration 1..5
    int maxslewtime = 0;                                // largest single correction, 10 ms units
    float delayafterslew = 0.0f;                        // pause after a correction, ms
    bool ShowZoom = false;
    bool ShowGraphs = false;
    bool ShowXY = false;
    bool warnings = false; // calibration result warns about backlash
    float Alarm = 0.0f;    // huge-error threshold, arcsec; 0 = off
    int WEBCAM = 0;        // long-exposure modification: 0 none, 1 SC parallel, 2 SC serial, 3 LXUSB
    int SCLPTMODPORT = 0;  // I/O address of the SC modification
    int SCSERMODPORT = 0;  // COM port of the serial SC modification
    int SHUTTER = 0;       // bit numbers of the SC lines
    int AMP = 0;
    int FRAME1 = 0;
    int FRAME2 = 0;
    int SCLPTMODADVANCED = 0;         // 1 when amplifier and frame lines are used
    int SHUTTERSER = 0;               // serial SC shutter line: 0 DTR, 1 RTS
    int SCSERMODSHUTTERINV = 0;       // 1 when that line is inverted
    int DitherVal = 0;                // dither radius, pixels; 0 = off
    int DLSR = 0;                     // imaging-camera shutter: 0 off, 1 LPT, 2 DSUSB, 3 serial, 4 EOS USB
    int LPTPortDLSR = 0;              // I/O address of the imaging-camera shutter port
    int SERPortDLSR = 0;              // COM port of the imaging-camera shutter
    int CAMTIMER = 0;                 // bit of the imaging-camera shutter line
    int SERSHUTTERNum = 0;            // serial shutter line: 0 DTR, 1 RTS
    int SERSHUTTERINV = 0;            // 1 when inverted
    std::int32_t LinkType = 0;        // SBIG link: 0 LPT1, 1 LPT2, 2 LPT3, 3 USB, 4 Ethernet
    std::int32_t CFWNR = 0;           // SBIG filter-wheel type index
    std::int32_t ParallelPort = 0;    // SBIG parallel-port address
    std::int32_t ethernetAddress = 0; // SBIG IPv4 address, packed
    std::int32_t RATime = 0;          // RA calibration move, ms
    std::int32_t DETime = 0;          // DE calibration move, ms
    bool Backlash = false;            // detect DE backlash (false whenever EN_DE is false)
    bool EN_RA = false;
    bool EN_DE = false;
    int CalCycles = 0;
    bool RADESameTime = false;        // RA and DE corrections at the same time
    int CaptureDriver = CaptureUnset; // CaptureDriverKind; kept for the whole run once loaded
    bool AdaptiveFilter = false;
    bool CheckGuideimmediatelly = false;
    int MasterMountPort = 0; // COM port
    int LX200Port = 0;       // COM port
    bool CheckLX200MoveGuide = false;
    int BinningMode = 0; // run time only; negative taken as 1
};

// INI booleans: only the integer 1 is true.
inline bool FlagFromIni(int value) {
    return value == 1;
}
inline int FlagToIni(bool flag) {
    return flag ? 1 : 0;
}

} // namespace orrinel
