#pragma once
// The format window of image saving (Form12, "Save images"): six option buttons, one per saved
// format, and OK. It has no close box: OK is the only way out. It blocks the main window while it
// is open without holding up the program (frames keep coming). State in ctx.imageSaver->form12().
//
// SaveImagesWindows opens and closes it as the engine asks ("Form12" visible), placed where the
// user last left it and translated.

#include <QDialog>
#include <QObject>
#include <QPointer>

namespace orrinel {

class AppContext;
class ControlBinder;

class SaveImagesWindow : public QDialog {
    Q_OBJECT
public:
    SaveImagesWindow(AppContext& ctx, QWidget* parent);
    ControlBinder& binder() { return *binder_; }

public slots:
    void reject() override; // Escape: OK must be pressed

private:
    ControlBinder* binder_ = nullptr;
};

class SaveImagesWindows : public QObject {
    Q_OBJECT
public:
    SaveImagesWindows(AppContext& ctx, QWidget* mainWindow);
    SaveImagesWindow* window() const { return window_; }

private:
    void sync(bool wanted);

    AppContext& ctx_;
    QWidget* main_;
    QPointer<SaveImagesWindow> window_;
};

} // namespace orrinel
