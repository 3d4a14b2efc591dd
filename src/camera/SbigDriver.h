#pragma once
// The SBIG universal driver library, loaded at run time with dlopen, and every command the
// cooled camera sends through its one entry point.
//
// Which file: the path set with setLibraryPath() (tests; "" = the default), else the file named
// by $ORRINEL_SBIG_LIBRARY, else the vendor's names through the system's library search:
// libsbigudrv.so, then libsbig.so.4 and libsbig.so as Linux distributions package it. A missing
// library is looked for again on every connect, so installing it needs no restart. Once loaded
// the library stays loaded for the rest of the run: the vendor's driver may keep threads of its
// own running while it is open, and at program end no command is sent that would close it.
//
// Memory safety against a library of another build: every call hands the library copies of the
// records inside zeroed scratch buffers that run kGuardBytes beyond the record. A library that
// writes past the end of a result record (a larger record layout) writes into that guard only;
// the call then fails and the library is refused for the rest of the run (refused()). A library
// whose records are smaller (32-bit `unsigned long` fields) cannot be caught by the guard; its
// CCD information answer can, and the camera refuses it there (readSbigCcdInfo). A refused or
// missing library answers every command with error 19 ("DRIVER NOT FOUND") without being called.
//
// Usage:
//   SbigDriver driver(&log);
//   if (driver.openDriver() == 0 && driver.openDevice(type, port, ip) == 0) ...

#include "camera/SbigRecords.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrinel {

class DebugLogger;

class SbigDriver {
public:
    static constexpr std::size_t kGuardBytes = 4096;
    static constexpr const char* kEnvironmentVariable = "ORRINEL_SBIG_LIBRARY";

    explicit SbigDriver(DebugLogger* log = nullptr) : log_(log) {}
    SbigDriver(const SbigDriver&) = delete;
    SbigDriver& operator=(const SbigDriver&) = delete;

    void setLibraryPath(const QString& path) { chosenPath_ = path; }
    // The files tried, in order, for a chosen path ("" = the default search).
    static QStringList libraryCandidates(const QString& chosenPath);

    // Loads the library unless it is loaded; false (logged) when no candidate loads or none
    // exports the entry point.
    bool load();
    bool isLoaded() const { return entry_ != nullptr; }
    QString loadedPath() const { return loadedPath_; }

    bool refused() const { return !refusal_.isEmpty(); }
    QString refusal() const { return refusal_; }
    // Stops every further call into the library (logged with the reason).
    void refuse(const QString& reason);

    // One command with guarded copies of the records; either record may be null.
    int call(short command, const void* params, std::size_t paramsSize, void* results,
             std::size_t resultsSize);

    int openDriver();
    int closeDriver();
    int openDevice(unsigned short deviceType, unsigned short lptBaseAddress, std::uint32_t ipAddress);
    int closeDevice();
    int establishLink();
    int getCcdInfo(sbig::GetCcdInfoResults0& results);
    int getDriverInfo(sbig::GetDriverInfoResults0& results);
    int openFilterWheel(unsigned short model, sbig::CfwResults& results);
    int startExposure(unsigned long hundredths);
    int queryCommandStatus(short command, unsigned short& status);
    int endExposure();
    int readoutLine(unsigned short readoutMode, unsigned short pixels, std::uint16_t* line);
    int setTemperatureRegulation(unsigned short regulation, unsigned short setpoint);
    int queryTemperatureStatus(sbig::QueryTemperatureStatusResults& results);

private:
    void log(const QString& text) const;

    DebugLogger* log_;
    QString chosenPath_;
    QString loadedPath_;
    sbig::EntryPoint entry_ = nullptr;
    QString refusal_;
    std::vector<unsigned char> paramsScratch_;
    std::vector<unsigned char> resultsScratch_;
};

} // namespace orrinel
