#pragma once
// The splash screen (frmSplash) shown modally while the program starts, and the about box
// (frmAbout) of the Help menu. Their texts come from ui/SplashScreen.
//
// The splash has a border but no title bar, sits in the middle of the screen and closes after
// six seconds, on a click or on any key. The about box closes with OK, Return or Escape.
//
//   runSplash(ctx);                    // start-up waits until it has closed
//   showAbout(mainWindow);             // not modal; raises the open one

#include "ui/SplashScreen.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QFrame;

namespace orrinel {

class AppContext;

class SplashWindow : public QDialog {
    Q_OBJECT
public:
    SplashWindow(const SplashTexts& texts, QWidget* parent = nullptr);
    const SplashLayout& layoutUsed() const { return layout_; }
    int frame1Top() const;
    QTimer& timer1() { return timer1_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    SplashLayout layout_;
    QTimer timer1_;
};

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
};

void runSplash(AppContext& ctx);
AboutWindow* showAbout(QWidget* parent);

// The program's emblem (a guide star in a reticle), drawn at any size.
QPixmap orrinelLogo(int size);

} // namespace orrinel
