#pragma once
// The command numbers and records of the SBIG universal driver library, declared from the
// vendor's published documentation of its interface (no vendor file is used or shipped).
//
// The library has one entry point, SBIGUnivDrvCommand(command, parameters, results): the
// command number, the address of a parameter record and the address of a result record (either
// may be null for commands without one); it answers an error number, 0 for none.
//
// The vendor builds its library with 8-byte structure packing and declares the fields as
// `unsigned short` and `unsigned long`. The records below use exactly those C types, so that on
// x86_64 Linux (where `unsigned long` has 64 bits) they have the sizes and offsets of the vendor
// binary; the static checks at the end hold the sizes to the published layout. A library built
// with other field sizes is refused at run time (see SbigDriver).

#include <cstddef>

namespace orrinel::sbig {

using EntryPoint = short (*)(short command, void* parameters, void* results);
inline constexpr const char* kEntryPointName = "SBIGUnivDrvCommand";

enum Command : short {
    CmdStartExposure = 1,
    CmdEndExposure = 2,
    CmdReadoutLine = 3,
    CmdSetTemperatureRegulation = 5,
    CmdQueryTemperatureStatus = 6,
    CmdEstablishLink = 9,
    CmdGetDriverInfo = 10,
    CmdGetCcdInfo = 11,
    CmdQueryCommandStatus = 12,
    CmdOpenDriver = 17,
    CmdCloseDriver = 18,
    CmdOpenDevice = 27,
    CmdCloseDevice = 28,
    CmdCfw = 43,
};

// Error numbers the program itself refers to.
inline constexpr int kNoError = 0;
inline constexpr int kErrorDriverNotFound = 19;

// Device types of the open-device command.
inline constexpr unsigned short kDeviceLpt1 = 1; // LPT2, LPT3 follow
inline constexpr unsigned short kDeviceUsb = 0x7F00;
inline constexpr unsigned short kDeviceEthernet = 0x7F01;

inline constexpr unsigned short kCcdImaging = 0;
inline constexpr unsigned short kStatusIntegrationComplete = 3; // query-command-status answer
inline constexpr unsigned short kShutterOpen = 1;
inline constexpr unsigned short kCfwCommandOpenDevice = 4;
inline constexpr int kMaxReadoutModes = 20;
inline constexpr int kNameChars = 64;
inline constexpr int kThermistorFullScale = 4096;

#pragma pack(push, 8)

struct StartExposureParams {
    unsigned short ccd;
    unsigned long exposureTime; // hundredths of a second
    unsigned short abgState;
    unsigned short openShutter;
};

struct EndExposureParams {
    unsigned short ccd;
};

struct ReadoutLineParams {
    unsigned short ccd;
    unsigned short readoutMode;
    unsigned short pixelStart;
    unsigned short pixelLength;
};
// Results: pixelLength unsigned 16-bit values.

struct SetTemperatureRegulationParams {
    unsigned short regulation;  // 0 off, 1 on
    unsigned short ccdSetpoint; // thermistor units
};

struct QueryTemperatureStatusResults {
    unsigned short enabled;
    unsigned short ccdSetpoint;
    unsigned short power; // 0..255
    unsigned short ccdThermistor;
    unsigned short ambientThermistor;
};

struct EstablishLinkParams {
    unsigned short sbigUseOnly;
};

struct EstablishLinkResults {
    unsigned short cameraType;
};

struct GetDriverInfoParams {
    unsigned short request;
};

struct GetDriverInfoResults0 {
    unsigned short version; // BCD
    char name[kNameChars];
    unsigned short maxRequest;
};

struct GetCcdInfoParams {
    unsigned short request; // 0: the imaging CCD
};

struct ReadoutModeInfo {
    unsigned short mode; // the number the readout-line command takes
    unsigned short width;
    unsigned short height;
    unsigned short gain;      // BCD, e-/ADU as XX.XX
    unsigned long pixelWidth; // BCD, micrometres as XXXXXX.XX
    unsigned long pixelHeight;
};

struct GetCcdInfoResults0 {
    unsigned short firmwareVersion;
    unsigned short cameraType;
    char name[kNameChars];
    unsigned short readoutModes;
    ReadoutModeInfo readoutInfo[kMaxReadoutModes];
};

struct QueryCommandStatusParams {
    unsigned short command;
};

struct QueryCommandStatusResults {
    unsigned short status;
};

struct OpenDeviceParams {
    unsigned short deviceType;
    unsigned short lptBaseAddress;
    unsigned long ipAddress; // a.b.c.d as a << 24 | b << 16 | c << 8 | d
};

struct CfwParams {
    unsigned short cfwModel;
    unsigned short cfwCommand;
    unsigned long cfwParam1;
    unsigned long cfwParam2;
    unsigned short outLength;
    unsigned char* outPtr;
    unsigned short inLength;
    unsigned char* inPtr;
};

struct CfwResults {
    unsigned short cfwModel;
    unsigned short cfwPosition;
    unsigned short cfwStatus;
    unsigned short cfwError;
    unsigned long cfwResult1;
    unsigned long cfwResult2;
};

#pragma pack(pop)

#if defined(__x86_64__) && defined(__linux__)
// The published layout on x86_64 Linux.
static_assert(sizeof(unsigned long) == 8);
static_assert(sizeof(StartExposureParams) == 24 && offsetof(StartExposureParams, exposureTime) == 8 &&
              offsetof(StartExposureParams, openShutter) == 18);
static_assert(sizeof(ReadoutLineParams) == 8);
static_assert(sizeof(SetTemperatureRegulationParams) == 4);
static_assert(sizeof(QueryTemperatureStatusResults) == 10);
static_assert(sizeof(GetDriverInfoResults0) == 68);
static_assert(sizeof(ReadoutModeInfo) == 24 && offsetof(ReadoutModeInfo, pixelWidth) == 8);
static_assert(offsetof(GetCcdInfoResults0, readoutModes) == 68 &&
              offsetof(GetCcdInfoResults0, readoutInfo) == 72 && sizeof(GetCcdInfoResults0) == 552);
static_assert(sizeof(OpenDeviceParams) == 16 && offsetof(OpenDeviceParams, ipAddress) == 8);
static_assert(sizeof(CfwParams) == 56 && offsetof(CfwParams, cfwParam1) == 8 &&
              offsetof(CfwParams, outPtr) == 32 && offsetof(CfwParams, inPtr) == 48);
static_assert(sizeof(CfwResults) == 24 && offsetof(CfwResults, cfwError) == 6 &&
              offsetof(CfwResults, cfwResult1) == 8);
#endif

} // namespace orrinel::sbig
