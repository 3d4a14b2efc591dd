#pragma once
// The cooled CCD camera (capture driver 2), driven through the SBIG universal driver library.
//
//   sbigconnect() / sbigdisconnect()   Camera > Start Webcam (entry 5), see mControlClick()
//   DOSBIGPIC()                         called by the frame cycle every tick while picval >= 1:
//                                       starts a 5 s exposure, polls it, ends it and reads the
//                                       frame out line by line into the image library
//   gettempinfo()                       every 51st main tick: the temperature panel
//   mCooling_Click()                    Camera > Cooling: regulation on (asks the set point) / off
//   readpictureinfo() / imagerezize()   the frame size of the chosen binning (ComboBinning)
//
// Choices of this driver worth knowing:
// - The whole frame is read out, every line of the readout mode. (Reading only the first half of
//   the lines, as an early design did, left the lower half of every frame stale.)
// - The readout is spread over as many ticks as it needs, at most kReadoutBudgetMs of line reads
//   per tick, so a slow link never freezes the window. With a clock that does not move during a
//   tick (tests) the whole frame is read in one tick.
// - A failed line is logged and skipped as designed, but only its frame's first failure is shown
//   in a message box; after kMaxFailedLinesInRow failures in a row (a camera unplugged during
//   the readout) the frame is dropped and the next exposure started instead of showing a frame
//   with stale lines.
// - Failures that repeat every tick (start, end and status of an exposure, the temperature) are
//   logged on the first occurrence and then every kRepeatLogEvery-th time, so the log of a night
//   with a dead camera stays bounded.
// - A library with another record layout is refused (see SbigDriver): a dedicated message, the
//   connection is dropped, and no further command reaches that library.

#include "camera/SbigDriver.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace orrinel {

class AppContext;
struct SbigCcdInfo;

class CooledCamera {
public:
    static constexpr unsigned long kExposureHundredths = 500;
    static constexpr int kReadoutBudgetMs = 5;
    static constexpr int kMaxFailedLinesInRow = 8;
    static constexpr int kRepeatLogEvery = 1000;
    static constexpr int kOverdueSeconds = 60;

    explicit CooledCamera(AppContext& ctx);

    void sbigconnect();
    void sbigdisconnect();
    void DOSBIGPIC();
    void gettempinfo();
    void mCooling_Click();
    void readpictureinfo();
    void imagerezize();
    // Camera menu entries for this driver: 5 connects or disconnects.
    void mControlClick(int index);

    SbigDriver& driver() { return driver_; }
    float lastdrivelevel() const { return lastdrivelevel_; }
    bool readoutInProgress() const { return readingOut_; }

    // Test hook: number of temperature polls so far (connected or not).
    int tempPolls() const { return tempPolls_; }
    // Test hook: the readout time per tick (0: one line per tick).
    void setReadoutBudgetMs(int ms) { readoutBudgetMs_ = ms; }

private:
    // Counts a failure that may repeat every tick; true when this one is to be logged.
    struct FailureSeries {
        int count = 0;
        bool next() {
            ++count;
            return count == 1 || count % kRepeatLogEvery == 0;
        }
        QString suffix() const { return count == 1 ? QString() : QStringLiteral(" (%1 times)").arg(count); }
    };

    int binningIndex() const;
    bool readModeGeometry(int modeNumber);
    void sizeViews();
    void startExposure();
    bool finishExposure();
    void readLines();
    void refuseLibrary(const QString& reason);
    bool handleRefusal();
    void dropConnection();
    void showLayoutMessage();
    void coolingOn();
    void logFailure(FailureSeries& series, const QString& text);

    AppContext& ctx_;
    SbigDriver driver_;
    int tempPolls_ = 0;
    int readoutBudgetMs_ = kReadoutBudgetMs;
    float lastdrivelevel_ = 0.0f;

    bool readingOut_ = false;
    int readoutLine_ = 0;
    int failedLinesInRow_ = 0;
    int failedLinesInFrame_ = 0;
    bool finishedLogged_ = false;
    std::vector<std::uint16_t> line_;
    std::int64_t exposureStartMs_ = 0;
    bool overdueLogged_ = false;
    bool refusalHandled_ = false;

    FailureSeries startFailures_;
    FailureSeries statusFailures_;
    FailureSeries endFailures_;
    FailureSeries sizeFailures_;
    FailureSeries temperatureFailures_;
    FailureSeries thermistorFailures_;
};

} // namespace orrinel
