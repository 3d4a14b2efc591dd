#pragma once
// The camera timer (Form5, "Camera Timer"): a sequence of long exposures on the imaging camera,
// usually a DSLR in bulb mode, with the release contact held closed through one of the shutter
// interfaces of GuideSettings::DLSR (1 a parallel-port bit, 2 the DSUSB adapter, 3 a serial
// handshake line, 4 an EOS camera on USB), optional mirror lock-up before each exposure, a
// spooling wait between exposures and a dither of the guider in each spooling wait.
//
// The engine lives as long as its window: Form_Load() when the window opens, Form_Unload() when
// it closes. The controls' state is in form5(); the window shows it and forwards clicks.
//
//   Start_Click()        "Begin Exposure": builds the plan from the four rows, then runs it
//   Timer1_Timer()       every 200 ms while "Timer1" is enabled in form5()
//   TimerMirror_Timer()  once, 1 s after the mirror was raised ("TimerMirror" enabled): the
//                        release contact opens again. The press is scheduled, never slept, so
//                        the program runs on meanwhile; the lock-up wait starts after it.
//   Bexit_Click()        "Stop": the contact opens at once, "Canceled"
//
// A sequence runs on the clock (seconds since midnight, a day added for each midnight since the
// start), so tests drive it with a manual clock. The contact is never left closed: closing the
// window, or a shutter interface that stops answering (then the sequence stops with a message),
// opens it first.

#include "ui/ControlModel.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace orrinel {

class AppContext;
class Dsusb;
class EosCamera;
class HidOutputPort;
class SerialLines;

namespace form5 {
inline const QString kForm5 = QStringLiteral("Form5");
QString combo1(int row); // exposure-time list of row 0..3 ("Combo1-0")
QString combo2(int row); // quantity list of row 0..3
inline const QString kFrameExposures = QStringLiteral("FrameExposures");
inline const QString kFrameMirror = QStringLiteral("FrameMirror");
inline const QString kFrameSpooling = QStringLiteral("FrameSpooling");
inline const QString kCheckMirrorLockup = QStringLiteral("CheckMirrorLockup");
inline const QString kTextLockuptime = QStringLiteral("TextLockuptime");
inline const QString kLabelLockuptime = QStringLiteral("LabelLockuptime");
inline const QString kTextSpoolingtime = QStringLiteral("TextSpoolingtime");
inline const QString kProgressBar1 = QStringLiteral("ProgressBar1");
inline const QString kProgressBar2 = QStringLiteral("ProgressBar2");
inline const QString kLabelExposure = QStringLiteral("LabelExposure");
inline const QString kLabelRemain = QStringLiteral("LabelRemain");
inline const QString kLabelRemainSum = QStringLiteral("LabelRemainSum");
inline const QString kStart = QStringLiteral("Start"); // "Begin Exposure"
inline const QString kBexit = QStringLiteral("Bexit"); // "Stop"
inline const QString kTimer1 = QStringLiteral("Timer1");           // enabled = the 200 ms tick runs
inline const QString kTimerMirror = QStringLiteral("TimerMirror"); // enabled = a 1 s mirror press runs
} // namespace form5

// Where the shutter interfaces come from; tests pass fakes. A factory left empty is the real one.
struct ShutterDevices {
    std::function<std::unique_ptr<HidOutputPort>()> dsusbPort;
    std::function<std::unique_ptr<SerialLines>()> serialLines;
    std::function<std::unique_ptr<EosCamera>()> eosCamera;
};
ShutterDevices realShutterDevices();

class CameraTimer {
public:
    CameraTimer(AppContext& ctx, ShutterDevices devices);
    ~CameraTimer(); // Form_Unload() if the window did not
    CameraTimer(const CameraTimer&) = delete;
    CameraTimer& operator=(const CameraTimer&) = delete;

    void Form_Load();
    void Form_Unload();
    void CheckMirrorLockup_Click();
    // Leaving the boxes: false = refused, the focus stays in the box.
    bool TextLockuptime_Validate();
    bool TextSpoolingtime_Validate();
    void Start_Click();
    void Bexit_Click();
    void Timer1_Timer();
    void TimerMirror_Timer();

    ControlModel& form5() { return form5_; }
    int timerstate() const { return timerstate_; }
    int ExpIndex() const { return ExpIndex_; }
    int ExpTotal() const { return static_cast<int>(ExpTimes_.size()); }
    double SeqStart() const { return SeqStart_; }
    double SeqEnd() const { return SeqEnd_; }
    double PhaseStart() const { return PhaseStart_; }
    double PhaseEnd() const { return PhaseEnd_; }
    // The release contact is closed (an exposure or a mirror press is running).
    bool contactClosed() const { return contactClosed_; }

private:
    enum State { Idle = 1, NextCycle = 2, MirrorUp = 3, StartExposure = 4, Exposing = 5, ExposureOver = 6, Spooling = 7 };

    void openInterface();
    void closeInterface();
    bool shutterclose();
    bool shutteropen();
    bool interfaceAlive();
    void startbel();
    void endSequence(const QString& label);
    void shutterLost();
    double now() const;
    QString stamp() const;
    QString word(const char* key, const char* english) const;
    void fillRows();
    bool boxesValid();

    AppContext& ctx_;
    ShutterDevices devices_;
    ControlModel form5_;
    bool loaded_ = false;
    int dlsr_ = 0;                // the interface opened at load
    bool outputUsable_ = false;   // it opened; its failures from now on mean it is gone
    std::unique_ptr<Dsusb> dsusb_;
    std::unique_ptr<SerialLines> serial_;
    std::unique_ptr<EosCamera> eos_;
    bool serialLevel_ = false;    // the level last set on the serial shutter line
    int aliveTicks_ = 0;

    QList<int> ExpTimes_;
    int ExpIndex_ = 0;
    QDate StartDate_;
    double SeqStart_ = 0, SeqEnd_ = 0, PhaseStart_ = 0, PhaseEnd_ = 0;
    int timerstate_ = Idle;
    bool contactClosed_ = false;
    bool mirrorPressed_ = false; // the 1 s mirror press waits for its release
    double mirrorReleaseAt_ = 0;
    double spoolingSeconds_ = 0, lockupSeconds_ = 0;
    bool mirrorLockup_ = false;

    // The translated words of the labels.
    QString wExposure_, wMirror_, wSpooling_, wFinished_, wRemain_, wRemainSum_;
};

} // namespace orrinel
