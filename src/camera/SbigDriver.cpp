/*
 * Drives the SBIG camera library through its single command function, which is found with dlopen
 * and dlsym on the first call that needs it and kept from then on. Every command wrapper fills a
 * zeroed parameter record and passes it to call(). call() copies both records into the member
 * scratch buffers, runs the command, and checks that the library left the guard bytes after the
 * result record untouched. An overrun refuses the library. From then on every call returns error
 * 19 without reaching it.
 */
#include "camera/SbigDriver.h"

#include "ui/DebugLogger.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace orrinel {

namespace {
// Fills the guard after a result record, so any byte that differs from it afterwards was written
// by the library.
constexpr unsigned char kCanary = 0xA5;
} // namespace

QStringList SbigDriver::libraryCandidates(const QString& chosenPath) {
    // A chosen path or the environment value is the only file tried, with no fallback to the
    // standard names.
    if (!chosenPath.isEmpty()) return {chosenPath};
    const QString fromEnvironment = qEnvironmentVariable(kEnvironmentVariable);
    if (!fromEnvironment.isEmpty()) return {fromEnvironment};
    return {QStringLiteral("libsbigudrv.so"), QStringLiteral("libsbig.so.4"), QStringLiteral("libsbig.so")};
}

bool SbigDriver::load() {
    // Only a success is remembered, so after a failed load every later call searches the
    // candidates again.
    if (entry_) return true;
    QStringList failures;
    for (const QString& candidate : libraryCandidates(chosenPath_)) {
        // Clears any earlier message so that the dlerror() read after a failed dlopen describes
        // this candidate.
        dlerror();
        // RTLD_NOW resolves every symbol at open, so a library with missing dependencies fails
        // here rather than on a later command.
        void* handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            // When dlerror() has no text, the candidate's name stands in for it so the failure
            // still shows in the log.
            failures << (error ? QString::fromLocal8Bit(error) : candidate);
            continue;
        }
        void* address = dlsym(handle, sbig::kEntryPointName);
        if (!address) {
            failures << candidate + QStringLiteral(": no ") + QLatin1String(sbig::kEntryPointName);
            // A library without the entry point is closed again, and the next candidate is tried.
            dlclose(handle);
            continue;
        }
        // Never closed again: see the header.
        entry_ = reinterpret_cast<sbig::EntryPoint>(address);
        loadedPath_ = candidate;
        log(QStringLiteral("SBIG driver library loaded: ") + candidate);
        return true;
    }
    log(QStringLiteral("SBIG driver library not found: ") + failures.join(QStringLiteral("; ")));
    return false;
}

void SbigDriver::refuse(const QString& reason) {
    // The first reason is kept and later ones are dropped. An empty reason leaves refused() false,
    // so it stops nothing.
    if (refused()) return;
    refusal_ = reason;
    log(QStringLiteral("SBIG driver library refused: ") + reason + QStringLiteral(" (") + loadedPath_ +
        QStringLiteral(")"));
}

int SbigDriver::call(short command, const void* params, std::size_t paramsSize, void* results,
                     std::size_t resultsSize) {
    // Until a load succeeds, every command retries the load first.
    if (refused() || !load()) return sbig::kErrorDriverNotFound;

    // The library only ever sees our scratch copies: zeros past the parameters, the canary past
    // the results.
    void* p = nullptr;
    if (params) {
        // assign() zero-fills the whole buffer, so any bytes the library reads beyond paramsSize
        // are zeros.
        paramsScratch_.assign(paramsSize + kGuardBytes, 0);
        std::memcpy(paramsScratch_.data(), params, paramsSize);
        p = paramsScratch_.data();
    }
    void* r = nullptr;
    if (results) {
        // The caller's current result record is copied in, so the library starts from the values
        // the wrappers zeroed.
        resultsScratch_.resize(resultsSize + kGuardBytes);
        std::memcpy(resultsScratch_.data(), results, resultsSize);
        std::memset(resultsScratch_.data() + resultsSize, kCanary, kGuardBytes);
        r = resultsScratch_.data();
    }

    // Each command gets a null pointer for a record it was not given, never an empty scratch
    // buffer.
    const int error = entry_(command, p, r);

    if (results) {
        const unsigned char* guard = resultsScratch_.data() + resultsSize;
        // Searching backwards from the far end finds the farthest byte written. For example, if
        // the last changed byte is guard[9], the distance to the guard start is 10.
        const auto touched =
            std::find_if(std::make_reverse_iterator(guard + kGuardBytes), std::make_reverse_iterator(guard),
                         [](unsigned char b) { return b != kCanary; });
        if (touched != std::make_reverse_iterator(guard)) {
            const auto past = std::distance(touched, std::make_reverse_iterator(guard));
            refuse(QStringLiteral("command %1 wrote %2 bytes past its %3-byte result record")
                       .arg(command)
                       .arg(past)
                       .arg(resultsSize));
            // The library's own error number is dropped, and the caller's result record is left as
            // it was before the call.
            return sbig::kErrorDriverNotFound;
        }
        // The results are copied back only once the guard has been checked.
        std::memcpy(results, resultsScratch_.data(), resultsSize);
    }
    return error;
}

int SbigDriver::openDriver() {
    return call(sbig::CmdOpenDriver, nullptr, 0, nullptr, 0);
}

int SbigDriver::closeDriver() {
    return call(sbig::CmdCloseDriver, nullptr, 0, nullptr, 0);
}

int SbigDriver::openDevice(unsigned short deviceType, unsigned short lptBaseAddress,
                           std::uint32_t ipAddress) {
    sbig::OpenDeviceParams p{};
    p.deviceType = deviceType;
    p.lptBaseAddress = lptBaseAddress;
    p.ipAddress = ipAddress;
    return call(sbig::CmdOpenDevice, &p, sizeof p, nullptr, 0);
}

int SbigDriver::closeDevice() {
    return call(sbig::CmdCloseDevice, nullptr, 0, nullptr, 0);
}

int SbigDriver::establishLink() {
    sbig::EstablishLinkParams p{};
    sbig::EstablishLinkResults r{};
    // The camera type in the link results is not passed on. Only the error number is returned.
    return call(sbig::CmdEstablishLink, &p, sizeof p, &r, sizeof r);
}

int SbigDriver::getCcdInfo(sbig::GetCcdInfoResults0& results) {
    sbig::GetCcdInfoParams p{};
    p.request = 0;
    // Resetting the results first means a refused or missing library leaves the caller a zeroed
    // record.
    results = {};
    return call(sbig::CmdGetCcdInfo, &p, sizeof p, &results, sizeof results);
}

int SbigDriver::getDriverInfo(sbig::GetDriverInfoResults0& results) {
    sbig::GetDriverInfoParams p{};
    p.request = 0;
    results = {};
    return call(sbig::CmdGetDriverInfo, &p, sizeof p, &results, sizeof results);
}

int SbigDriver::openFilterWheel(unsigned short model, sbig::CfwResults& results) {
    sbig::CfwParams p{};
    p.cfwModel = model;
    p.cfwCommand = sbig::kCfwCommandOpenDevice;
    p.cfwParam1 = 1;
    results = {};
    return call(sbig::CmdCfw, &p, sizeof p, &results, sizeof results);
}

// For example, a 2.5 s exposure is passed as 250.
int SbigDriver::startExposure(unsigned long hundredths) {
    sbig::StartExposureParams p{};
    p.ccd = sbig::kCcdImaging;
    p.exposureTime = hundredths;
    p.abgState = 0;
    p.openShutter = sbig::kShutterOpen;
    return call(sbig::CmdStartExposure, &p, sizeof p, nullptr, 0);
}

int SbigDriver::queryCommandStatus(short command, unsigned short& status) {
    sbig::QueryCommandStatusParams p{};
    p.command = static_cast<unsigned short>(command);
    sbig::QueryCommandStatusResults r{};
    const int error = call(sbig::CmdQueryCommandStatus, &p, sizeof p, &r, sizeof r);
    // r starts zeroed, so status is 0 whenever the command fails or never reaches the library.
    status = r.status;
    return error;
}

int SbigDriver::endExposure() {
    sbig::EndExposureParams p{};
    p.ccd = sbig::kCcdImaging;
    return call(sbig::CmdEndExposure, &p, sizeof p, nullptr, 0);
}

int SbigDriver::readoutLine(unsigned short readoutMode, unsigned short pixels, std::uint16_t* line) {
    sbig::ReadoutLineParams p{};
    p.ccd = sbig::kCcdImaging;
    p.readoutMode = readoutMode;
    p.pixelStart = 0;
    p.pixelLength = pixels;
    // The line buffer is the result record. std::size_t{pixels} widens before the multiply, so
    // 1024 pixels give 2048 bytes.
    return call(sbig::CmdReadoutLine, &p, sizeof p, line, std::size_t{pixels} * sizeof(std::uint16_t));
}

int SbigDriver::setTemperatureRegulation(unsigned short regulation, unsigned short setpoint) {
    sbig::SetTemperatureRegulationParams p{};
    p.regulation = regulation;
    p.ccdSetpoint = setpoint;
    return call(sbig::CmdSetTemperatureRegulation, &p, sizeof p, nullptr, 0);
}

int SbigDriver::queryTemperatureStatus(sbig::QueryTemperatureStatusResults& results) {
    results = {};
    return call(sbig::CmdQueryTemperatureStatus, nullptr, 0, &results, sizeof results);
}

void SbigDriver::log(const QString& text) const {
    // Without a logger, messages are dropped silently.
    if (log_) log_->DebugLog(text);
}

} // namespace orrinel
