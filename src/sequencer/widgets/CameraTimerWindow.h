#pragma once
// The camera timer window (Form5). It owns its engine for as long as it is open: the engine's
// Form_Load() runs when the window is built, Form_Unload() when it closes (the shutter is
// released first if a sequence runs). Its 200 ms timer and the one-second mirror press run as
// the engine's "Timer1" and "TimerMirror" say.
//
//   openCameraTimer(ctx, mainWindow);   // the CameraTimer menu: shows the one window, not modal

#include "sequencer/CameraTimer.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class QLineEdit;

namespace orrinel {

class AppContext;
class ControlBinder;

class CameraTimerWindow : public QWidget {
    Q_OBJECT
public:
    CameraTimerWindow(AppContext& ctx, ShutterDevices devices, QWidget* parent = nullptr);
    ~CameraTimerWindow() override;
    CameraTimer& engine() { return *engine_; }
    ControlBinder& binder() { return *binder_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void onModelChanged(const QString& name);

    AppContext& ctx_;
    std::unique_ptr<CameraTimer> engine_;
    ControlBinder* binder_ = nullptr;
    QTimer timer1_;
    QTimer mirrorTimer_;
    QLineEdit* lockup_ = nullptr;
    QLineEdit* spooling_ = nullptr;
    bool validating_ = false;
    bool unloaded_ = false;
};

// Shows the camera timer window of `mainWindow`, building it (and opening its shutter interface)
// when it is not open yet.
CameraTimerWindow* openCameraTimer(AppContext& ctx, QWidget* mainWindow, ShutterDevices devices = realShutterDevices());

} // namespace orrinel
