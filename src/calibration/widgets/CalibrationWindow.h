#pragma once
// The calibration result window (Form4, "Calibration Result"): the six measured vectors, the
// computed camera angle, RA and DE speeds and DE backlash, the four "Enable Corrections" boxes,
// the vector picture and the Compute / Save / Discard buttons. A thin view of ctx.form4 and
// CalibrationResult; it has no close box (Save or Discard ends it).
//
//   new CalibrationWindows(ctx, mainWindow);   // once: opens and closes Form4 as the engine asks

#include <QDialog>
#include <QObject>
#include <QPointer>

namespace orrinel {

class AppContext;
class ControlBinder;
class CalibrationResult;

// Picture1 of the result window: the engine's lines, 3000 x 3000 units scaled into the widget.
class VectorPicture : public QWidget {
    Q_OBJECT
public:
    VectorPicture(const CalibrationResult& result, QWidget* parent);
    QSize sizeHint() const override { return {300, 300}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CalibrationResult& result_;
};

class CalibrationWindow : public QDialog {
    Q_OBJECT
public:
    CalibrationWindow(AppContext& ctx, QWidget* parent);
    ControlBinder& binder() { return *binder_; }

public slots:
    void reject() override; // Escape: Save or Discard must be chosen

private:
    void applyBacklashColour();

    AppContext& ctx_;
    ControlBinder* binder_ = nullptr;
};

class CalibrationWindows : public QObject {
    Q_OBJECT
public:
    CalibrationWindows(AppContext& ctx, QWidget* mainWindow);
    ~CalibrationWindows() override;
    CalibrationWindow* window() const { return window_; }

private:
    void sync();

    AppContext& ctx_;
    QWidget* main_;
    QPointer<CalibrationWindow> window_;
};

} // namespace orrinel
